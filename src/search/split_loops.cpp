// The move loops the participants of a split point run: each takes the next
// move from the node's shared picker (smp/split.h), searches it on its own
// copy of the position, and reports a fail high to the split point, which
// stops the other participants. Every move is searched as the node that
// split would search it on its own, with the same skips, prunings,
// extensions and reductions, so that sharing a node adds no work to it: a
// zero-window split point takes the deep nodes' own steps (deep_steps.h),
// its children of the opposite kind (an all node's are cut nodes); a PV
// split point searches each move with a zero window first, a late quiet
// move reduced, and re-searches with the full window those that beat the
// split point's alpha.
#include "search/split_loops.h"

#include <algorithm>

#include "search/deep_steps.h"
#include "search/node_steps.h"
#include "search/root.h"
#include "search/search_nodes.h"
#include "search/tt.h"

namespace tarvesk {

namespace {

using namespace deepSteps;

// A fail high that counts (the first at the split point) is stored and
// learned as the node would store it; the other participants stop.
void reportCutoff(SplitPoint& point, Position& record, uint32_t move) {
    if (!claimCutoff(point, record, move)) return;
    rewardQuiet(record, move, point.depth);
    const uint64_t key = record.current->key;
    if (point.nodeType == SplitNode::ALL)
        storeAllLower(key, move, point.depth, point.beta);
    else
        storeLower(key, move, point.depth, point.beta, point.nodeType == SplitNode::PV ? FLAG_PV_LOWER : 0);
    stopOtherParticipants(record);
}

// What the deep node that split reads about itself, as its own move loop
// has it. A node splits only after its hash move, so no move here is the
// hash move and none gets the singular or the recapture extension.
template <Color Us, Kind K>
DeepFrame splitFrame(const SplitPoint& point, const Position& record) {
    const PlyState& st = *record.current;
    const int gainBase = K == Kind::CUT ? GAIN_MARGIN_CUT : GAIN_MARGIN_ALL;
    return {point.beta,
            point.depth,
            st.staticValue,
            st.lineBlockersOf<Us>(),
            depthMargin(gainBase, point.depth),
            depthMargin(LATE_MARGIN_BASE, point.depth),
            0,
            0};
}

// A zero-window split point searches each move with the skips, prunings,
// extensions and reductions of the node that split, its counters taken
// from the number of moves the node had seen before the move.
template <Color Us, Kind K>
void zeroWindowLoop(SplitPoint& point, Position& record) {
    const DeepFrame node = splitFrame<Us, K>(point, record);
    TakenMove taken;
    while (takeSplitMove<Us>(point, record, taken)) {
        const uint32_t move = taken.move;
        const bool quietStage = taken.stage == STAGE_QUIETS;
        const MoveCounts counts = countsAfter<K>(node.beta, taken.count);
        if (prunedBeforeMake<Us, K>(record, node, counts, taken.word, quietStage)) continue;
        const uint64_t nodesBefore = record.nodes;
        const bool capture = isCapture(record, move);
        const int extension = deepExtension<Us, K>(record, node, move);
        if (!tryMove<Us>(record, move, node.beta - DEEP_EVAL_WINDOW, node.beta + DEEP_EVAL_WINDOW, node.depth)) {
            uncountIllegalMove(point);
            continue;
        }
        int value;
        const bool searched = deepChildValue<Us, K>(record, node, counts, capture, quietStage, extension, value);
        unmakeMove<Us>(record, move);
        if (!searched) continue;
        if (record.stop) return countAbortedNodes(record, nodesBefore);
        if (value >= node.beta) {
            reportCutoff(point, record, move);
            return;
        }
        penalizeQuiet(record, move, node.depth, node.beta);
    }
}

template <Color Us>
void pvLoop(SplitPoint& point, Position& record) {
    const int depth = point.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(point, record, taken)) {
        const uint32_t move = taken.move;
        const int alpha = taken.alpha, beta = taken.beta;
        if (isReversal(record, move, alpha)) continue;
        const uint64_t nodesBefore = record.nodes;
        const PvMoveFacts facts = pvMoveFacts<Us>(record, move);
        if (!tryMove<Us>(record, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, depth)) {
            uncountIllegalMove(point);
            continue;
        }
        const bool givesCheck = childInCheck<Us>(record);
        // A PV node splits only when it is not in check: no evasion here.
        const int extension = pvMoveExtension(facts, givesCheck, false);
        const int reduction = pvReduction(extension, taken.count, taken.stage, alpha, beta, depth);
        // A zero-window value above alpha is only a bound: it counts once the
        // full window has confirmed it, which is skipped when the work no
        // longer counts.
        bool confirmed = true;
        const auto confirm = [&] { return confirmed = !point.cutoff && !record.stop; };
        const int value = pvChildValue<Us>(record, alpha, beta, depth - 2 + extension - reduction, reduction,
                                           givesCheck, false, confirm);
        unmakeMove<Us>(record, move);
        if (record.stop || !confirmed) return countAbortedNodes(record, nodesBefore);
        if (value <= alpha) {
            penalizeQuiet(record, move, depth, alpha);
            continue;
        }
        raiseSplitAlpha(point, move, value);
        storeLower(record.current->key, move, depth, value, FLAG_PV_LOWER);
        if (value >= beta) {
            reportCutoff(point, record, move);
            return;
        }
    }
}

template <Color Us>
void runMoveLoop(SplitPoint& point, Position& record) {
    switch (point.nodeType) {
        case SplitNode::PV: pvLoop<Us>(point, record); break;
        case SplitNode::ALL: zeroWindowLoop<Us, Kind::ALL>(point, record); break;
        case SplitNode::CUT: zeroWindowLoop<Us, Kind::CUT>(point, record); break;
        case SplitNode::ROOT:
        case SplitNode::ANALYSIS_ROOT: searchRootSplitMoves<Us>(point, record); break;
    }
}

}  // namespace

void searchSplitMoves(SplitPoint& point, Position& record) {
    if (record.sideToMove == WHITE)
        runMoveLoop<WHITE>(point, record);
    else
        runMoveLoop<BLACK>(point, record);
}

void storeSplitResult(const SplitPoint& point, Position& record) {
    const uint64_t key = record.current->key;
    switch (point.nodeType) {
        case SplitNode::ALL: storeUpper(key, point.depth, point.bestValue, 0); break;
        case SplitNode::CUT: storeCutUpper(key, point.depth, point.bestValue); break;
        case SplitNode::PV:
            if (point.bestMove) {
                storeExact(key, point.bestMove, point.depth, point.bestValue, FLAG_EXACT);
                rewardQuiet(record, point.bestMove, point.depth);
            } else {
                storeUpper(key, point.depth, point.bestValue, FLAG_PV_UPPER);
            }
            break;
        // The participants have reported every root move to the root's result.
        case SplitNode::ROOT:
        case SplitNode::ANALYSIS_ROOT: break;
    }
}

}  // namespace tarvesk
