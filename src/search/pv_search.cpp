// Nodes on or near the principal variation: a full (alpha, beta) window and
// an exact value when it lies inside. Only exact and PV-flagged table
// entries end such a node; it finds a first move by internal iterative
// deepening with a widened window, extends single replies to check and
// singular hash moves, and searches every move after the first with a zero
// window first, re-searching with the full window the ones that beat alpha.
#include <algorithm>

#include "core/movegen.h"
#include "search/move_picker.h"
#include "search/node_steps.h"
#include "search/settings.h"
#include "search/singular.h"
#include "search/time_control.h"
#include "search/tt.h"
#include "smp/split.h"
#include "smp/thread_records.h"

namespace tarvesk {

using namespace nodeSteps;

namespace {

// What the table says about a PV node.
struct PvProbe {
    bool decided;       // value is the node's result
    int value;
    uint32_t hashMove;
    int deepest;        // the largest depth of a matching entry
};

PvProbe probePvNode(Position& p, int alpha, int beta, int depth, bool inCheck) {
    TtProbe probe;
    probeHash(p.current->key, probe);
    PvProbe result{false, 0, probe.hashMove, 0};
    p.current[1].move = uint16_t(probe.hashMove);
    // In an untimed search the principal variation is searched out rather
    // than cut from the table.
    const bool exactEnds = !(timeControl.untimedSearch && searchSettings.tryPvInAnalysis);
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (e.flags & FLAG_NO_MOVES) return {true, inCheck ? matedAt(p.height) : 0, 0, 0};
        const int m = std::max(e.depthLower, e.depthUpper);
        if ((e.flags & FLAG_EXACT) && m >= depth) {
            refreshEntry(probe.bucket[probe.slot[k]]);
            if (exactEnds) return {true, e.valueLower, probe.hashMove, m};
        }
        result.deepest = std::max(result.deepest, m);
        // Bounds without a PV flag never end a PV node.
        if (e.depthLower > e.depthUpper) {
            if ((e.flags & FLAG_PV_LOWER) && m >= depth && e.valueLower >= beta) return {true, beta, 0, 0};
        } else if ((e.flags & FLAG_PV_UPPER) && m >= depth && e.valueUpper <= alpha) {
            return {true, alpha, 0, 0};
        }
    }
    return result;
}

// Internal iterative deepening with the window widened by the depth: a
// first move for a node without one, or a better one when the table's entry
// is much shallower than the node. Returns false when the search is stopping.
template <Color Us>
bool iterativeDeepening(Position& p, int alpha, int beta, int depth, bool inCheck, int deepest, uint32_t& hashMove) {
    const int low = alpha - depth, high = beta + depth;
    auto searchAt = [&](int d) {
        const int value = searchPv<Us>(p, low, high, d, inCheck);
        if (value > low) hashMove = p.current[1].move;
        return value > low;
    };
    if (!hashMove && depth >= IID_DEPTH_MIN && depth <= SHALLOW_DEPTH_MAX) {
        searchAt(depth - IID_REDUCTION);
        return !p.stop;
    }
    if (depth > SHALLOW_DEPTH_MAX && (!hashMove || depth > deepest + PV_IID_STALE_DEPTH)) {
        const bool hadMove = hashMove != 0;
        const bool found = searchAt(depth - PV_IID_DEEP_REDUCTION);
        if (p.stop) return false;
        if (found || hadMove) searchAt(depth - IID_REDUCTION);
        return !p.stop;
    }
    return true;
}

// The picker of a PV node. In check every evasion is listed at once; one
// or two of them make the node a forced one, extended by a full or half
// ply: returns that extension. It goes to every evasion of such a node, not
// only to the hash move: a single reply must be extended also where the
// table has no move for the node yet (below IID_DEPTH_MIN nothing finds one
// first).
template <Color Us>
int startPvPicker(const Position& p, MovePicker& picker, uint32_t hashMove, bool inCheck) {
    if (!inCheck) {
        startPicker(picker, STAGE_HASH, hashMove, p.pieceBB[Side<opposite(Us)>::PIECES]);
        return 0;
    }
    startPicker(picker, STAGE_SORTED_LIST, hashMove);
    const uint32_t* end = generateEvasions<Us>(p, picker.moves, ~Bitboard(0));
    const auto count = end - picker.moves;
    orderEvasions(p, picker.moves, hashMove, HashMoveRule::FIRST);
    return count <= 1 ? 2 : count == 2 ? 1 : 0;
}

// The window of a PV node while it goes through its moves.
struct PvNodeState {
    int alpha;
    int beta;
    int best;
    uint32_t bestMove;
};

// Once a move has a value, a PV node not in check offers the moves it has
// not taken yet to idle threads. True when the node is done, with its
// value: the split searched them and raised alpha (or the search is
// stopping); when the split searched them without a better move, the
// node's best is their value and done is false with finished set.
// moveCount is the number of moves the node has searched or skipped, which
// the late-move rules of the split point's moves go by.
bool pvSplitAnswers(Position& p, MovePicker& picker, int depth, int moveCount, PvNodeState& node, bool& finished,
                    int& value) {
    int result;
    const bool shared = split(p, picker, depth, node.beta, node.alpha, SplitNode::PV, moveCount, result);
    if (p.stop) return value = 0, true;
    if (!shared) return false;
    if (result > node.alpha || !node.bestMove) return value = result, true;
    node.best = result;
    finished = true;
    return false;
}

// The end of a PV node whose moves ran out: mate or stalemate without a
// legal move, exact with a move that raised alpha, an upper bound without.
int finishPvNode(Position& p, const PvNodeState& node, int depth, bool inCheck) {
    const uint64_t key = p.current->key;
    p.current[1].move = uint16_t(node.bestMove);
    if (node.best == VALUE_NO_MOVE_YET) {
        const int value = inCheck ? matedAt(p.height) : 0;
        storeExact(key, 0, depth, value, FLAG_EXACT | FLAG_NO_MOVES);
        return value;
    }
    if (node.bestMove) {
        rewardQuiet(p, node.bestMove, depth);
        storeExact(key, node.bestMove, depth, node.best, FLAG_EXACT);
        return node.best;
    }
    storeUpper(key, depth, node.best, FLAG_PV_UPPER);
    return node.best;
}

}  // namespace

