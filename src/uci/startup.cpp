#include "uci/startup.h"

#include "core/attacks.h"
#include "core/move.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/psq.h"
#include "search/history.h"
#include "smp/threads.h"
#include "uci/flags.h"
#include "platform/output.h"
#include "uci/loop.h"
#include "uci/options.h"

namespace tarvesk {

Position rootPosition;

void printBanner() {
    send("%s %s\n", "Tarvesk", "B44");
    send("compiled with PREFETCH\n");
    send("Capitalist multicore mode compiled\n");
    send("VantelBases enabled by compile\n");
}

// The order matters: the tables come before the start position, whose
// rebuild reads them, and the option values before anything sized by them.
void initializeEngine() {
    createPositionRecord(rootPosition, 0, 0);
    rootPosition.stop = 0;
    optionValues.virezidCpusSizings = 1;

    createThreadRecords();

    resizePawnHash(8);
    resetHistory();
    initCaptureScores();
    initAttackTables();
    buildShelterTables();
    buildKpkBitbase();

    // One pass over the table sets every option to its default: the material
    // values before the material table, the search and time values as well.
    setOptionDefaults();
    buildMaterialTable();
    initPieceSquareTables();

    resetToStartPosition(rootPosition, true);
    frontEnd.searchIdle = true;

    frontEnd.inputBlocked = false;
    lineBuffer.endOfInput = false;
    frontEnd.waitingForIdle = false;
}

}  // namespace tarvesk
