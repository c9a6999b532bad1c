#include "search/root.h"

#include <algorithm>
#include <mutex>

#include "core/attacks.h"
#include "core/move.h"
#include "eval/evaluate.h"
#include "platform/output.h"
#include "search/report.h"
#include "search/margins.h"
#include "search/node_steps.h"
#include "search/search_nodes.h"
#include "search/settings.h"
#include "search/syzygy_search.h"
#include "search/time_control.h"
#include "search/tt.h"
#include "search/values.h"
#include "smp/split.h"
#include "smp/thread_records.h"

namespace tarvesk {

RootSearch rootSearch;

namespace {

// The root extension rank of a passed-pawn push.
constexpr int ROOT_PASSED_PUSH_RANK = 4;
// Depths (half-plies) from which the current root move is reported.
constexpr int CURRMOVE_DEPTH = 22;
constexpr int CURRMOVE_DEPTH_ANALYSIS = 24;
// An untimed search verifies a late root move step by step (passesPvSteps)
// from this child depth on, in steps of PV_STEP down from PV_STEPS_FIRST.
constexpr int PV_STEPS_DEPTH_MIN = 16;
constexpr int PV_STEPS_FIRST = 12;
constexpr int PV_STEP = 4;
// From this depth the late root moves are reduced (lateMoveTerm).
constexpr int ROOT_LATE_MOVE_DEPTH = 10;

// The children of the root, Us to move at the root.
template <Color Us>
struct RootChild {
    static constexpr Color THEM = opposite(Us);

    // Makes the root move (legal: the list holds only legal moves) and
    // evaluates the child with an unbounded window. Returns the extension of
    // the move: half a ply for a capture, a check or a passed-pawn push from
    // the fourth rank on.
    static int make(Position& p, uint32_t move) {
        const bool capture = nodeSteps::isCapture(p, move);
        const bool passedPush = nodeSteps::passedPawnMove<Us>(p, move, ROOT_PASSED_PUSH_RANK);
        nodeSteps::makeSearchMove<Us>(p, move);
        evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, move);
        return capture || passedPush || inCheck(p) ? 1 : 0;
    }

    static bool inCheck(const Position& p) { return nodeSteps::childInCheck<Us>(p); }

    // Our value of the child from the PV search with window (alpha, beta),
    // or from the Syzygy tables when they answer for it.
    static int pv(Position& p, int alpha, int beta, int depth, bool check) {
        if (syzygyDecidesRootChild(p, depth)) return -p.current->staticValue;
        return -searchPv<THEM>(p, -beta, -alpha, depth, check);
    }

    // Our value of the child from a zero-window test: above alpha or not.
    static int zeroWindow(Position& p, int alpha, int depth, bool check) {
        if (syzygyDecidesRootChild(p, depth)) return -p.current->staticValue;
        if (depth <= SHALLOW_DEPTH_MAX)
            return check ? -searchShallowInCheck<THEM>(p, -alpha, depth) : -searchShallow<THEM>(p, -alpha, depth);
        return check ? -searchCutInCheck<THEM>(p, -alpha, depth) : -searchCut<THEM>(p, -alpha, depth);
    }