template <Color Us>
int searchPv(Position& p, int alpha, int beta, int depth, bool inCheck) {
    if (depth <= QUIESCENCE_DEPTH_MAX)
        return inCheck ? qsearchPvInCheck<Us>(p, alpha, beta, 1) : qsearchPv<Us>(p, alpha, beta, 1);
    int answer;
    if (answeredOnEntry<ResultMove::CLEAR>(p, alpha, beta, answer)) return answer;
    const PvProbe table = probePvNode(p, alpha, beta, depth, inCheck);
    if (table.decided) return table.value;
    uint32_t hashMove = table.hashMove;
    if (!iterativeDeepening<Us>(p, alpha, beta, depth, inCheck, table.deepest, hashMove)) return 0;

    MovePicker picker;
    const int replyExtension = startPvPicker<Us>(p, picker, hashMove, inCheck);
    // The singular test: a hash move far better than every other move is
    // searched deeper (a forced reply is extended fully already).
    int hashExtension = replyExtension;
    if (replyExtension < 2) {
        bool stopped = false;
        hashExtension = std::max(hashExtension, pvSingularExtension<Us>(p, alpha, depth, hashMove, inCheck, stopped));
        if (stopped) return 0;
    }

    const bool extendEvasions = inCheck && searchSettings.extraExtendInCheck;
    PvNodeState node{alpha, beta, VALUE_NO_MOVE_YET, 0};
    int searched = 0;  // moves searched or skipped
    bool splitTried = false;
    for (;;) {
        if (!splitTried && smpSettings.virezidMode && !inCheck && depth >= SPLIT_DEPTH_PV &&
            node.best != VALUE_NO_MOVE_YET && splitCanFindHelper(p)) {
            splitTried = true;
            bool finished = false;
            if (pvSplitAnswers(p, picker, depth, searched, node, finished, answer)) return answer;
            if (finished) break;
        }
        const uint32_t word = nextMove<Us>(p, picker);
        if (!word) break;
        const uint32_t move = moveId(word);
        if (isReversal(p, move, node.alpha)) {
            node.best = std::max(node.best, 0);
            ++searched;
            continue;
        }
        const PvMoveFacts facts = pvMoveFacts<Us>(p, move);
        if (!tryMove<Us>(p, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, depth)) continue;
        const bool givesCheck = childInCheck<Us>(p);
        const int moveExtension = pvMoveExtension(facts, givesCheck, extendEvasions);
        const bool isHash = move == hashMove;
        const int extension = std::max({moveExtension, replyExtension, isHash ? hashExtension : 0});
        const int reduction = pvReduction(moveExtension, searched, picker.stage, node.alpha, beta, depth);
        const int newDepth = depth - 2 + extension - reduction;
        const int value =
            pvChildValue<Us>(p, node.alpha, beta, newDepth, reduction, givesCheck, isHash, [] { return true; });
        unmakeMove<Us>(p, move);
        ++searched;
        if (p.stop) return 0;
        if (value <= node.alpha) penalizeQuiet(p, move, depth, node.alpha);
        if (value <= node.best) continue;
        node.best = value;
        if (value <= node.alpha) continue;
        node.alpha = value;
        node.bestMove = move;
        storeLower(p.current->key, move, depth, value, FLAG_PV_LOWER);
        if (value >= beta) {
            rewardQuiet(p, move, depth);
            return value;
        }
    }
    if (p.stop) return 0;
    return finishPvNode(p, node, depth, inCheck);
}

template int searchPv<WHITE>(Position&, int, int, int, bool);
template int searchPv<BLACK>(Position&, int, int, int, bool);

}  // namespace tarvesk
