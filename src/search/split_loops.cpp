// The move loops the participants of a split point run: each takes the next
// move from the node's shared picker (smp/split.h), searches it on its own
// copy of the position, and reports a fail high to the split point, which
// stops the other participants. Every move is searched as the node that
// split would search it on its own, with the same skips, prunings,
// extensions and reductions, so that sharing a node adds no work to it: a
// zero-window split point searches its children (of the opposite kind: an
// all node's are cut nodes) with a zero window; a PV split point searches
// each move with a zero window first, a late quiet move reduced, and
// re-searches with the full window those that beat the split point's alpha.
#include "search/split_loops.h"

#include <algorithm>

#include "core/attack_info.h"
#include "search/node_steps.h"
#include "search/search_nodes.h"
#include "search/tt.h"

namespace tarvesk {

namespace {

using namespace nodeSteps;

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

// The children of an all-node split point are cut nodes and those of a
// cut-node split point all nodes.
template <SplitNode K>
constexpr Deep CHILDREN = K == SplitNode::ALL ? Deep::CUT : Deep::ALL;

// A zero-window split point searches its moves by the rules of the node
// that split, with the node's counters taken from the number of moves given
// out before each one: a node splits only after its hash move, so no move
// here is the hash move, and none gets the singular or recapture extension.
template <SplitNode K>
struct ZeroWindowRules {
    static constexpr bool CUT = K == SplitNode::CUT;
    static constexpr int REDUCTION_COUNT_START = CUT ? 4 : 1;
    static constexpr int FUTILITY_BAR_MARGIN = 35;
    static constexpr int GAIN_MARGIN_BASE = CUT ? 1 : 5;
    static constexpr int LATE_MOVE_COUNT_MIN = CUT ? 2 : 5;
};

// The node prunes a late quiet move before it is made: its learned gain
// cannot lift the static value to the futility bar, or (at all nodes) it
// loses material while the node is far below beta.
template <Color Us, SplitNode K>
bool prunedBeforeMaking(const Position& r, const SplitPoint& s, const TakenMove& taken) {
    using Rules = ZeroWindowRules<K>;
    const PlyState& st = *r.current;
    const int depth = s.depth, j = taken.count;
    const Square from = moveFrom(taken.move);
    const bool uncovers = st.lineBlockersOf<Us>() & bitOf(from);
    if (taken.stage != STAGE_QUIETS || uncovers || depth >= MARGIN_DEPTH_MAX) return false;
    const int futilityBar = s.beta + Rules::FUTILITY_BAR_MARGIN + 2 * j;
    if (j > 5 && !(taken.word & SPECIAL_KIND_OR_CHECK) &&
        r.tables->gains[r.board[from]][movePath(taken.move)] + depthMargin(Rules::GAIN_MARGIN_BASE, depth) +
                st.staticValue <
            futilityBar)
        return true;
    return !Rules::CUT && depthMargin(2, depth) + st.staticValue < s.beta + 125 && from != r.kingSquare<Us>() &&
           !hasCheckFlag(taken.word) && !see<Us>(r, taken.word);
}

// The value of a move made at a zero-window split point, the child not in
// check, or false when the node would prune the move now that its child's
// static value is known.
template <Color Us, SplitNode K>
bool zeroWindowValue(Position& r, const SplitPoint& s, const TakenMove& taken, bool capture, int extension,
                     int& value) {
    using Rules = ZeroWindowRules<K>;
    constexpr Color Them = opposite(Us);
    const int beta = s.beta, depth = s.depth, j = taken.count;
    if (j > Rules::LATE_MOVE_COUNT_MIN && depth < MARGIN_DEPTH_MAX && !capture &&
        depthMargin(2, depth) - r.current->staticValue < beta + j - 15)
        return false;
    if (taken.stage == STAGE_QUIETS && (Rules::CUT ? extension == 0 : j >= 3)) {
        const int late = floorLog2(j + Rules::REDUCTION_COUNT_START);
        const int reduced = Rules::CUT ? depth - 6 - late : depth - 2 + extension - late;
        value = -zeroWindowChild<Them, CHILDREN<K>>(r, 1 - beta, reduced);
        if (value < beta) return true;
    }
    value = -zeroWindowChild<Them, CHILDREN<K>>(r, 1 - beta, depth - 2 + extension);
    return true;
}

template <Color Us, SplitNode K>
void zeroWindowLoop(SplitPoint& s, Position& r) {
    constexpr Color Them = opposite(Us);
    const int beta = s.beta, depth = s.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(s, r, taken)) {
        const uint32_t move = taken.move;
        if (isReversal(r, move, beta) || prunedBeforeMaking<Us, K>(r, s, taken)) continue;
        const uint64_t nodesBefore = r.nodes;
        const bool capture = isCapture(r, move);
        const int extension = passedPawnMove<Us>(r, move, 6) ? 1 : 0;
        if (!tryMove<Us>(r, move, beta - 300, beta + 300)) {
            uncountIllegalMove(s);
            continue;
        }
        int value;
        bool searched = true;
        if (r.current->valueFinal)
            value = -r.current->staticValue;
        else if (childInCheck<Us>(r))
            value = K == SplitNode::CUT ? -searchAllInCheck<Them>(r, 1 - beta, depth - 1)
                                        : -searchCutInCheck<Them>(r, 1 - beta, depth - 1);
        else
            searched = zeroWindowValue<Us, K>(r, s, taken, capture, extension, value);
        unmakeMove<Us>(r, move);
        if (!searched) continue;
        if (r.stop) return countAbortedNodes(r, nodesBefore);
        if (value >= beta) {
            reportCutoff(s, r, move);
            return;
        }
        penalizeQuiet(r, move, depth, beta);
    }
}

// A PV node reduces a late quiet move mildly, in a narrow window only.
constexpr int PV_REDUCTION_DEPTH_MIN = 10;
constexpr int PV_REDUCTION_WINDOW_MAX = 100;
constexpr int PV_REDUCTION_COUNT_MIN = 3;

int pvReduction(const TakenMove& taken, int depth, int moveExtension) {
    if (moveExtension != 0 || taken.count < PV_REDUCTION_COUNT_MIN || taken.stage != STAGE_QUIETS ||
        taken.beta - taken.alpha >= PV_REDUCTION_WINDOW_MAX || depth < PV_REDUCTION_DEPTH_MIN)
        return 0;
    return floorLog2(taken.count + 1) - 1;
}

template <Color Us>
void pvLoop(SplitPoint& s, Position& r) {
    constexpr Color Them = opposite(Us);
    const int depth = s.depth;
    TakenMove taken;
    while (takeSplitMove<Us>(s, r, taken)) {
        const uint32_t move = taken.move;
        const int alpha = taken.alpha, beta = taken.beta;
        if (isReversal(r, move, alpha)) continue;
        const uint64_t nodesBefore = r.nodes;
        const bool capture = isCapture(r, move);
        const bool farPassedPawn = passedPawnMove<Us>(r, move, 6);
        const bool passedPawn = passedPawnMove<Us>(r, move, 4);
        if (!tryMove<Us>(r, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) {
            uncountIllegalMove(s);
            continue;
        }
        const bool givesCheck = childInCheck<Us>(r);
        const int extension = farPassedPawn ? 2 : (capture || givesCheck || passedPawn) ? 1 : 0;
        const int reduction = pvReduction(taken, depth, extension);
        const int childDepth = depth - 2 + extension - reduction;
        int value;
        // A zero-window value above alpha is only a bound: it counts once the
        // full window has confirmed it (at the unreduced depth), which is
        // skipped when the work no longer counts.
        bool confirmed = true;
        if (r.current->valueFinal) {
            value = -r.current->staticValue;
        } else if (childDepth <= 1) {
            value = -searchPv<Them>(r, -beta, -alpha, childDepth, givesCheck);
        } else {
            value = givesCheck ? -inCheckChild<Them, Deep::CUT>(r, -alpha, childDepth)
                               : -zeroWindowChild<Them, Deep::CUT>(r, -alpha, childDepth);
            if (value > alpha) {
                confirmed = !s.cutoff && !r.stop;
                if (confirmed) value = -searchPv<Them>(r, -beta, -alpha, childDepth + reduction, givesCheck);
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
