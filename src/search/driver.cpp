#include "search/driver.h"

#include <algorithm>
#include <cstdlib>

#include "core/make.h"
#include "core/move.h"
#include "core/movegen.h"
#include "core/perft.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/move_picker.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_nodes.h"
#include "search/settings.h"
#include "search/syzygy_search.h"
#include "search/time_control.h"
#include "search/triple_root.h"
#include "search/tt.h"
#include "search/values.h"
#include "smp/pool.h"
#include "tablebase/totalbase_root.h"

namespace tarvesk {

namespace {

// Keys of positions before the root kept for repetition tests: the game's
// records back to the last irreversible move, if it is not too far back.
constexpr int REPETITION_HISTORY_MAX = 110;
// From this depth (half-plies) the iterations use aspiration windows.
constexpr int ASPIRATION_DEPTH = 14;
// The instant move needs a previous search this deep (half-plies) and an
// exact root entry at most this much shallower.
constexpr int INSTANT_MOVE_DEPTH = 18;
constexpr int INSTANT_MOVE_DEPTH_SLACK = 6;
constexpr int INSTANT_MOVE_MARGIN = 50;
// A timed search with one root move ends after this iteration (plies).
constexpr int SINGLE_MOVE_DEPTH = 4;

// Whether the key occurs again an even number of plies later, before entry `end`.
bool recursLater(const uint64_t* keys, int index, int end) {
    for (int later = index + 2; later < end; later += 2)
        if (keys[later] == keys[index]) return true;
    return false;
}

}  // namespace

// As far as the ply stack still holds them: a FEN's halfmove count may be
// larger than the moves played since. In analysis a position seen only once
// before the root is left out: coming back to it once is not a draw.
void buildRepetitionHistory(Position& root) {
    const PlyState* state = root.current;
    const int recordsBefore = int(state - (root.plyStates + 1));
    const int count = state->reversible <= REPETITION_HISTORY_MAX ? std::min<int>(state->reversible, recordsBefore) : 0;
    for (int i = 0; i <= count; ++i) root.keyHistory[i] = state[i - count].key;
    root.keyHistoryCount = count;
    if (!timeControl.untimedSearch) return;
    for (int i = 0; i < count; ++i)
        if (!recursLater(root.keyHistory, i, count)) root.keyHistory[i] = 0;
}

namespace {

// The root's record moves to element 1 of a cleared ply stack, as every set-up
// leaves it; the key history stays.
void rebaseRootPlyStack(Position& root) {
    const PlyState rootState = *root.current;
    const int64_t keyCount = root.keyHistoryCount;
    clearPlyStack(root);
    *root.current = rootState;
    root.keyHistoryCount = keyCount;
}

// A search ended by a stop has taken every move back; this only guards the
// root should a routine have left one on the stack.
void unwindToRoot(Position& root) {
    while (root.current > root.plyStates + 1) {
        const uint16_t move = root.current->move;
        if (move)
            unmakeMove(root, move);
        else
            unmakeNullMove(root);
    }
}

// What the table knows about the root: the hash move and the last exact entry.
struct RootProbe {
    uint32_t hashMove;
    uint32_t exactMove;
    int exactDepth;
    int exactValue;
    bool exactFound;
};

RootProbe probeRoot(uint64_t key) {
    TtProbe probe;
    probeHash(key, probe);
    RootProbe result{probe.hashMove, 0, 0, 0, false};
    for (int i = 0; i < probe.count; ++i) {
        const TtEntry& entry = probe.entry[i];
        if (!(entry.flags & FLAG_EXACT)) continue;
        result = {probe.hashMove, entry.move, entry.depthLower, entry.valueUpper, true};
    }
    return result;
}

template <Color Us>
bool rootInCheck(const Position& root) {
    return root.current->checkersOf<Us>() != 0;
}

// Every move of the root: the evasions in check, else captures then quiet moves.
template <Color Us>
void generateRootMoves(Position& root, uint32_t* out) {
    if (rootInCheck<Us>(root)) {
        generateEvasions<Us>(root, out, ~Bitboard(0));
        return;
    }
    uint32_t* quiets = generateCaptures<Us>(root, out, root.pieceBB[Side<opposite(Us)>::PIECES]);
    generateQuiets<Us>(root, quiets, root.tables->history);
}

bool isSearchMove(uint32_t move) {
    const TimeControl& tc = timeControl;
    for (int i = 0; i < tc.searchMoveCount; ++i)
        if (moveId(tc.searchMoves[i]) == moveId(move)) return true;
    return false;
}

// The legal moves of the generated list, by their low 15 bits, with only the
// searchmoves when asked for. Should none of the searchmoves be legal, every
// legal move is searched: a root with legal moves always gets a best move.
template <Color Us>
void buildRootList(Position& root, const uint32_t* generated, bool onlySearchMoves) {
    RootSearch& rs = rootSearch;
    rs.moveCount = 0;
    for (const uint32_t* m = generated; *m; ++m) {
        if (onlySearchMoves && !isSearchMove(*m)) continue;
        makeMove(root, *m);
        evaluate(root, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, *m);
        const bool legal = root.current->checkersOf<Us>() == 0;
        unmakeMove(root, *m);
        if (legal) rs.moves[rs.moveCount++] = {moveId(*m), 0, 0};
    }
    rs.moves[rs.moveCount].move = 0;
    if (onlySearchMoves && rs.moveCount == 0) buildRootList<Us>(root, generated, false);
}

// Pawn 1, knight 3, bishop 3, rook 5, queen 9, king 0, by piece kind.
constexpr uint32_t ORDER_VALUE[8] = {0, 1, 3, 0, 3, 3, 5, 9};

// Captures rise above every quiet move, the most valuable victim first and
// among equal victims the least valuable capturer; the hash move goes first.
// Quiet moves keep the order of their words.
void orderRootList(const Position& root, uint32_t hashMove) {
    RootSearch& rs = rootSearch;
    for (int i = 0; i < rs.moveCount; ++i) {
        uint32_t& word = rs.moves[i].move;
        const Square from = moveFrom(word), to = moveTo(word);
        const bool capture = root.board[to] != EMPTY || moveKind(word) == KIND_EN_PASSANT;
        if (capture) {
            const uint32_t victim = moveKind(word) == KIND_EN_PASSANT ? ORDER_VALUE[WHITE_PAWN]
                                                                       : ORDER_VALUE[pieceKind(root.board[to])];
            const uint32_t capturer = ORDER_VALUE[pieceKind(root.board[from])];
            word |= (victim << 20) - (capturer << 16) - (1u << 24);
        }
        if (hashMove && moveId(word) == moveId(hashMove)) word |= 0xFFFF0000u;
    }
    for (int i = 1; i < rs.moveCount; ++i) {
        const RootMove moving = rs.moves[i];
        int j = i;
        for (; j > 0 && rs.moves[j - 1].move < moving.move; --j) rs.moves[j] = rs.moves[j - 1];
        rs.moves[j] = moving;
    }
}

bool isRootMove(uint32_t move) {
    const RootSearch& rs = rootSearch;
    for (int i = 0; i < rs.moveCount; ++i)
        if (moveId(rs.moves[i].move) == moveId(move)) return true;
    return false;
}

// The move of a deep enough exact root entry is played without a search when
// no other move comes within 50 of its value, unless the last search was
// answered that way too.
template <Color Us>
bool playInstantMove(Position& root, const RootProbe& probe) {
    const int previous = searchCarry.previousSearchDepth;
    if (!searchSettings.allowInstantMoveFromHash || searchSettings.ponder || !searchCarry.instantMoveAllowed)
        return false;
    if (previous < INSTANT_MOVE_DEPTH || !probe.exactFound || probe.exactDepth < previous - INSTANT_MOVE_DEPTH_SLACK)
        return false;
    const uint32_t move = probe.exactMove;
    if (!move || moveId(move) != moveId(probe.hashMove)) return false;
    // A collision in the table can give any move: it must be one of the root's legal moves.
    if (!isPseudoLegal<Us>(root, move) || !isRootMove(move)) return false;
    if (probe.exactValue < -(VALUE_MATE_BOUND - 1) || probe.exactValue > VALUE_MATE_BOUND - 1) return false;
    RootSearch& rs = rootSearch;
    rs.rootValue = probe.exactValue;
    rs.rootBestMove = moveId(move);
    rs.rootDepth = probe.exactDepth;
    searchCarry.instantMoveAllowed = false;
    const int beta = probe.exactValue - INSTANT_MOVE_MARGIN;
    const int depth = previous - INSTANT_MOVE_DEPTH_SLACK;
    const int value = rootInCheck<Us>(root) ? searchExcludeInCheck<Us>(root, beta, depth, move)
                                            : searchExclude<Us>(root, beta, depth, move);
    // A stop during the test plays the table's move.
    return value < beta || root.stop;
}

void setNoLegalMove(bool inCheck) {
    RootSearch& rs = rootSearch;
    rs.rootBestMove = 0;
    rs.rootDepth = 0;
    rs.rootValue = inCheck ? -VALUE_INFINITE : 0;
}

using RootSearchFunction = int (*)(Position&, int, int, int);

// One iteration with aspiration windows around the last value, widened on
// each fail by 8, 12, 18, 27, 40 ... The widened bounds are left to the root
// search to clamp. False when the search was stopped.
bool searchWithAspiration(Position& root, RootSearchFunction search, int depth) {
    RootSearch& rs = rootSearch;
    const int v = rs.rootValue;
    int alpha = v - ASPIRATION_WIDTH < -ASPIRATION_LIMIT ? -VALUE_INFINITE : v - ASPIRATION_WIDTH;
    int beta = v + ASPIRATION_WIDTH > ASPIRATION_LIMIT ? VALUE_INFINITE : v + ASPIRATION_WIDTH;
    int delta = ASPIRATION_WIDTH;
    for (;;) {
        const int result = search(root, alpha, beta, depth);
        if (root.stop) return false;
        if (result <= alpha) {
            rs.rootValue = alpha;
            alpha -= delta;
        } else if (result >= beta) {
            rs.rootValue = beta;
            beta += delta;
        } else {
            return true;
        }
        delta += delta / 2;
    }
}

bool aspirationApplies(int depth) {
    return depth >= ASPIRATION_DEPTH && std::abs(rootSearch.rootValue) <= ASPIRATION_LIMIT;
}

// The iterative deepening, d = 2, 4, ... 250 half-plies, until a limit or a
// stop ends it. The normal driver keeps the move classes; the analysis
// driver uses aspiration only with one line.
template <Color Us>
void iterate(Position& root, bool analysis) {
    RootSearch& rs = rootSearch;
    const RootSearchFunction search = analysis ? searchRootAnalysis<Us> : searchRoot<Us>;
    for (int depth = 2; depth <= ITERATION_DEPTH_MAX; depth += 2) {
        if (!analysis) rs.battleMove = rs.badScore = false;
        const bool aspiration = aspirationApplies(depth) && (!analysis || searchSettings.multiPv == 1);
        if (aspiration) {
            if (!searchWithAspiration(root, search, depth)) return;
        } else {
            search(root, -VALUE_INFINITE, VALUE_INFINITE, depth);
            if (root.stop) return;
        }
        if (!analysis && depth == 2) rs.easyMove = true;
        rs.previousIterationValue = rs.rootValue;
        timeCheck(root, depth / 2);
        if (root.stop) return;
    }
}

template <Color Us>
void buildRootMoves(Position& root, uint32_t hashMove, bool onlySearchMoves) {
    uint32_t generated[MAX_MOVES];
    generateRootMoves<Us>(root, generated);
    buildRootList<Us>(root, generated, onlySearchMoves);
    orderRootList(root, hashMove);
}

// The root list is ordered before the instant move and the TripleBase
// filter, which only drops moves: the order is the same. The Syzygy tables
// come first, in both drivers: they may reorder the list by distance, and a
// move they drop is no instant move either.
// A timed search with a single root move plays it after a few quick
// iterations, which give its value, the line for the report and a move to
// ponder on: there is nothing to choose, and the time is better kept for
// later moves.
template <Color Us>
void runDriver(Position& root, bool analysis) {
    evaluate(root, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    const RootProbe probe = probeRoot(root.current->key);
    buildRootMoves<Us>(root, probe.hashMove, timeControl.searchMovesGiven);
    filterRootMovesBySyzygy(root);
    if (!analysis) {
        if (playInstantMove<Us>(root, probe)) return;
        searchCarry.instantMoveAllowed = true;
        filterRootMovesByTripleBase(root);
    }
    if (rootSearch.moveCount == 0) {
        setNoLegalMove(rootInCheck<Us>(root));
        return;
    }
    if (rootSearch.moveCount == 1 && !timeControl.untimedSearch)
        timeControl.depthLimit = std::min<int>(timeControl.depthLimit, SINGLE_MOVE_DEPTH);
    iterate<Us>(root, analysis);
}

void resetSearchState(Position& root) {
    TimeControl& tc = timeControl;
    RootSearch& rs = rootSearch;
    tc.searchStartTime = wallClockMillis() * 1000;
    tc.searchStartCpu = processCpuMillis();
    tc.pollCounter = 0;
    tc.parallelSearch = false;
    root.nodes = 0;
    root.keyHistoryCount = 0;
    searchReport.outputStarted = false;
    for (PvLine& line : searchReport.pvLines) line.move = 0;
    searchFlags.ponderhitReceived = false;
    rs.rootValue = rs.rootDepth = 0;
    rs.rootBestMove = 0;
    rs.moveCount = 0;
    rs.moves[0].move = 0;
}

// After a finished infinite or ponder search "bestmove" waits for "stop"
// (or "ponderhit"), reading commands meanwhile.
void holdBestMove(Position& root) {
    SearchFlags& flags = searchFlags;
    if (!searchHooks.readAndDispatch) return;
    if (flags.infinite && !flags.stopRequested) {
        flags.awaitingStop = true;
        while (!flags.stopRequested) searchHooks.readAndDispatch(root);
    }
    if (flags.pondering && !flags.stopRequested && !flags.ponderhitReceived) {
        flags.awaitingStop = true;
        while (!flags.stopRequested && !flags.ponderhitReceived) searchHooks.readAndDispatch(root);
    }
    flags.awaitingStop = false;
}

// With "VirezidMode" the search runs on a copy of the root in thread 0's
// first record, with the workers joining at split points and the monitor
// thread polling; it is over once that record's search has returned (every
// split point collected) and the monitor has stopped reading input.
void runSearch(Position& root) {
    RootSearch& rs = rootSearch;
    rs.previousIterationValue = -VALUE_INFINITE;
    rs.easyMove = false;
    root.tbHits = 0;
    root.stop = 0;
    const bool parallel = multiThreadedMode();
    timeControl.parallelSearch = parallel;
    Position& record = parallel ? startParallelSearch(root) : root;
    timeControl.searchPosition = &record;
    searchFlags.searchJumpArmed = true;
    const bool analysis = timeControl.untimedSearch || searchSettings.alwaysAnalyze;
    if (record.sideToMove == WHITE)
        runDriver<WHITE>(record, analysis);
    else
        runDriver<BLACK>(record, analysis);
    searchFlags.inputBlocked = true;
    if (parallel) endParallelSearch();
    searchFlags.searchJumpArmed = false;
    unwindToRoot(root);
    root.stop = 0;
    // A stop before the first root move had a value still plays a legal move.
    if (!rs.rootBestMove && rs.moveCount > 0) rs.rootBestMove = moveId(rs.moves[0].move);
    searchCarry.previousSearchDepth = rs.rootDepth;
    sendPv(root, searchElapsed(), -32767, rs.rootValue, 32767);
}

}  // namespace

void buildRootMoves(Position& root, uint32_t hashMove, bool onlySearchMoves) {
    if (root.sideToMove == WHITE)
        buildRootMoves<WHITE>(root, hashMove, onlySearchMoves);
    else
        buildRootMoves<BLACK>(root, hashMove, onlySearchMoves);
}

namespace {

// Whether searchmoves limit the root: one of them at least is legal (when
// none is, every legal move is searched).
bool searchMovesLimitRoot(Position& root) {
    if (!timeControl.searchMovesGiven) return false;
    uint32_t legal[MAX_MOVES];
    legalMoves(root, legal);
    for (const uint32_t* m = legal; *m; ++m)
        if (isSearchMove(*m)) return true;
    return false;
}

}  // namespace

// The tables choose among all the root's moves: when searchmoves limit them,
// the search chooses among those instead.
bool decideRootByTotalBases(Position& root) {
    decideTablebaseEvalAtRoot(root);
    uint32_t move = 0;
    if (searchMovesLimitRoot(root) || !totalBaseRootProbe(root, move)) return false;
    rootSearch.rootBestMove = moveId(move);
    return true;
}

void startSearch(Position& root, const SearchLimits& limits) {
    applySearchLimits(root, limits);
    SearchFlags& flags = searchFlags;
    TimeControl& tc = timeControl;
    flags.searchIdle = false;
    tc.searchesSinceNewGame = searchCarry.gameJustReset ? 0 : tc.searchesSinceNewGame + 1;
    searchCarry.gameJustReset = false;
    flags.inputBlocked = false;
    resetSearchState(root);
    buildRepetitionHistory(root);
    recordGameHistory(root);
    rebaseRootPlyStack(root);
    startNewSearch();
    flags.inputBlocked = true;
    const bool decidedByTablebase = decideRootByTotalBases(root);
    flags.inputBlocked = false;
    // A decided root has sent its report, the "info depth 0" line: no final
    // PV line follows, and the depth of the last real search is kept for
    // the instant move.
    if (!decidedByTablebase) runSearch(root);
    flags.inputBlocked = false;
    holdBestMove(root);
    flags.inputBlocked = true;
    sendBestMove(root);
    flags.inputBlocked = false;
    tc.parallelSearch = false;
    flags.searchIdle = true;
}

}  // namespace tarvesk
