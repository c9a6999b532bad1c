#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "core/move.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search_state.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "search/pv_hash.h"
#include "search/tt.h"
#include "search/values.h"
#include "smp/split.h"
#include "search/search_test_helpers.h"
#include "support/test_data.h"

using namespace tarvesk;

namespace {

// A root set up as the driver leaves it before its iterations, with the
// reports held back by the output delay.
class RootSearchTest : public ::testing::Test {
protected:
    Position& setUp(const char* fen) {
        static Position& p = tarvesk::testing::newRecord(3, 0);
        tarvesk::testing::setUpFen(p, fen);
        evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
        clearHash();
        clearPvHash();
        buildRootMoves(p, 0, false);
        p.stop = 0;
        timeControl.searchStartTime = wallClockMillis() * 1000;
        timeControl.untimedSearch = false;
        searchSettings.outputDelay = 60000;
        RootSearch& rs = rootSearch;
        rs.rootBestMove = 0;
        rs.rootValue = rs.rootDepth = 0;
        rs.previousIterationValue = -VALUE_INFINITE;
        rs.easyMove = true;
        rs.battleMove = rs.badScore = false;
        return p;
    }
    void TearDown() override {
        searchSettings.outputDelay = SEARCH_DEFAULTS.outputDelay;
        searchSettings.multiPv = SEARCH_DEFAULTS.multiPv;
        searchSettings.multiCentiPawnPv = SEARCH_DEFAULTS.multiCentiPawnPv;
    }
    static std::string text(uint32_t move) {
        char buffer[MOVE_TEXT_SIZE];
        return moveToText(move, buffer);
    }
};

// The queen capture comes first in the list but loses the queen; a quiet
// move that beats it is a battle, takes the lead and the list is reordered.
TEST_F(RootSearchTest, LateMoveBeatingTheFirstIsABattle) {
    Position& p = setUp("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    ASSERT_EQ(text(rootSearch.moves[0].move), "d1d5");
    const int value = searchRoot<WHITE>(p, -VALUE_INFINITE, VALUE_INFINITE, 4);
    const RootSearch& rs = rootSearch;
    EXPECT_TRUE(rs.battleMove);
    EXPECT_FALSE(rs.easyMove);
    EXPECT_NE(text(rs.rootBestMove), "d1d5");
    EXPECT_EQ(rs.rootValue, value);
    EXPECT_EQ(rs.rootDepth, 4);
    EXPECT_EQ(rs.moves[0].move, rs.rootBestMove);
    for (int i = 1; i < rs.moveCount; ++i) EXPECT_LE(rs.moves[i].value, value) << text(rs.moves[i].move);
    EXPECT_EQ(pvHashMove(p.current->key), rs.rootBestMove);
    EXPECT_EQ(p.current, p.plyStates + 1);  // every move taken back
}

// A best value far below the last iteration's marks the score as bad.
TEST_F(RootSearchTest, FallingScoreIsBad) {
    Position& p = setUp("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    rootSearch.previousIterationValue = 2000;
    searchRoot<WHITE>(p, -VALUE_INFINITE, VALUE_INFINITE, 4);
    EXPECT_TRUE(rootSearch.badScore);
    EXPECT_FALSE(rootSearch.easyMove);
}

// A stop found after a root move returns 0 and leaves the result of the
// moves completed before.
TEST_F(RootSearchTest, StopReturnsZeroAfterTheMoveInProgress) {
    Position& p = setUp("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    p.stop = 1;
    EXPECT_EQ(searchRoot<WHITE>(p, -VALUE_INFINITE, VALUE_INFINITE, 6), 0);
    EXPECT_EQ(rootSearch.rootBestMove, 0u);
    EXPECT_EQ(p.current, p.plyStates + 1);
    p.stop = 0;
}

// Three lines, best first, their moves at the head of the root list.
TEST_F(RootSearchTest, MultiPvKeepsTheBestLinesInOrder) {
    Position& p = setUp("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    searchSettings.multiPv = 3;
    const int value = searchRootAnalysis<WHITE>(p, -VALUE_INFINITE, VALUE_INFINITE, 4);
    const PvLine* lines = searchReport.pvLines;
    ASSERT_NE(lines[2].move, 0u);
    EXPECT_EQ(value, lines[0].value);
    EXPECT_GE(lines[0].value, lines[1].value);
    EXPECT_GE(lines[1].value, lines[2].value);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rootSearch.moves[i].move, moveId(lines[i].move)) << i;
    EXPECT_EQ(rootSearch.rootBestMove, lines[0].move);
}

// With a window of 50 only lines within 50 of the best are kept.
TEST_F(RootSearchTest, MultiPvWindow) {
    Position& p = setUp("rnb1kbnr/pppppppp/8/8/3q4/4P3/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
    searchSettings.multiPv = 3;
    searchSettings.multiCentiPawnPv = 50;
    searchRootAnalysis<WHITE>(p, -VALUE_INFINITE, VALUE_INFINITE, 4);
    const PvLine* lines = searchReport.pvLines;
    EXPECT_EQ(text(lines[0].move), "e3d4");
    for (int i = 1; lines[i].move; ++i) EXPECT_GE(lines[i].value, lines[0].value - 50) << i;
}

// ---- The root split point.

struct RootSplitCase {
    const char* fen;
    int depth;
    bool analysis;
    int beta;  // the window's upper bound
};

// What an iteration found: its value, nodes, best move, and each move's
// value and nodes by move.
struct RootOutcome {
    int value;
    uint64_t nodes;
    uint32_t bestMove;
    std::map<uint32_t, std::pair<int, uint64_t>> moves;
};

class RootSplitAsTheRoot : public RootSearchTest, public ::testing::WithParamInterface<RootSplitCase> {
protected:
    Position& fresh(const RootSplitCase& c) {
        Position& p = setUp(c.fen);
        clearSearchTables();
        startNewSearch();
        tarvesk::testing::freshOrderingTables();
        timeControl.untimedSearch = c.analysis;
        p.nodes = 0;
        // The moves as an iteration leaves them, without their ordering bits.
        RootSearch& rs = rootSearch;
        for (int i = 0; i < rs.moveCount; ++i) rs.moves[i].move = moveId(rs.moves[i].move);
        return p;
    }
    static int iterate(Position& p, const RootSplitCase& c) {
        return p.sideToMove == WHITE ? iterateFor<WHITE>(p, c) : iterateFor<BLACK>(p, c);
    }
    template <Color Us>
    static int iterateFor(Position& p, const RootSplitCase& c) {
        return c.analysis ? searchRootAnalysis<Us>(p, -VALUE_INFINITE, c.beta, c.depth)
                          : searchRoot<Us>(p, -VALUE_INFINITE, c.beta, c.depth);
    }
    static void noteMoves(RootOutcome& outcome, int from) {
        const RootSearch& rs = rootSearch;
        for (int i = from; i < rs.moveCount; ++i)
            outcome.moves[rs.moves[i].move] = {rs.moves[i].value, rs.moves[i].nodes};
    }

    RootOutcome searchedByTheRoot(const RootSplitCase& c) {
        Position& p = fresh(c);
        RootOutcome outcome{iterate(p, c), p.nodes, rootSearch.rootBestMove, {}};
        noteMoves(outcome, 0);
        return outcome;
    }

    // The first move searched by the root alone (an iteration over a list
    // cut to it), then the others by one participant of a root split point
    // on a copy of the root, which starts with the root's killers as the
    // root's own loop would go on with them.
    RootOutcome searchedAtARootSplitPoint(const RootSplitCase& c) {
        Position& p = fresh(c);
        RootSearch& rs = rootSearch;
        const int moveCount = rs.moveCount;
        rs.moveCount = 1;
        const int first = iterate(p, c);
        RootOutcome outcome{first, p.nodes, 0, {}};
        noteMoves(outcome, 0);
        rs.moveCount = moveCount;
        if (first >= c.beta) return outcome;
        SplitPoint s{};
        s.alpha = s.bestValue = first;
        s.beta = c.beta;
        s.depth = c.depth;
        s.nodeType = c.analysis ? SplitNode::ANALYSIS_ROOT : SplitNode::ROOT;
        s.moveCount = 1;
        s.inUse = 1;
        static Position& helper = tarvesk::testing::newRecord(3, 1);
        copyPositionForWorker(helper, p);
        for (int i = 2; i < PLY_STACK_SIZE; ++i) {
            helper.plyStates[i].killer1 = p.plyStates[i].killer1;
            helper.plyStates[i].killer2 = p.plyStates[i].killer2;
        }
        helper.split.parent = &p;
        helper.split.splitPoint = &s;
        helper.stop = 0;
        helper.nodes = 0;
        runSplitPoint(helper);
        outcome.value = std::max(first, s.bestValue);
        outcome.nodes += helper.nodes;
        outcome.bestMove = rs.rootBestMove;
        noteMoves(outcome, 1);
        return outcome;
    }
};

// With one participant a root split point searches every later root move
// as the root's own loop does: the same nodes, value, best move and move
// values (a rule applied differently changes the counts).
TEST_P(RootSplitAsTheRoot, SameNodesAndResult) {
    const RootSplitCase& c = GetParam();
    const RootOutcome alone = searchedByTheRoot(c);
    const RootOutcome shared = searchedAtARootSplitPoint(c);
    EXPECT_EQ(shared.value, alone.value);
    EXPECT_EQ(shared.nodes, alone.nodes);
    EXPECT_EQ(text(shared.bestMove), text(alone.bestMove));
    EXPECT_EQ(shared.moves, alone.moves);
    EXPECT_GT(alone.moves.size(), 2u);
}

// Depths on both sides of the root's late-move depth; a move after the
// first that beats the first or fails high; the game and the analysis root.
INSTANTIATE_TEST_SUITE_P(
    Roots, RootSplitAsTheRoot,
    ::testing::Values(RootSplitCase{"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", 8, false, VALUE_INFINITE},
                      RootSplitCase{"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", 8, false, 100},
                      RootSplitCase{"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", 10, true, VALUE_INFINITE},
                      RootSplitCase{"r2q1rk1/pp1b1pbp/2n3p1/2N1P3/2B3n1/5N2/PP3PPP/R1BQ1RK1 b - - 0 13", 10, false,
                                    VALUE_INFINITE},
                      RootSplitCase{"r2q1rk1/pp1b1pbp/2n3p1/2N1P3/2B3n1/5N2/PP3PPP/R1BQ1RK1 b - - 0 13", 12, true,
                                    VALUE_INFINITE},
                      RootSplitCase{"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 12, false,
                                    VALUE_INFINITE}));

}  // namespace
