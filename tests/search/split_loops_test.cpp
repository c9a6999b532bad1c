// The move loops of a split point search every move as the node that split
// would search it alone. With one participant a split point set up at the
// start of a node's moves must therefore visit exactly the nodes of the
// node's own loop and reach the same result: any rule of the node (a skip,
// a pruning, an extension, a reduction) the split point applies differently
// changes the count.
#include <gtest/gtest.h>

#include <algorithm>

#include "search/move_picker.h"
#include "search/search_state.h"
#include "search/search_nodes.h"
#include "search/search_test_helpers.h"
#include "smp/split.h"

using namespace tarvesk;
using namespace tarvesk::testing;

class SplitLoopsTest : public SearchTest {};

namespace {

struct SplitCase {
    const char* fen;
    SplitNode node;
    int depth;
    int betaAboveStatic;  // above the static value: no null move; near the node's value: many moves searched
};

// A move from an empty square: planted as the table's hash move, it is
// never played, but a node that has a hash move spends no internal
// iterative deepening and no singular test, so the node's work is its move
// loop alone.
constexpr uint32_t UNPLAYABLE_MOVE = (uint32_t(A3) << 6) | A4;
// A PV window narrow enough for the reductions of late quiet moves.
constexpr int PV_WINDOW = 40;

constexpr const char* QUIET_WHITE = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
constexpr const char* MIDDLE_BLACK = "r2q1rk1/pp1b1pbp/2n3p1/2N1P3/2B3n1/5N2/PP3PPP/R1BQ1RK1 b - - 0 13";
constexpr const char* PAWN_ENDING = "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1";

struct Outcome {
    int value;
    uint64_t nodes;
    int moves;  // the moves the split point counted
};

// Every table as after a new game, and the position with the planted hash move.
Position& freshNode(const SplitCase& c) {
    clearSearchTables();
    startNewSearch();
    Position& p = positionOf(c.fen);
    storeLower(p.current->key, UNPLAYABLE_MOVE, c.depth - 2, -VALUE_INFINITE + 1000, 0);
    return p;
}

int betaOf(const Position& p, const SplitCase& c) { return p.current->staticValue + c.betaAboveStatic; }
int alphaOf(const Position& p, const SplitCase& c) {
    return c.node == SplitNode::PV ? betaOf(p, c) - PV_WINDOW : betaOf(p, c);
}

Outcome searchedByTheNode(const SplitCase& c) {
    Position& p = freshNode(c);
    const int beta = betaOf(p, c), alpha = alphaOf(p, c);
    const int value = forSide(p, [&]<Color Us>() {
        switch (c.node) {
            case SplitNode::PV: return searchPv<Us>(p, alpha, beta, c.depth, false);
            case SplitNode::ALL: return searchAll<Us>(p, beta, c.depth);
            case SplitNode::CUT: return searchCut<Us>(p, beta, c.depth);
            case SplitNode::ROOT:
            case SplitNode::ANALYSIS_ROOT: break;  // the root's split points are tested with the root
        }
        return 0;
    });
    // The split point reports a fail low as its bound and a fail high as beta.
    return {std::clamp(value, c.node == SplitNode::PV ? alpha : beta - 1, beta), p.nodes, 0};
}

Outcome searchedAtASplitPoint(const SplitCase& c) {
    Position& p = freshNode(c);
    const int beta = betaOf(p, c), alpha = alphaOf(p, c);
    MovePicker picker;
    const Bitboard targets = p.pieceBB[p.sideToMove == WHITE ? BLACK_PIECES : WHITE_PIECES];
    startPicker(picker, STAGE_HASH, UNPLAYABLE_MOVE, targets);
    SplitPoint s{};
    s.alpha = alpha;
    s.beta = beta;
    s.depth = c.depth;
    s.nodeType = c.node;
    s.bestValue = c.node == SplitNode::PV ? alpha : beta - 1;
    s.moveCount = 0;
    s.picker = &picker;
    s.inUse = 1;
    static Position& helper = newRecord(0, 1);
    // The killers of the helper's deeper plies are those of its last search:
    // cleared, as the node's own are.
    clearPlyStack(helper);
    copyPositionForWorker(helper, p);
    helper.split.parent = &p;
    helper.split.splitPoint = &s;
    helper.stop = 0;
    helper.nodes = 0;
    runSplitPoint(helper);
    return {s.bestValue, helper.nodes, s.moveCount};
}

class SplitLoopsAsTheNode : public SplitLoopsTest, public ::testing::WithParamInterface<SplitCase> {};

}  // namespace

TEST_P(SplitLoopsAsTheNode, SameNodesAndValue) {
    const SplitCase& c = GetParam();
    const Outcome alone = searchedByTheNode(c);
    const Outcome shared = searchedAtASplitPoint(c);
    EXPECT_EQ(shared.nodes, alone.nodes);
    EXPECT_EQ(shared.value, alone.value);
    EXPECT_GT(alone.nodes, 10u) << "a real search";
    EXPECT_GT(shared.moves, 2) << "past the first move";
}

// Depths on both sides of 20, below which the zero-window nodes prune
// (at depth 10 the margins are small enough for their prunings to act).
INSTANTIATE_TEST_SUITE_P(
    Nodes, SplitLoopsAsTheNode,
    ::testing::Values(SplitCase{QUIET_WHITE, SplitNode::ALL, 18, 40}, SplitCase{QUIET_WHITE, SplitNode::CUT, 18, 40},
                      SplitCase{QUIET_WHITE, SplitNode::PV, 16, 60}, SplitCase{MIDDLE_BLACK, SplitNode::ALL, 24, 120},
                      SplitCase{MIDDLE_BLACK, SplitNode::CUT, 22, 120}, SplitCase{MIDDLE_BLACK, SplitNode::PV, 18, 120},
                      SplitCase{PAWN_ENDING, SplitNode::ALL, 28, 120}, SplitCase{PAWN_ENDING, SplitNode::PV, 26, 80},
                      SplitCase{QUIET_WHITE, SplitNode::ALL, 10, 20}, SplitCase{QUIET_WHITE, SplitNode::CUT, 10, 20},
                      SplitCase{QUIET_WHITE, SplitNode::ALL, 10, 60}, SplitCase{QUIET_WHITE, SplitNode::CUT, 10, 60}));