    // Zero-window PV tests at depth - 12, - 8, - 4 and depth: true when all
    // of them come out above alpha (an untimed search verifies a late move
    // step by step before it trusts a fail high).
    static bool passesPvSteps(Position& p, int alpha, int depth, bool check) {
        for (int step = PV_STEPS_FIRST; step >= 0; step -= PV_STEP)
            if (pv(p, alpha, alpha + 1, depth - step, check) <= alpha) return false;
        return true;
    }
};

void startIteration(int depth) {
    if (searchReport.outputStarted) send("info depth %d\n", depth / 2);
    RootSearch& rs = rootSearch;
    for (int i = 0; i < rs.moveCount; ++i) rs.moves[i].move = moveId(rs.moves[i].move);
}

void sendCurrentMove(uint32_t move, int index) {
    if (!searchReport.outputStarted) return;
    char text[MOVE_TEXT_SIZE];
    send("info currmove %s currmovenumber %d\n", moveToText(move, text), index + 1);
}

// Stable insertion sorts of the root list.
template <typename Before>
void insertionSort(RootMove* begin, RootMove* end, Before before) {
    for (RootMove* i = begin + 1; i < end; ++i) {
        const RootMove moving = *i;
        RootMove* j = i;
        for (; j > begin && before(moving, j[-1]); --j) *j = j[-1];
        *j = moving;
    }
}

bool moreNodes(const RootMove& a, const RootMove& b) { return a.nodes > b.nodes; }

// Best value first; the others by the effort their subtrees took.
void orderAfterIteration() {
    RootSearch& rs = rootSearch;
    RootMove* end = rs.moves + rs.moveCount;
    insertionSort(rs.moves, end, [](const RootMove& a, const RootMove& b) { return a.value > b.value; });
    if (rs.moveCount > 1) insertionSort(rs.moves + 1, end, moreNodes);
}

// The moves of the MultiPV lines first, in line order, the others by nodes.
void orderAfterMultiPvIteration(int lineCount) {
    RootSearch& rs = rootSearch;
    RootMove ordered[ROOT_MOVES_MAX];
    int count = 0;
    bool taken[ROOT_MOVES_MAX] = {};
    for (int line = 0; line < lineCount; ++line)
        for (int i = 0; i < rs.moveCount; ++i)
            if (!taken[i] && rs.moves[i].move == moveId(searchReport.pvLines[line].move)) {
                ordered[count++] = rs.moves[i];
                taken[i] = true;
                break;
            }
    const int linesPlaced = count;
    for (int i = 0; i < rs.moveCount; ++i)
        if (!taken[i]) ordered[count++] = rs.moves[i];
    insertionSort(ordered + linesPlaced, ordered + count, moreNodes);
    std::copy(ordered, ordered + count, rs.moves);
}

// The table entry of the root at the end of an iteration.
void storeRootResult(uint64_t key, int best, int entryAlpha, int beta, int depth) {
    if (best <= entryAlpha)
        storeUpper(key, depth, entryAlpha, FLAG_PV_UPPER);
    else if (best < beta)
        storeExact(key, rootSearch.rootBestMove, depth, best, FLAG_EXACT);
}

// A root move that raised the best value above alpha becomes the result.
void takeNewBest(Position& p, uint32_t move, int value, int entryAlpha, int beta, int depth) {
    RootSearch& rs = rootSearch;
    storeLower(p.current->key, move, depth, value, FLAG_PV_LOWER);
    rs.rootBestMove = move;
    rs.rootValue = value;
    rs.rootDepth = depth;
    if (value < beta) sendPv(p, searchElapsed(), entryAlpha, value, beta);
}

// The late-move term of the root: from depth 10 on, moves after the third
// lose half a ply, after the sixth a whole ply.
int lateMoveTerm(int searched, int depth) {
    if (depth < ROOT_LATE_MOVE_DEPTH) return 0;
    return searched >= 6 ? 2 : searched >= 3 ? 1 : 0;
}

// A late root move of the game search: a zero-window test at the reduced
// depth, then, if it beats alpha (the move classes learn of the fight for
// the best move), a zero and a full window at the unreduced depth.
template <Color Us>
int searchLateMove(Position& p, int alpha, int beta, int depth, int reduction, bool check) {
    using Child = RootChild<Us>;
    RootSearch& rs = rootSearch;
    int value = Child::zeroWindow(p, alpha, depth, check);
    if (value > alpha) {
        rs.battleMove = true;
        rs.easyMove = false;
        const int fullDepth = depth + reduction;
        value = Child::pv(p, alpha, alpha + 1, fullDepth, check);
        if (value > alpha) value = Child::pv(p, alpha, beta, fullDepth, check);
    }
    return std::max(value, alpha);
}

// A late root move of the analysis search: a first zero-window test, then,
// if it beats alpha, the same at the full late-move depth and a full window.
template <Color Us>
int searchLateAnalysisMove(Position& p, int alpha, int beta, int depth, int lateTerm, bool check) {
    using Child = RootChild<Us>;
    int value;
    if (depth <= SHALLOW_DEPTH_MAX) {
        value = Child::zeroWindow(p, alpha, depth, check);
    } else {
        if (depth >= PV_STEPS_DEPTH_MIN && timeControl.untimedSearch && Child::passesPvSteps(p, alpha, depth, check))
            return std::max(Child::pv(p, alpha, beta, depth, check), alpha);
        value = Child::zeroWindow(p, alpha, depth, check);
    }
    if (value > alpha) {
        const int deeper = depth + lateTerm;
        value = Child::pv(p, alpha, alpha + 1, deeper, check);
        if (value > alpha) value = Child::pv(p, alpha, beta, deeper, check);
    }
    return std::max(value, alpha);
}

bool reportsCurrentMoveInAnalysis(int depth) {
    return timeControl.untimedSearch && depth >= CURRMOVE_DEPTH_ANALYSIS;
}

template <bool ANALYSIS>
bool reportsCurrentMove(int depth) {
    if constexpr (ANALYSIS) return reportsCurrentMoveInAnalysis(depth);
    else return searchSettings.sendCurrmove && depth >= CURRMOVE_DEPTH;
}

// A root move searched as the iteration searches its index-th move: with
// the full window when fullWindow (the first move, and every move below
// depth 3), else through a zero-window test. Returns its value, at least
// alpha for a move after the first.
template <Color Us, bool ANALYSIS>
int searchRootMove(Position& p, int index, bool fullWindow, int alpha, int beta, int depth) {
    using Child = RootChild<Us>;
    const uint32_t move = rootSearch.moves[index].move;
    const int extension = Child::make(p, move);
    const int childDepth = depth - 2 + extension;
    const bool check = Child::inCheck(p);
    if (reportsCurrentMove<ANALYSIS>(depth)) sendCurrentMove(move, index);
    const int lateTerm = lateMoveTerm(index, depth);
    int value;
    if (fullWindow) {
        value = Child::pv(p, alpha, beta, childDepth, check);
    } else if constexpr (ANALYSIS) {
        value = searchLateAnalysisMove<Us>(p, alpha, beta, childDepth, lateTerm, check);
    } else {
        const int reduction = extension ? 0 : lateTerm;
        value = searchLateMove<Us>(p, alpha, beta, childDepth - reduction, reduction, check);
    }
    unmakeMove<Us>(p, move);
    return value;
}

// A move's value above alpha makes it the result. The game search marks a
// best move clearly worse than the last iteration's as a bad score, which
// forbids the soft time limits.
template <bool ANALYSIS>
void raiseRootBest(Position& p, uint32_t move, int value, int beta, int depth) {
    RootSearch& rs = rootSearch;
    takeNewBest(p, move, value, rs.iterationAlpha, beta, depth);
    if constexpr (!ANALYSIS) {
        rs.badScore = value < rs.previousIterationValue - 25;
        if (rs.badScore) rs.easyMove = false;
    }
}

// After the move at index, a deep enough iteration of a multi-threaded
// search offers the moves left, when there are some and a thread could join.
bool offersRootSplit(const Position& p, int index, int depth) {
    return smpSettings.virezidMode && depth >= SPLIT_DEPTH_ROOT && index + 1 < rootSearch.moveCount &&
           splitCanFindHelper(p);
}

// After a root split the best move goes first among the moves of equal
// value: a participant may have found a value equal to the best one in a
// move before it in the list, which the root's own loop never does.
void bestMoveFirst() {
    RootSearch& rs = rootSearch;
    int at = 0;
    while (at < rs.moveCount && rs.moves[at].move != rs.rootBestMove) ++at;
    if (at < rs.moveCount) std::rotate(rs.moves, rs.moves + at, rs.moves + at + 1);
}

// One iteration over the root moves with one line: the first move (and
// every move below depth 3) with the full window, the later ones through a
// zero-window test. The game search reduces late moves without extension
// and marks a best move clearly worse than the last iteration's; the
// analysis search verifies late moves more deeply and, with searchmoves,
// stores no result (it covers only some of the moves: no bound on the
// position's value). Once the first move has a value, a multi-threaded
// search shares the later ones at a root split point.
template <Color Us, bool ANALYSIS>
int searchRootMoves(Position& p, int alpha, int beta, int depth) {
    RootSearch& rs = rootSearch;
    startIteration(depth);
    alpha = std::max(alpha, -VALUE_INFINITE);
    beta = std::min(beta, VALUE_INFINITE);
    const int entryAlpha = alpha;
    rs.iterationAlpha = entryAlpha;
    const uint64_t key = p.current->key;
    int best = VALUE_NO_MOVE_YET;
    bool shared = false;
    for (int index = 0; index < rs.moveCount; ++index) {
        RootMove& entry = rs.moves[index];
        const uint64_t nodesBefore = searchNodes(p);
        const bool fullWindow = best == VALUE_NO_MOVE_YET || depth < 3;
        const int value = searchRootMove<Us, ANALYSIS>(p, index, fullWindow, alpha, beta, depth);
        if (p.stop) return 0;
        entry.value = std::max(value, alpha);
        entry.nodes = searchNodes(p) - nodesBefore;
        if (value > best) {
            if (value > alpha) raiseRootBest<ANALYSIS>(p, entry.move, value, beta, depth);
            best = value;
        }
        alpha = std::max(alpha, value);
        if (value >= beta) break;
        int result;
        const SplitNode node = ANALYSIS ? SplitNode::ANALYSIS_ROOT : SplitNode::ROOT;
        if (offersRootSplit(p, index, depth) && splitRoot(p, depth, beta, alpha, node, index + 1, result)) {
            if (p.stop) return 0;
            best = std::max(best, result);
            shared = true;
            break;
        }
    }
    if (shared && best > entryAlpha) bestMoveFirst();
    orderAfterIteration();
    rs.rootDepth = depth;
    if (!ANALYSIS || !timeControl.searchMovesGiven) storeRootResult(key, best, entryAlpha, beta, depth);
    sendPv(p, searchElapsed(), entryAlpha, best, beta);
    return best;
}

// Under the root split point's lock: a participant's value of the root move
// at index, searched in nodes of its own. Returns true when it failed high,
// the first at the split point: the other participants stop.
template <bool ANALYSIS>
bool reportRootMove(SplitPoint& point, Position& record, int index, int value, uint64_t nodes) {
    std::lock_guard<Lock> guard(point.lock);
    if (point.cutoff || record.stop) return false;
    RootMove& entry = rootSearch.moves[index];
    entry.value = value;
    entry.nodes = nodes;
    if (value <= point.alpha) return false;
    raiseRootBest<ANALYSIS>(record, entry.move, value, point.beta, point.depth);
    point.alpha = point.bestValue = value;
    point.bestMove = entry.move;
    if (value < point.beta) return false;
    point.cutoff = 1;
    point.cutoffMove = entry.move;
    return true;
}

// A participant takes the root moves one at a time and searches each with
// the window of the moment it took it: a value above that window's alpha
// that the split point's alpha has meanwhile passed counts for its move's
// value only. Its nodes are the participant's own (not those of threads
// that helped it below).
template <Color Us, bool ANALYSIS>
void rootSplitLoop(SplitPoint& point, Position& record) {
    TakenMove taken;
    while (takeRootMove(point, rootSearch.moveCount, taken)) {
        const uint64_t nodesBefore = record.nodes;
        const int value =
            searchRootMove<Us, ANALYSIS>(record, taken.count, false, taken.alpha, taken.beta, point.depth);
        if (record.stop) return countAbortedNodes(record, nodesBefore);
        if (reportRootMove<ANALYSIS>(point, record, taken.count, value, record.nodes - nodesBefore)) {
            stopOtherParticipants(record);
            return;
        }
    }
}

}  // namespace

