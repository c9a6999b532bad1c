#include <gtest/gtest.h>

#include "core/move.h"
#include "search/search_state.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "support/test_data.h"
#include "search/search_limits.h"
#include "uci/go_command.h"

using namespace tarvesk;

namespace {

Position& startPosition() {
    static Position& p = tarvesk::testing::newRecord(0, 5);
    tarvesk::testing::setUpFen(p, START_POSITION_FEN);
    return p;
}

// The limits the line gives, set as the search sets them when it starts.
const SearchLimits& startLimits(const char* line) {
    static SearchLimits limits;
    parseGoCommand(startPosition(), line, limits);
    applySearchLimits(startPosition(), limits);
    return limits;
}

TEST(GoCommand, LimitsOfTheWords) {
    struct Case {
        const char* line;
        int depthLimit;
        int64_t absoluteTime;
        bool infinite, pondering, untimed;
        uint64_t nodeLimit = NODE_LIMIT_NONE;
        int mateLimit = MATE_LIMIT_NONE;
    };
    const Case cases[] = {
        {"go", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true},
        {"go depth 7", 7, TIME_UNLIMITED, false, false, true},
        {"go depth 0", 1, TIME_UNLIMITED, false, false, true},
        {"go depth", 1, TIME_UNLIMITED, false, false, true},
        {"go movetime 300", DEPTH_LIMIT_NONE, 300000, false, false, true},
        {"go movetime 0", DEPTH_LIMIT_NONE, 1000, false, false, true},
        {"go movetime 999999999999", DEPTH_LIMIT_NONE, int64_t(999999999999) * 1000, false, false, true},
        // Longer move times are held to the clock ceiling (about 31 years).
        {"go movetime 99999999999999999999999", DEPTH_LIMIT_NONE, CLOCK_CEILING, false, false, true},
        {"go depth 99999999999999999999999", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true},
        {"go infinite", DEPTH_LIMIT_NONE, TIME_UNLIMITED, true, false, true},
        {"go\tinfinite  depth 3", 3, TIME_UNLIMITED, true, false, true},
        {"go ponder", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, true, true},
        // A clock only for the side not to move leaves the search untimed.
        {"go btime 5000 binc 100", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true},
        // 5 s for 20 moves: 5 s x 20 / 77 - 0.5 s.
        {"go wtime 5000 btime 5000 winc 100 binc 100 movestogo 20", DEPTH_LIMIT_NONE, 798701, false, false, false},
        // "nodes" and "mate" are limits of their own beside the others; a
        // mate in no moves cannot be found, so it is no limit.
        {"go nodes 20000", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true, 20000},
        {"go nodes 0", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true, 1},
        {"go nodes 99999999999999999999999", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true,
         uint64_t(INT64_MAX / 1000)},
        {"go mate 3", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true, NODE_LIMIT_NONE, 3},
        {"go mate 0", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true},
        {"go mate -2", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true},
        {"go mate 5000", DEPTH_LIMIT_NONE, TIME_UNLIMITED, false, false, true, NODE_LIMIT_NONE, 1024},
        {"go infinite depth 6 mate 2 nodes 500", 6, TIME_UNLIMITED, true, false, true, 500, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        startLimits(c.line);
        EXPECT_EQ(timeControl.depthLimit, c.depthLimit);
        EXPECT_EQ(timeControl.absoluteTime, c.absoluteTime);
        EXPECT_EQ(searchFlags.infinite, c.infinite);
        EXPECT_EQ(searchFlags.pondering, c.pondering);
        EXPECT_EQ(timeControl.untimedSearch, c.untimed);
        EXPECT_EQ(timeControl.nodeLimit, c.nodeLimit);
        EXPECT_EQ(timeControl.mateLimit, c.mateLimit);
        EXPECT_FALSE(timeControl.searchMovesGiven);
    }
}

TEST(GoCommand, ClockWordsAreStoredInMicroseconds) {
    const ClockWords& clock = startLimits("go wtime 60000 btime 50000 winc 1000 binc 2000 movestogo 12").clock;
    EXPECT_EQ(clock.whiteTime, 60000000);
    EXPECT_EQ(clock.blackTime, 50000000);
    EXPECT_EQ(clock.whiteIncrement, 1000000);
    EXPECT_EQ(clock.blackIncrement, 2000000);
    EXPECT_EQ(clock.movesToGo, 12);
    EXPECT_TRUE(clock.whiteTimeGiven && clock.blackTimeGiven);
    EXPECT_EQ(timeControl.increment, 1000000);  // White is to move
}

// After "searchmoves" every word that is not a keyword is a move, turned
// into a move word without a check against the position's moves.
TEST(GoCommand, SearchMovesAreMoveWords) {
    const SearchLimits& limits = startLimits("go searchmoves e2e4 e1g1 a7a8q infinite xx g1f3 depth 4");
    EXPECT_TRUE(limits.searchMovesGiven && limits.infinite);
    EXPECT_EQ(limits.depth, 4);
    EXPECT_TRUE(timeControl.searchMovesGiven);
    EXPECT_TRUE(searchFlags.infinite);
    EXPECT_EQ(timeControl.depthLimit, 4);
    const uint32_t expected[] = {moveWord(E2, E4), moveWord(E1, G1, KIND_CASTLING),
                                 moveWord(A7, A8, KIND_PROMOTE_QUEEN), moveWord(G1, F3), 0};
    ASSERT_EQ(limits.searchMoveCount, 4);
    ASSERT_EQ(timeControl.searchMoveCount, 4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(limits.searchMoves[i], expected[i]) << i;
        EXPECT_EQ(timeControl.searchMoves[i], expected[i]) << i;
    }
}

// The line is read to its end whatever its length: a line of the longest
// length holds at most 32767 words, and they all fit.
TEST(GoCommand, LongestSearchMovesLineFits) {
    std::string line = "go searchmoves";
    while (line.size() + 5 <= 65534) line += " a2a3";
    const SearchLimits& limits = startLimits(line.c_str());
    EXPECT_EQ(limits.searchMoveCount, int((line.size() - 14) / 5));
    EXPECT_EQ(limits.searchMoves[limits.searchMoveCount], 0u);
    EXPECT_EQ(timeControl.searchMoveCount, int((line.size() - 14) / 5));
    EXPECT_EQ(timeControl.searchMoves[timeControl.searchMoveCount], 0u);
}

// Parsing fills the value alone: the search's state changes only when a
// search starts with it.
TEST(GoCommand, ParsingLeavesTheSearchStateAlone) {
    startLimits("go depth 3 movetime 500");
    static SearchLimits limits;
    parseGoCommand(startPosition(), "go depth 7 nodes 500 mate 2 infinite searchmoves e2e4", limits);
    EXPECT_EQ(limits.depth, 7);
    EXPECT_EQ(limits.nodes, 500u);
    EXPECT_EQ(limits.mate, 2);
    EXPECT_EQ(limits.moveTime, TIME_UNLIMITED);
    EXPECT_TRUE(limits.infinite);
    EXPECT_EQ(limits.searchMoveCount, 1);
    EXPECT_EQ(timeControl.depthLimit, 3);
    EXPECT_EQ(timeControl.nodeLimit, NODE_LIMIT_NONE);
    EXPECT_EQ(timeControl.mateLimit, MATE_LIMIT_NONE);
    EXPECT_EQ(timeControl.absoluteTime, 500000);
    EXPECT_FALSE(searchFlags.infinite);
    EXPECT_FALSE(timeControl.searchMovesGiven);
    applySearchLimits(startPosition(), limits);
    EXPECT_EQ(timeControl.depthLimit, 7);
    EXPECT_EQ(timeControl.nodeLimit, 500u);
    EXPECT_EQ(timeControl.mateLimit, 2);
    EXPECT_EQ(timeControl.absoluteTime, TIME_UNLIMITED);
    EXPECT_TRUE(searchFlags.infinite);
    EXPECT_TRUE(timeControl.searchMovesGiven);
    startLimits("go");
}

// With BufferTime 100 a move time of 1000 is still the only limit.
TEST(GoCommand, BufferTimeLeavesTheMoveTimeUntouched) {
    searchSettings.bufferTime = 100;
    startLimits("go movetime 1000");
    EXPECT_EQ(timeControl.absoluteTime, 1000000);
    searchSettings.bufferTime = SEARCH_DEFAULTS.bufferTime;
}

}  // namespace
