#include "uci/startup.h"

#include "core/attacks.h"
#include "core/move.h"

namespace tarvesk {

Position rootPosition;

void initializeEngine() {
    initCaptureScores();
    createPositionRecord(rootPosition, 0, 0);
    initAttackTables();
    resetToStartPosition(rootPosition, true);
}

}  // namespace tarvesk
