#include "uci/startup.h"

#include "core/attacks.h"
#include "core/move.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/psq.h"
#include "eval/settings.h"
#include "platform/output.h"
#include "search/history.h"
#include "search/search_state.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "search/pv_hash.h"
#include "search/tt.h"
#include "smp/thread_records.h"
#include "tablebase/totalbase.h"
#include "tablebase/triplebase.h"
#include "uci/flags.h"
#include "uci/loop.h"
#include "uci/options.h"
#include "uci/position_command.h"

namespace tarvesk {

Position rootPosition;

void printBanner() {
    send("%s %s\n", "Tarvesk", "B44");
    send("compiled with PREFETCH\n");
    send("Capitalist multicore mode compiled\n");
    send("VantelBases enabled by compile\n");
}

// The order matters: the key generator comes before the thread records,
// which take their random seeds from it; the tables come before the start
// position, whose set-up reads them; the option values before anything
// sized by them.
void initializeEngine() {
    initCaptureScores();
    initAttackTables();
    createThreadRecords();
    // The root is thread 0's record: it scores and learns with thread 0's tables.
    createPositionRecord(rootPosition, threadRecords.thread[0].tables, 0, 0);

    resizePawnHash(EVAL_DEFAULTS.pawnsHashMegabytes);
    resizeHash(SEARCH_DEFAULTS.hashMegabytes);
    resizePvHash(SEARCH_DEFAULTS.pvHashMegabytes);
    resetHistory();
    buildShelterTables();
    buildKpkBitbase();

    // One pass over the table sets every option to its default: the material
    // values before the material table, the search and time values as well.
    setOptionDefaults();
    buildMaterialTable();
    initPieceSquareTables();

    resetToStartPosition(rootPosition, true);
    searchFlags.searchIdle = true;
    // An empty TotalBase registry and the block cache at its default size;
    // files come only with "RegisterVantelTotalBases".
    initTotalBases();
    // No TripleBase either until "LoadVantelTripleBases".
    initTripleBases();

    searchFlags.inputBlocked = false;
    lineBuffer.endOfInput = false;
    // The search reads commands through these while it runs.
    searchHooks.readAndDispatch = readAndDispatch;
    searchHooks.inputAvailable = inputAvailable;
}

}  // namespace tarvesk
