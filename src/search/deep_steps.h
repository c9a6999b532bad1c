// The steps of the deep zero-window nodes' move loop that a zero-window
// split point takes too, so that a move searched at a split point is
// searched exactly as the node would search it alone: what the loop reads
// about its node, what it counts, the prunings before a move is made, the
// extension and the value of the child. Included by the deep nodes' file and
// the split points' move loops (split_loops.cpp) only.
#pragma once

#include <algorithm>

#include "core/attack_info.h"
#include "search/margins.h"
#include "search/move_picker.h"
#include "search/node_steps.h"

namespace tarvesk::deepSteps {

using namespace nodeSteps;

enum class Kind { CUT, ALL, EXCLUDE };

// The kind of the deep children: cut nodes below all and exclusion nodes.
template <Kind K>
constexpr Deep CHILDREN = K == Kind::CUT ? Deep::ALL : Deep::CUT;

// What the move loop of a deep node reads about the node.
struct DeepFrame {
    int beta;
    int depth;
    int staticValue;
    Bitboard uncovering;  // our pieces whose move uncovers an attack on the enemy king
    int gainMargin;       // gain pruning's depth margin
    int lateMargin;       // the depth margin of exchange and late-move pruning
    uint32_t hashMove;
    int singular;         // the hash move's singular extension
};

// What it counts while it goes through the moves. A tactical node starts
// as if it had seen one move already.
struct MoveCounts {
    int seen;            // moves tried or pruned
    int reductionCount;  // the late-move reduction is its logarithm
    int futilityBar;     // what a quiet move's gain must reach, rising with every move
    void count() {
        ++seen;
        ++reductionCount;
        futilityBar += FUTILITY_BAR_STEP;
    }
};

template <Kind K>
MoveCounts startCounts(int beta, bool tactical) {
    const int head = tactical ? 1 : 0;
    const int offset = K == Kind::EXCLUDE ? FUTILITY_BAR_OFFSET_EXCLUSION : FUTILITY_BAR_OFFSET;
    return {head, (K == Kind::CUT ? 4 : 1) + head, beta + offset + FUTILITY_BAR_STEP * head};
}

// The counts of a zero-window node that has seen `seen` moves of its main
// sequence after a plain (not tactical) start: where a split point's move
// stands in the node's move loop.
template <Kind K>
MoveCounts countsAfter(int beta, int seen) {
    MoveCounts counts = startCounts<K>(beta, false);
    for (int i = 0; i < seen; ++i) counts.count();
    return counts;
}

// The moves a deep node skips before it makes them: a reversal (at best a
// repetition), a late quiet move whose gain cannot reach the futility bar,
// and at all and exclusion nodes standing below beta a quiet move that
// loses material in the exchange.
template <Color Us, Kind K>
bool prunedBeforeMake(const Position& p, const DeepFrame& node, const MoveCounts& counts, uint32_t word,
                      bool quietStage) {
    const uint32_t move = moveId(word);
    if (isReversal(p, move, node.beta)) return true;
    const Square from = moveFrom(move);
    const bool uncovers = node.uncovering & bitOf(from);
    const bool prunable = node.depth < DEEP_PRUNING_DEPTH_END && quietStage && !uncovers;
    if (prunable && counts.seen > GAIN_PRUNING_MOVES_MIN && !(word & SPECIAL_KIND_OR_CHECK) &&
        p.tables->gains[p.board[from]][movePath(move)] + node.gainMargin + node.staticValue < counts.futilityBar)
        return true;
    return K != Kind::CUT && prunable && node.lateMargin + node.staticValue < node.beta + EXCHANGE_PRUNING_MARGIN &&
           from != p.kingSquare<Us>() && !hasCheckFlag(word) && !see<Us>(p, word);
}

// The extension of a move at a deep node, in half-plies. At a cut node: the
// hash move's singular extension, or half a ply for a passed-pawn push (to
// the fourth rank for the hash move, the sixth for the others) and for the
// hash move recapturing on the square of the last capture. Elsewhere half
// a ply for a passed-pawn push to the sixth rank.
template <Color Us, Kind K>
int deepExtension(const Position& p, const DeepFrame& node, uint32_t move) {
    if constexpr (K == Kind::CUT) {
        const PlyState& st = *p.current;
        const bool isHash = move == node.hashMove;
        int pawnBonus = passedPawnMove<Us>(p, move, isHash ? 4 : 6) ? 1 : 0;
        if (isHash && st.move && st.captured && moveTo(move) == moveTo(st.move)) pawnBonus += 1;  // recapture
        return std::max(isHash ? node.singular : 0, pawnBonus);
    } else {
        return passedPawnMove<Us>(p, move, 6) ? 1 : 0;
    }
}

// The value of the child the move just made led to. A child in check is
// searched by its in-check routine; a late move that is not a capture and
// whose child does not promise enough is dropped (false: the caller takes
// it back); a quiet move (at a cut node one without extension, elsewhere
// from the third on) is tried at a reduced depth first.
template <Color Us, Kind K>
bool deepChildValue(Position& p, const DeepFrame& node, const MoveCounts& counts, bool capture, bool quietStage,
                    int extension, int& value) {
    constexpr Color Them = opposite(Us);
    constexpr bool CUT = K == Kind::CUT;
    const int beta = node.beta, depth = node.depth;
    const PlyState& child = *p.current;
    if (child.valueFinal) return value = -child.staticValue, true;
    if (childInCheck<Us>(p)) {
        value = CUT ? -searchAllInCheck<Them>(p, 1 - beta, depth - 2 + std::max(extension, 1))
                    : -searchCutInCheck<Them>(p, 1 - beta, depth - 1);
        return true;
    }
    if (counts.seen > (CUT ? 2 : 5) && depth < DEEP_PRUNING_DEPTH_END && !capture &&
        node.lateMargin - child.staticValue < beta + counts.seen - LATE_PRUNING_OFFSET)
        return false;
    if (quietStage && (CUT ? extension == 0 : counts.seen >= 3)) {
        const int reduction = floorLog2(counts.reductionCount);
        const int reduced = CUT ? depth - 6 - reduction : depth - 2 + extension - reduction;
        value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, reduced);
        if (value < beta) return true;
    }
    value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, depth - 2 + extension);
    return true;
}

}  // namespace tarvesk::deepSteps