template <Color Us>
void searchRootSplitMoves(SplitPoint& point, Position& record) {
    if (point.nodeType == SplitNode::ANALYSIS_ROOT)
        rootSplitLoop<Us, true>(point, record);
    else
        rootSplitLoop<Us, false>(point, record);
}

template void searchRootSplitMoves<WHITE>(SplitPoint&, Position&);
template void searchRootSplitMoves<BLACK>(SplitPoint&, Position&);

template <Color Us>
int searchRoot(Position& p, int alpha, int beta, int depth) {
    return searchRootMoves<Us, false>(p, alpha, beta, depth);
}

template <Color Us>
int searchRootAnalysis(Position& p, int alpha, int beta, int depth) {
    if (searchSettings.multiPv != 1) return searchRootMultiPv<Us>(p, depth);
    return searchRootMoves<Us, true>(p, alpha, beta, depth);
}

namespace {

constexpr int MULTI_PV_LINE_DEPTH = 14;  // below it the lines of earlier iterations are forgotten

// The PvLine entry of a move: its own, or the first free one (where the
// lines end).
int lineSlotOf(uint32_t move) {
    const PvLine* lines = searchReport.pvLines;
    int slot = 0;
    while (slot < PV_LINES_MAX - 1 && lines[slot].move && moveId(lines[slot].move) != move) ++slot;
    return slot;
}

// Records an attempt in the move's line entry; a free entry at the end of the
// lines stays followed by one.
void recordAttempt(int slot, const PvLine& attempt) {
    PvLine* lines = searchReport.pvLines;
    const bool wasEnd = lines[slot].move == 0;
    lines[slot] = attempt;
    if (wasEnd && slot + 1 < PV_LINES_MAX) lines[slot + 1].move = 0;
}

// Inserts the new line (at index count) among the lines found so far,
// ordered by value, equal values in the order found.
void insertLine(int count, const PvLine& line) {
    PvLine* lines = searchReport.pvLines;
    int j = count;
    for (; j > 0 && lines[j - 1].value < line.value; --j) lines[j] = lines[j - 1];
    lines[j] = line;
}

// A move while fewer lines than asked for are known: searched exactly, with
// an aspiration window around its previous value that widens on each fail.
template <Color Us>
int searchLineMove(Position& p, uint32_t move, int slot, int linesFound, int floor, int depth, int childDepth,
                   bool check) {
    using Child = RootChild<Us>;
    const PvLine& previous = searchReport.pvLines[slot];
    const bool known = previous.move && previous.value != VALUE_NO_MOVE_YET;
    int centre = known ? previous.value : 0;
    int width = known ? ASPIRATION_WIDTH : VALUE_INFINITE;
    for (;;) {
        const int low = std::max(centre - width, floor), high = centre + width;
        const int value = Child::pv(p, low, high, childDepth, check);
        if (p.stop || (low < value && value < high) || (linesFound >= 1 && value <= floor)) return value;
        recordAttempt(slot, {move, value, low, high, depth});
        unmakeMove<Us>(p, move);
        sendPv(p, searchElapsed(), low, value, high);
        Child::make(p, move);
        centre += value >= high ? width / 2 : -(width / 2);
        if (centre + width >= ASPIRATION_LIMIT || centre - width <= -ASPIRATION_LIMIT) {
            centre = 0;
            width = VALUE_INFINITE;
        } else {
            width += width / 2;
        }
    }
}

// A move once enough lines are known: it must beat the threshold (the value
// of the last line kept) to become a line; if it does, its value is found in
// windows above the threshold that widen until it falls inside.
template <Color Us>
int searchThresholdMove(Position& p, int threshold, int childDepth, bool check) {
    using Child = RootChild<Us>;
    int value;
    bool confirmed = false;
    if (childDepth <= SHALLOW_DEPTH_MAX) {
        value = Child::zeroWindow(p, threshold, childDepth, check);
    } else if (childDepth >= PV_STEPS_DEPTH_MIN && timeControl.untimedSearch && Child::passesPvSteps(p, threshold, childDepth, check)) {
        confirmed = true;
        value = threshold + 1;
    } else {
        value = Child::zeroWindow(p, threshold, childDepth, check);
    }
    if (!confirmed && value > threshold) value = Child::pv(p, threshold, threshold + 1, childDepth, check);
    int step = ASPIRATION_WIDTH;
    while (value > threshold && !p.stop) {
        value = Child::pv(p, threshold, threshold + step, childDepth, check);
        if (value < threshold + step) break;
        const int wider = step + step / 2;
        step = threshold + wider >= ASPIRATION_LIMIT ? VALUE_INFINITE - threshold : wider;
    }
    return value;
}

}  // namespace

