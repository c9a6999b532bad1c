// The move loops the participants of a split point run: each takes the next
// move from the node's shared picker (smp/split.h), searches it on its own
// copy of the position, and reports a fail high to the split point, which
// stops the other participants. A zero-window split point searches every move with a
// zero window, a late quiet move first at a reduced depth, its children of
// the opposite kind (an all node's are cut nodes); a PV split point searches
// each move with a zero window first and re-searches with the full window
// those that beat the split point's alpha.
#include "search/split_loops.h"

#include <algorithm>

#include "search/node_steps.h"
#include "search/search_nodes.h"
#include "search/tt.h"

namespace tarvesk {

namespace {

using namespace nodeSteps;

// The reduced depth of a late quiet move never goes below this.
constexpr int SPLIT_REDUCED_DEPTH_MIN = 8;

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

// The depth of the reduced first try of a late quiet move: by the place of
// the move in the quiet list, more at cut nodes.
template <SplitNode K>
int reducedDepth(int depth, uint32_t index) {
    const int reduction = K == SplitNode::ALL ? floorLog2(int(index) + 2) + 2 : floorLog2(int(index) + 5) + 4;
    return std::max(depth - reduction, SPLIT_REDUCED_DEPTH_MIN);
}

// The children of an all-node split point are cut nodes and those of a
// cut-node split point all nodes.
template <SplitNode K>
constexpr Deep CHILDREN = K == SplitNode::ALL ? Deep::CUT : Deep::ALL;

// The value of a move made at a zero-window split point, the child not in
// check: a quiet move without extension first at a reduced depth.
template <Color Us, SplitNode K>
int zeroWindowValue(Position& record, int beta, int depth, int extension, const TakenMove& taken) {
    constexpr Color Them = opposite(Us);
    if (taken.stage == STAGE_QUIETS && extension == 0) {
        const int value = -zeroWindowChild<Them, CHILDREN<K>>(record, 1 - beta, reducedDepth<K>(depth, taken.index));
        if (value < beta) return value;
    }
    return -zeroWindowChild<Them, CHILDREN<K>>(record, 1 - beta, depth - 2 + extension);
}

template <Color Us, SplitNode K>
void zeroWindowLoop(SplitPoint& point, Position& record) {
    constexpr Color Them = opposite(Us);
    const int beta = point.beta, depth = point.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(point, record, taken)) {
        const uint32_t move = taken.move;
        const uint64_t nodesBefore = record.nodes;
        const int extension = passedPawnMove<Us>(record, move, 6) ? 1 : 0;
        if (!tryMove<Us>(record, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, depth)) continue;
        int value;
        if (record.current->valueFinal)
            value = -record.current->staticValue;
        else if (childInCheck<Us>(record))
            value = -inCheckChild<Them, CHILDREN<K>>(record, 1 - beta, depth - 1);
        else
            value = zeroWindowValue<Us, K>(record, beta, depth, extension, taken);
        unmakeMove<Us>(record, move);
        if (record.stop) return countAbortedNodes(record, nodesBefore);
        if (value >= beta) {
            reportCutoff(point, record, move);
            return;
        }
        penalizeQuiet(record, move, depth, beta);
    }
}

template <Color Us>
void pvLoop(SplitPoint& point, Position& record) {
    constexpr Color Them = opposite(Us);
    const int depth = point.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(point, record, taken)) {
        const uint32_t move = taken.move;
        const int alpha = taken.alpha, beta = taken.beta;
        const uint64_t nodesBefore = record.nodes;
        const PvMoveFacts facts = pvMoveFacts<Us>(record, move);
        if (!tryMove<Us>(record, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, depth)) continue;
        const bool givesCheck = childInCheck<Us>(record);
        // A PV node splits only when it is not in check: no evasion here.
        const int extension = pvMoveExtension(facts, givesCheck, false);
        const int childDepth = depth - 2 + extension;
        int value;
        // A zero-window value above alpha is only a bound: it counts once the
        // full window has confirmed it, which is skipped when the work no
        // longer counts.
        bool confirmed = true;
        if (record.current->valueFinal) {
            value = -record.current->staticValue;
        } else {
            value = givesCheck ? -inCheckChild<Them, Deep::CUT>(record, -alpha, childDepth)
                               : -zeroWindowChild<Them, Deep::CUT>(record, -alpha, childDepth);
            if (value > alpha) {
                confirmed = !point.cutoff && !record.stop;
                if (confirmed) value = -searchPv<Them>(record, -beta, -alpha, childDepth, givesCheck);
            }
        }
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
        case SplitNode::ALL: zeroWindowLoop<Us, SplitNode::ALL>(point, record); break;
        case SplitNode::CUT: zeroWindowLoop<Us, SplitNode::CUT>(point, record); break;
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
    }
}

}  // namespace tarvesk
