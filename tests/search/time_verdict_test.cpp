// The decision of a time check as a table of readings: the depth limit, the
// hard limit, the soft limits by move class, the iterations the limits never
// cut, ponder and infinite searches, the request after "ponderhit", the
// first iteration, and the alternative scheme's one postponement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "search/time_control.h"

namespace tarvesk {
namespace {

constexpr int64_t MS = 1000;

// A timed search 0.35 s in, after iteration 10, with the limits of a 10 s
// clock: hard 2.49 s, easy 0.06 s, battle 0.4 s, ordinary 0.3 s.
ClockReading reading() {
    ClockReading r;
    r.depth = 10;
    r.elapsed = 350 * MS;
    r.lastInfoTime = 0;
    r.firstIterationDone = true;
    r.absoluteTime = 2490 * MS;
    r.easyTime = 60 * MS;
    r.battleTime = 400 * MS;
    r.ordinaryTime = 300 * MS;
    return r;
}

struct VerdictCase {
    const char* name;
    void (*change)(ClockReading&);
    bool stop;
    bool clearRequest;
    bool endIterations = false;
};

const VerdictCase CASES[] = {
    // Past the ordinary limit with no threat: stop.
    {"ordinary limit", [](ClockReading&) {}, true, true},
    {"threat holds the ordinary limit", [](ClockReading& r) { r.battleMove = true; }, false, true},
    {"battle limit despite a threat", [](ClockReading& r) { r.battleMove = true; r.elapsed = 400 * MS; }, true, true},
    {"falling score holds every limit but easy", [](ClockReading& r) { r.badScore = true; r.elapsed = 2000 * MS; },
     false, true},
    {"easy move at its limit", [](ClockReading& r) { r.battleMove = r.badScore = r.easyMove = true; }, true, true},
    {"hard limit overrides a falling score", [](ClockReading& r) { r.badScore = true; r.elapsed = 2491 * MS; },
     true, false},
    // The ends of iterations 1 to 7 are never cut; the poll may still stop
    // them at the hard limit.
    {"soft limits spare iteration 7", [](ClockReading& r) { r.depth = 7; r.elapsed = 2000 * MS; }, false, false},
    {"hard limit spares the end of iteration 3", [](ClockReading& r) { r.depth = 3; r.elapsed = 2491 * MS; },
     false, false},
    {"iteration 8 meets the soft limits", [](ClockReading& r) { r.depth = 8; }, true, true},
    // The depth limit ends the iterations without a stop, also when pondering.
    {"depth limit", [](ClockReading& r) { r.depth = 4; r.depthLimit = 4; r.elapsed = 0; }, false, false, true},
    {"depth limit also when pondering", [](ClockReading& r) { r.depth = 1; r.depthLimit = 1; r.pondering = true; },
     false, false, true},
    // A poll applies the hard limit, the soft ones only when asked.
    {"poll below the hard limit", [](ClockReading& r) { r.depth = 0; }, false, false},
    {"poll past the hard limit", [](ClockReading& r) { r.depth = 0; r.elapsed = 2491 * MS; }, true, false},
    {"poll asked by ponderhit", [](ClockReading& r) { r.depth = 0; r.timeCheckRequest = true; }, true, true},
    {"poll before the first iteration", [](ClockReading& r) { r.depth = 0; r.firstIterationDone = false;
                                                              r.elapsed = 10000 * MS; r.timeCheckRequest = true; },
     false, false},
    // Ponder and infinite searches never stop on time.
    {"pondering", [](ClockReading& r) { r.pondering = true; r.elapsed = 10000 * MS; }, false, false},
    {"infinite", [](ClockReading& r) { r.infinite = true; r.depth = 0; r.elapsed = 10000 * MS; }, false, false},
    // A move time is a hard limit alone.
    {"move time", [](ClockReading& r) { r.easyTime = r.battleTime = r.ordinaryTime = TIME_UNLIMITED;
                                        r.absoluteTime = 1000 * MS; r.elapsed = 999 * MS; }, false, true},
};

TEST(TimeVerdict, Cases) {
    for (const VerdictCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ClockReading r = reading();
        c.change(r);
        const TimeVerdict v = timeVerdict(r);
        EXPECT_EQ(v.stop, c.stop);
        EXPECT_EQ(v.endIterations, c.endIterations);
        EXPECT_EQ(v.clearTimeCheckRequest, c.clearRequest);
        EXPECT_FALSE(v.sendDebugLine);
        EXPECT_FALSE(v.setDepthIncreased);
    }
}

TEST(TimeVerdict, StatusLineEverySecond) {
    ClockReading r = reading();
    r.pondering = true;
    r.elapsed = 1000 * MS;
    EXPECT_FALSE(timeVerdict(r).sendStatusLine);
    r.elapsed = 1001 * MS;
    EXPECT_TRUE(timeVerdict(r).sendStatusLine);
    r.lastInfoTime = 500 * MS;
    EXPECT_FALSE(timeVerdict(r).sendStatusLine);
}

// The alternative scheme: the debug line with every soft check; a due soft
// stop is put off once when the clock is more than 5 % ahead of plan.
TEST(TimeVerdict, AlternativePutsTheSoftStopOffOnce) {
    ClockReading r = reading();
    r.alternative = true;
    r.timeFactor = 1.2f;
    TimeVerdict v = timeVerdict(r);
    EXPECT_TRUE(v.sendDebugLine);
    EXPECT_TRUE(v.setDepthIncreased);
    EXPECT_FALSE(v.stop);
    r.depthIncreased = true;
    v = timeVerdict(r);
    EXPECT_TRUE(v.stop);
    EXPECT_FALSE(v.setDepthIncreased);
    // Not ahead of plan: no postponement.
    r.depthIncreased = false;
    r.timeFactor = 1.05f;
    EXPECT_TRUE(timeVerdict(r).stop);
    // A poll without a request sends nothing.
    r.depth = 0;
    EXPECT_FALSE(timeVerdict(r).sendDebugLine);
    // The hard limit is never put off.
    r.timeFactor = 2.0f;
    r.elapsed = 2491 * MS;
    v = timeVerdict(r);
    EXPECT_TRUE(v.stop);
    EXPECT_FALSE(v.sendDebugLine);
}

// The debug line byte for byte, with times beyond 32 bits.
TEST(TimeVerdict, DebugLine) {
    ClockReading r = reading();
    r.timeCheckRequest = true;
    r.timeFactor = 1.25f;
    r.easyMove = true;
    r.easyTime = 5000000000;
    r.battleTime = 20000000000;
    r.ordinaryTime = 15000000000;
    r.elapsed = 4294967296;
    char text[DEBUG_TIME_LINE_SIZE];
    EXPECT_STREQ(debugTimeLine(r, text),
                 "DebugTimeA: NEW_PONDERHIT 1 INCREASED_DEPTH 0 time_factor 1.250000 MOVES: EASY 1 BATTLE 0 BAD 0 "
                 " TIMES: EASY 5000000000 BATTLE 20000000000 ORDINARY 15000000000 CLOCK 4294967296\n");
    // The longest values still fit.
    r.easyTime = r.battleTime = r.ordinaryTime = r.elapsed = INT64_MIN;
    r.timeFactor = 3.0e38f;
    debugTimeLine(r, text);
    EXPECT_EQ(text[std::strlen(text) - 1], '\n');
}

}  // namespace
}  // namespace tarvesk
