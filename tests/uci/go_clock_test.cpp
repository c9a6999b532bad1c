// The go command's clocks: long and odd clock values, the limits the
// allocation leaves for the search, and ponderhit's shift of the hard limit.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/fen.h"
#include "platform/clock.h"
#include "search/search_state.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "support/test_data.h"
#include "search/search_limits.h"
#include "uci/go_command.h"

namespace tarvesk {
namespace {

constexpr int64_t MS = 1000;

Position& startPosition() {
    static Position& p = testing::newRecord(0, 6);
    testing::setUpFen(p, START_POSITION_FEN);
    return p;
}

// The limits the line gives, set as the search sets them when it starts.
const SearchLimits& startLimits(Position& root, const char* line) {
    static SearchLimits limits;
    parseGoCommand(root, line, limits);
    applySearchLimits(root, limits);
    return limits;
}

struct ClockCase {
    const char* line;
    int64_t whiteTime;
    int movesToGo;
};

const ClockCase CLOCK_CASES[] = {
    // 90 minutes and 10 hours are beyond 32 bits of microseconds.
    {"go wtime 5400000", 5400000 * MS, 0},
    {"go wtime 36000000", 36000000 * MS, 0},
    {"go wtime 99999999999999999999999999", INT64_MAX / 1000 * 1000, 0},
    {"go wtime -5000", -5000 * MS, 0},
    {"go wtime 12abc", 12 * MS, 0},
    {"go wtime", 0, 0},
    {"go movestogo 99999999999", 0, MOVES_TO_GO_CEILING},
    {"go movestogo -4", 0, 0},
};

TEST(GoClock, ValuesSaturateInsteadOfWrapping) {
    for (const ClockCase& c : CLOCK_CASES) {
        SCOPED_TRACE(c.line);
        const ClockWords& clock = startLimits(startPosition(), c.line).clock;
        EXPECT_EQ(clock.whiteTime, c.whiteTime);
        EXPECT_EQ(clock.movesToGo, c.movesToGo);
        EXPECT_GE(timeControl.absoluteTime, 1000);
    }
}

// The limits left in the clock state, White to move, default options.
TEST(GoClock, LeavesTheAllocationForTheSearch) {
    Position& root = startPosition();
    searchSettings = SEARCH_DEFAULTS;
    startLimits(root, "go wtime 10000 btime 10000");
    EXPECT_FALSE(timeControl.untimedSearch);
    EXPECT_EQ(timeControl.absoluteTime, 2490 * MS);
    EXPECT_EQ(timeControl.desiredTime, 400 * MS);
    EXPECT_EQ(timeControl.easyTime, 60 * MS);
    EXPECT_EQ(timeControl.battleTime, 400 * MS);
    EXPECT_EQ(timeControl.ordinaryTime, 300 * MS);

    startLimits(root, "go wtime 60000 movestogo 1");
    EXPECT_EQ(timeControl.absoluteTime, 58000 * MS);
    EXPECT_EQ(timeControl.desiredTime, 58000 * MS);

    // A move time is the only limit, clocks or not.
    startLimits(root, "go movetime 1000 wtime 10000 btime 10000");
    EXPECT_FALSE(timeControl.untimedSearch);
    EXPECT_EQ(timeControl.absoluteTime, 1000 * MS);
    EXPECT_EQ(timeControl.ordinaryTime, TIME_UNLIMITED);

    // An empty or negative clock moves at once.
    for (const char* line : {"go wtime 0 btime 0", "go wtime -100 btime 5000 winc 2000"}) {
        SCOPED_TRACE(line);
        startLimits(root, line);
        EXPECT_FALSE(timeControl.untimedSearch);
        EXPECT_EQ(timeControl.absoluteTime, 1 * MS);
    }

    // The alternative scheme with a 60 s clock at a new game: t' / 5, t' / 50.
    searchSettings.alternativeTimeUsage = true;
    searchCarry.gameJustReset = true;
    startLimits(root, "go wtime 60000 btime 60000");
    EXPECT_EQ(timeControl.period.budget[WHITE], 59500 * MS);
    EXPECT_EQ(timeControl.absoluteTime, 11900 * MS);
    EXPECT_EQ(timeControl.desiredTime, 1190 * MS);
    searchSettings = SEARCH_DEFAULTS;
}

// "ponderhit" moves the hard limit by the time pondered; the soft limits stay.
TEST(GoClock, PonderhitShiftsTheHardLimit) {
    Position& root = startPosition();
    searchSettings = SEARCH_DEFAULTS;
    startLimits(root, "go ponder wtime 10000 btime 10000");
    EXPECT_TRUE(searchFlags.pondering);
    timeControl.searchStartTime = (wallClockMillis() - 5000) * 1000;  // pondering began 5 s ago
    ponderhit();
    EXPECT_FALSE(searchFlags.pondering);
    EXPECT_TRUE(searchFlags.ponderhitReceived);
    EXPECT_TRUE(timeControl.timeCheckRequest);
    EXPECT_GE(timeControl.absoluteTime, (2490 + 5000) * MS);
    EXPECT_LT(timeControl.absoluteTime, (2490 + 5000 + 60000) * MS);  // a guard, not a timing
    EXPECT_EQ(timeControl.battleTime, 400 * MS);
    // A second ponderhit, or one without pondering, changes nothing.
    const int64_t limit = timeControl.absoluteTime;
    ponderhit();
    EXPECT_EQ(timeControl.absoluteTime, limit);
    searchFlags.ponderhitReceived = false;
    timeControl.timeCheckRequest = false;
}

// A ponder search without a clock stays without a limit of its own after the
// ponderhit, so that the end of input still stops it; one with a clock keeps
// its limit.
TEST(GoClock, PonderhitLeavesAnUntimedSearchWithoutALimit) {
    struct Case {
        const char* go;
        bool hasOwnLimit;
    };
    Position& root = startPosition();
    searchSettings = SEARCH_DEFAULTS;
    for (const Case c : {Case{"go ponder", false}, Case{"go ponder wtime 10000 btime 10000", true}}) {
        startLimits(root, c.go);
        EXPECT_EQ(searchHasOwnLimit(), c.hasOwnLimit) << c.go;
        timeControl.searchStartTime = (wallClockMillis() - 5000) * 1000;  // pondering began 5 s ago
        ponderhit();
        EXPECT_EQ(searchHasOwnLimit(), c.hasOwnLimit) << c.go << ", after the ponderhit";
        searchFlags.ponderhitReceived = false;
        timeControl.timeCheckRequest = false;
    }
}

}  // namespace
}  // namespace tarvesk