template <Color Us>
int searchRootMultiPv(Position& p, int depth) {
    RootSearch& rs = rootSearch;
    PvLine* lines = searchReport.pvLines;
    const int wanted = searchSettings.multiPv;
    const int window = searchSettings.multiCentiPawnPv;
    if (depth < MULTI_PV_LINE_DEPTH)
        for (int i = 0; i < PV_LINES_MAX; ++i) lines[i].move = 0;
    startIteration(depth);
    const uint64_t key = p.current->key;
    int threshold = -VALUE_INFINITE;
    int found = 0;
    for (int index = 0; index < rs.moveCount; ++index) {
        RootMove& entry = rs.moves[index];
        const uint32_t move = entry.move;
        const int slot = lineSlotOf(move);
        const int floor = found >= 1 ? lines[0].value - window : VALUE_NO_MOVE_YET;
        const uint64_t nodesBefore = searchNodes(p);
        const int childDepth = depth - 2 + RootChild<Us>::make(p, move);
        const bool check = RootChild<Us>::inCheck(p);
        if (reportsCurrentMoveInAnalysis(depth)) sendCurrentMove(move, index);
        const int value = found < wanted || depth <= 2
                              ? searchLineMove<Us>(p, move, slot, found, floor, depth, childDepth, check)
                              : searchThresholdMove<Us>(p, threshold, childDepth, check);
        unmakeMove<Us>(p, move);
        if (p.stop) return 0;
        entry.nodes = searchNodes(p) - nodesBefore;
        if (value <= threshold) {
            entry.value = threshold;
            continue;
        }
        entry.value = value;
        if (found == 0 || value > lines[0].value) storeLower(key, move, depth, value, FLAG_PV_LOWER);
        insertLine(found, {move, value, -VALUE_INFINITE, VALUE_INFINITE, depth});
        ++found;
        threshold = found >= wanted ? lines[wanted - 1].value : std::max(lines[0].value - window, -VALUE_INFINITE);
        rs.rootValue = lines[0].value;
        rs.rootBestMove = lines[0].move;
        sendPv(p, searchElapsed(), -VALUE_INFINITE, lines[0].value, VALUE_INFINITE);
    }
    lines[found].move = 0;
    orderAfterMultiPvIteration(found);
    rs.rootDepth = depth;
    if (!timeControl.searchMovesGiven) storeExact(key, lines[0].move, depth, lines[0].value, FLAG_EXACT);
    sendPv(p, searchElapsed(), -VALUE_INFINITE, lines[0].value, VALUE_INFINITE);
    return lines[0].value;
}

template int searchRoot<WHITE>(Position&, int, int, int);
template int searchRoot<BLACK>(Position&, int, int, int);
template int searchRootAnalysis<WHITE>(Position&, int, int, int);
template int searchRootAnalysis<BLACK>(Position&, int, int, int);
template int searchRootMultiPv<WHITE>(Position&, int);
template int searchRootMultiPv<BLACK>(Position&, int);

}  // namespace tarvesk
