#include "core/attacks.h"

int main() {
    tarvesk::initAttackTables();
    return 0;
}
