#include <gtest/gtest.h>

#include <string>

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

}  // namespace
