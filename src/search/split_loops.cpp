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
void reportCutoff(SplitPoint& s, Position& r, uint32_t move) {
    if (!claimCutoff(s, r, move)) return;
    rewardQuiet(r, move, s.depth);
    const uint64_t key = r.current->key;
    if (s.nodeType == SplitNode::ALL)
        storeAllLower(key, move, s.depth, s.beta);
    else
        storeLower(key, move, s.depth, s.beta, s.nodeType == SplitNode::PV ? FLAG_PV_LOWER : 0);
    stopOtherParticipants(r);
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
int zeroWindowValue(Position& r, int beta, int depth, int extension, const TakenMove& taken) {
    constexpr Color Them = opposite(Us);
    if (taken.stage == STAGE_QUIETS && extension == 0) {
        const int value = -zeroWindowChild<Them, CHILDREN<K>>(r, 1 - beta, reducedDepth<K>(depth, taken.index));
        if (value < beta) return value;
    }
    return -zeroWindowChild<Them, CHILDREN<K>>(r, 1 - beta, depth - 2 + extension);
}

template <Color Us, SplitNode K>
void zeroWindowLoop(SplitPoint& s, Position& r) {
    constexpr Color Them = opposite(Us);
    const int beta = s.beta, depth = s.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(s, r, taken)) {
        const uint32_t move = taken.move;
        const uint64_t nodesBefore = r.nodes;
        const int extension = passedPawnMove<Us>(r, move, 6) ? 1 : 0;
        if (!tryMove<Us>(r, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, depth)) continue;
        int value;
        if (r.current->valueFinal)
            value = -r.current->staticValue;
        else if (childInCheck<Us>(r))
            value = -inCheckChild<Them, CHILDREN<K>>(r, 1 - beta, depth - 1);
        else
            value = zeroWindowValue<Us, K>(r, beta, depth, extension, taken);
        unmakeMove<Us>(r, move);
        if (r.stop) return countAbortedNodes(r, nodesBefore);
        if (value >= beta) {
            reportCutoff(s, r, move);
            return;
        }
        penalizeQuiet(r, move, depth, beta);
    }
}

template <Color Us>
void pvLoop(SplitPoint& s, Position& r) {
    constexpr Color Them = opposite(Us);
    const int depth = s.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(s, r, taken)) {
        const uint32_t move = taken.move;
        const int alpha = taken.alpha, beta = taken.beta;
        const uint64_t nodesBefore = r.nodes;
        const bool capture = isCapture(r, move);
        const bool farPassedPawn = passedPawnMove<Us>(r, move, 6);
        const bool passedPawn = passedPawnMove<Us>(r, move, 4);
        if (!tryMove<Us>(r, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, depth)) continue;
        const bool givesCheck = childInCheck<Us>(r);
        const int extension = farPassedPawn ? 2 : (capture || givesCheck || passedPawn) ? 1 : 0;
        const int childDepth = depth - 2 + extension;
        int value;
        // A zero-window value above alpha is only a bound: it counts once the
        // full window has confirmed it, which is skipped when the work no
        // longer counts.
        bool confirmed = true;
        if (r.current->valueFinal) {
            value = -r.current->staticValue;
        } else {
            value = givesCheck ? -inCheckChild<Them, Deep::CUT>(r, -alpha, childDepth)
                               : -zeroWindowChild<Them, Deep::CUT>(r, -alpha, childDepth);
            if (value > alpha) {
                confirmed = !s.cutoff && !r.stop;
                if (confirmed) value = -searchPv<Them>(r, -beta, -alpha, childDepth, givesCheck);
            }
        }
        unmakeMove<Us>(r, move);
        if (r.stop || !confirmed) return countAbortedNodes(r, nodesBefore);
        if (value <= alpha) {
            penalizeQuiet(r, move, depth, alpha);
            continue;
        }
        raiseSplitAlpha(s, move, value);
        storeLower(r.current->key, move, depth, value, FLAG_PV_LOWER);
        if (value >= beta) {
            reportCutoff(s, r, move);
            return;
        }
    }
}

template <Color Us>
void runMoveLoop(SplitPoint& s, Position& r) {
    switch (s.nodeType) {
        case SplitNode::PV: pvLoop<Us>(s, r); break;
        case SplitNode::ALL: zeroWindowLoop<Us, SplitNode::ALL>(s, r); break;
        case SplitNode::CUT: zeroWindowLoop<Us, SplitNode::CUT>(s, r); break;
    }
}

}  // namespace

void searchSplitMoves(SplitPoint& s, Position& record) {
    if (record.sideToMove == WHITE)
        runMoveLoop<WHITE>(s, record);
    else
        runMoveLoop<BLACK>(s, record);
}

void storeSplitResult(const SplitPoint& s, Position& r) {
    const uint64_t key = r.current->key;
    switch (s.nodeType) {
        case SplitNode::ALL: storeUpper(key, s.depth, s.bestValue, 0); break;
        case SplitNode::CUT: storeCutUpper(key, s.depth, s.bestValue); break;
        case SplitNode::PV:
            if (s.bestMove) {
                storeExact(key, s.bestMove, s.depth, s.bestValue, FLAG_EXACT);
                rewardQuiet(r, s.bestMove, s.depth);
            } else {
                storeUpper(key, s.depth, s.bestValue, FLAG_PV_UPPER);
            }
            break;
    }
}

}  // namespace tarvesk
