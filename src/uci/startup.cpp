#include "uci/startup.h"

#include "core/attacks.h"

namespace tarvesk {

Position rootPosition;

void initializeEngine() {
    createPositionRecord(rootPosition, 0, 0);
    initAttackTables();
    resetToStartPosition(rootPosition, true);
}

}  // namespace tarvesk
