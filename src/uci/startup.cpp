#include "uci/startup.h"

#include "core/attacks.h"
#include "eval/material.h"
#include "eval/psq.h"

namespace tarvesk {

Position rootPosition;

void initializeEngine() {
    createPositionRecord(rootPosition, 0, 0);
    initAttackTables();
    buildMaterialTable();
    initPieceSquareTables();
    resetToStartPosition(rootPosition, true);
}

}  // namespace tarvesk
