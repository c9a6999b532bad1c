#include "uci/startup.h"

#include "core/attacks.h"
#include "eval/kpk.h"
#include "eval/pawns.h"

namespace tarvesk {

Position rootPosition;

void initializeEngine() {
    createPositionRecord(rootPosition, 0, 0);
    initAttackTables();
    buildShelterTables();
    buildKpkBitbase();
    resizePawnHash(8);
    resetToStartPosition(rootPosition, true);
}

}  // namespace tarvesk
