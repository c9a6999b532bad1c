#include "uci/startup.h"

#include "core/attacks.h"
#include "eval/material.h"

namespace tarvesk {

Position rootPosition;

void initializeEngine() {
    createPositionRecord(rootPosition, 0, 0);
    initAttackTables();
    buildMaterialTable();
    resetToStartPosition(rootPosition, true);
}

}  // namespace tarvesk
