#include "uci/loop.h"
#include "uci/startup.h"

int main() {
    tarvesk::printBanner();
    tarvesk::initializeEngine();
    for (;;) tarvesk::readAndDispatch(tarvesk::rootPosition);
}
