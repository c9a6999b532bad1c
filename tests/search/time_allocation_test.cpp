// The time allocation as tables of cases worked by hand from the formulas:
// both schemes, every branch, huge and empty clocks, and the period state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "search/time_allocation.h"

namespace tarvesk {
namespace {

constexpr int64_t MS = 1000;
constexpr int64_t S = 1000000;
constexpr int64_t MINUTE = 60 * S;
constexpr int64_t HOUR = 60 * MINUTE;
constexpr int64_t INT64_HIGH = std::numeric_limits<int64_t>::max();
constexpr int64_t INT64_LOW = std::numeric_limits<int64_t>::min();

struct Expected {
    int64_t absolute, desired, easy, battle, ordinary;
};

void expectLimits(const TimeLimits& limits, const Expected& e) {
    EXPECT_EQ(limits.absoluteTime, e.absolute);
    EXPECT_EQ(limits.desiredTime, e.desired);
    EXPECT_EQ(limits.easyTime, e.easy);
    EXPECT_EQ(limits.battleTime, e.battle);
    EXPECT_EQ(limits.ordinaryTime, e.ordinary);
}

SearchSettings withPonder(bool ponder) {
    SearchSettings settings = SEARCH_DEFAULTS;
    settings.ponder = ponder;
    return settings;
}

struct StandardCase {
    const char* name;
    int64_t time, increment;
    int movesToGo, searchesBefore, bookExitMoves;
    bool ponder;
    Expected expected;
};

// Default factors: absolute 25 %, desired 40 per mille, easy 15 % (33 %
// pondering), battle 100 %, ordinary 75 %.
const StandardCase STANDARD_CASES[] = {
    // 10 s: absolute 10 s × 25 % − 10 ms; desired 10 s × 40 / 1000.
    {"sudden death 10 s", 10 * S, 0, 0, 5, 0, false, {2490000, 400000, 60000, 400000, 300000}},
    {"sudden death 10 s pondering", 10 * S, 0, 0, 5, 0, true, {2490000, 400000, 132000, 400000, 300000}},
    // The increment adds to the desired time only.
    {"increment 0.1 s", 10 * S, 100 * MS, 0, 5, 0, false, {2490000, 500000, 75000, 500000, 375000}},
    // k = 1: 60 s − min(6 s, 1 s) = 59 s, less min(5.9 s, 1 s) = 58 s; desired
    // 60 s is cut to it.
    {"movestogo 1", 60 * S, 0, 1, 5, 0, false, {58000000, 58000000, 8700000, 58000000, 43500000}},
    // k = 2: 10 s × 2 / 5 − 1 s = 3 s; desired 5 s cut to 3 s.
    {"movestogo 2", 10 * S, 0, 2, 5, 0, false, {3000000, 3000000, 450000, 3000000, 2250000}},
    // k = min(40, 25): 300 s × 25 / 97 − 1 s; desired 300 s / 25 = 12 s.
    {"movestogo 40", 300 * S, 0, 40, 5, 0, false, {76319587, 12000000, 1800000, 12000000, 9000000}},
    {"movestogo 40 increment", 300 * S, 2 * S, 40, 5, 0, false, {76319587, 14000000, 2100000, 14000000, 10500000}},
    // TimeBookExitMoves 10: the first search out of the book doubles the
    // desired time, the fifth adds 6/10, the eleventh nothing.
    {"book exit first search", 10 * S, 0, 0, 0, 10, false, {2490000, 800000, 120000, 800000, 600000}},
    {"book exit fifth search", 10 * S, 0, 0, 4, 10, false, {2490000, 640000, 96000, 640000, 480000}},
    {"book exit over", 10 * S, 0, 0, 10, 10, false, {2490000, 400000, 60000, 400000, 300000}},
    // The doubled desired time is still cut to the hard limit.
    {"book exit cut to hard limit", 1 * S, 0, 1, 0, 10, false, {810000, 810000, 121500, 810000, 607500}},
    // 2 hours: 1.8e9 µs − 10 ms, beyond 32 bits.
    {"two hours", 2 * HOUR, 0, 0, 5, 0, false, {1799990000, 288000000, 43200000, 288000000, 216000000}},
    // 40 moves in 2 hours: 7.2e9 × 25 / 97 − 1 s.
    {"two hours movestogo 40", 2 * HOUR, 0, 40, 5, 0, false,
     {1854670103, 288000000, 43200000, 288000000, 216000000}},
    // An empty clock moves at once: both limits are 1 ms.
    {"empty clock", 0, 0, 0, 5, 0, false, {1000, 1000, 150, 1000, 750}},
    {"empty clock with increment", 0, 2 * S, 0, 5, 0, false, {1000, 1000, 150, 1000, 750}},
};

TEST(StandardAllocation, HandWorkedCases) {
    for (const StandardCase& c : STANDARD_CASES) {
        SCOPED_TRACE(c.name);
        SearchSettings settings = withPonder(c.ponder);
        settings.timeBookExitMoves = c.bookExitMoves;
        expectLimits(standardAllocation(c.time, c.increment, c.movesToGo, c.searchesBefore, settings), c.expected);
    }
}

TEST(StandardAllocation, FactorOptionsScaleTheirLimits) {
    SearchSettings settings = SEARCH_DEFAULTS;
    settings.timeAbsolutePercent = 50;  // 5 s − 10 ms
    settings.timeDesiredMillis = 100;   // 1 s
    settings.timeEasyFactor = 10;
    settings.timeBattleFactor = 200;
    settings.timeOrdinaryFactor = 50;
    expectLimits(standardAllocation(10 * S, 0, 0, 5, settings), {4990000, 1000000, 100000, 2000000, 500000});
}

struct AlternativeCase {
    const char* name;
    int64_t budget, time, increment;
    int movesToGo, periodMovesToGo;
    bool ponder;
    Expected expected;
    float timeFactor;
};

// t' = max(t × 9 / 10, t − 0.5 s). The soft limits follow the desired time:
// battle = desired, easy = desired / 4, ordinary = 3 × (desired / 4).
const AlternativeCase ALTERNATIVE_CASES[] = {
    // t' = 59.5 s, q = t' / 20 > 0: desired t' × q / 50q = t' / 50,
    // absolute t' × q / 5q = t' / 5; the clock equals the budget (r = 1).
    {"sudden death", 59500 * MS, 60 * S, 0, 0, 0, false, {11900000, 1190000, 297500, 1190000, 892500}, 1.0f},
    // Pondering divides by 44: 59.5 s / 44 = 1352272.
    {"sudden death pondering", 59500 * MS, 60 * S, 0, 0, 0, true, {11900000, 1352272, 338068, 1352272, 1014204}, 1.0f},
    // i = 1 s < q = 2.975 s: desired 1 s + t' × q / (50q − 20 s),
    // absolute t' × q / (5q − 3 s); r = 79.5 / 59.5 > 1.
    {"increment below a twentieth", 59500 * MS, 60 * S, 1 * S, 0, 0, false,
     {14906315, 2374854, 593713, 2374854, 1781139}, 1.0f},
    // i = 0.5 s >= q = 0.475 s: absolute t' / 2, desired i + t' / 30.
    {"increment above a twentieth", 9500 * MS, 10 * S, 500 * MS, 0, 0, false,
     {4750000, 816666, 204166, 816666, 612498}, 1.0f},
    // r = 4.5 / 60 = 0.075, 6r < 1: the hard limit t' / 5 is halved.
    {"far below the budget", 60 * S, 5 * S, 0, 0, 0, false, {450000, 90000, 22500, 90000, 67500}, 1.0f},
    // t' = 16 s, r = 16 / 64 = 0.25: 6r >= 1 > 3r, absolute 3.2 s × 0.75.
    {"below the budget", 64 * S, 16500 * MS, 0, 0, 0, false, {2400000, 320000, 80000, 320000, 240000}, 1.0f},
    // t' < 0.5 s: 10 ms and 5 ms.
    {"under half a second", 59500 * MS, 400 * MS, 0, 0, 0, false, {10000, 5000, 1250, 5000, 3750}, 1.0f},
    // 0.5 s <= t' = 0.72 s < 1 s: 5 % and 5 / 400 of t'.
    {"under a second", 59500 * MS, 800 * MS, 0, 0, 0, false, {36000, 9000, 2250, 9000, 6750}, 1.0f},
    // 1 s <= t' = 1.35 s < 2 s: the hard limit is t' / 10.
    {"under two seconds", 1450 * MS, 1500 * MS, 0, 0, 0, false, {135000, 27000, 6750, 27000, 20250}, 1.0f},
    // f = 40 × 24.5 / (20 × 59.5) < 1: desired t' / 20; the hard limit is the
    // smaller of t' × f × 22 / 23 and 6 × desired.
    {"movestogo behind plan", 59500 * MS, 25 * S, 0, 20, 40, false, {7350000, 1225000, 306250, 1225000, 918750},
     40.0f * 24.5f / (20.0f * 59.5f)},
    // f = 40 × 36 / (20 × 64) = 1.125: desired t' × f² / 20 = 2278125, hard
    // limit 6 × desired.
    {"movestogo ahead of plan", 64 * S, 36500 * MS, 0, 20, 40, false, {13668750, 2278125, 569531, 2278125, 1708593},
     1.125f},
    // f = 40 × 40 / (20 × 64) = 1.25 >= 1.2: hard limit t' × 21 / 22.
    {"movestogo well ahead", 64 * S, 40500 * MS, 0, 20, 40, false, {38181818, 3125000, 781250, 3125000, 2343750},
     1.25f},
    // m = 2 is not above 2: hard limit t' × 3 / 4; desired t' / 2.
    {"movestogo 2", 59500 * MS, 2500 * MS, 0, 2, 40, false, {1687500, 1125000, 281250, 1125000, 843750},
     40.0f * 2.25f / (2.0f * 59.5f)},
    // m = 1 with f far above 1: desired is the whole t', hard limit t' × 2 / 3.
    {"movestogo 1 increment", 59500 * MS, 10 * S, 1 * S, 1, 40, false, {6333333, 9500000, 2375000, 9500000, 7125000},
     40.0f * 9.5f / (1.0f * 59.5f)},
    // A period begun without movestogo gives no measure: f = 1, desired t'/m.
    {"period without movestogo", 59500 * MS, 25 * S, 0, 20, 0, false, {7350000, 1225000, 306250, 1225000, 918750},
     1.0f},
    // 2 hours at a new game: t' = budget = 7199.5 s; t' / 50 and t' / 5.
    {"two hours", 7199500 * MS, 2 * HOUR, 0, 0, 0, false, {1439900000, 143990000, 35997500, 143990000, 107992500},
     1.0f},
    // An empty clock moves at once; desired keeps its 5 ms floor.
    {"empty clock", 59500 * MS, 0, 0, 0, 0, false, {1000, 5000, 1250, 5000, 3750}, 1.0f},
    {"empty clock movestogo", 59500 * MS, 0, 0, 10, 40, false, {1000, 5000, 1250, 5000, 3750}, 0.0f},
    // An empty budget: f = 1 and no shrinking by the ratio.
    {"empty budget", 0, 60 * S, 0, 0, 0, false, {11900000, 1190000, 297500, 1190000, 892500}, 1.0f},
};

TEST(AlternativeAllocation, HandWorkedCases) {
    for (const AlternativeCase& c : ALTERNATIVE_CASES) {
        SCOPED_TRACE(c.name);
        const TimeLimits limits = alternativeAllocation(c.budget, c.time, c.increment, c.movesToGo,
                                                        c.periodMovesToGo, withPonder(c.ponder));
        expectLimits(limits, c.expected);
        EXPECT_FLOAT_EQ(limits.timeFactor, c.timeFactor);
    }
}

// The whole go command's clocks: which clock is read, BufferTime, which
// scheme runs, and an untimed search when the side to move has no clock.
TEST(PlanTime, ReadsTheClockOfTheSideToMoveLessTheBuffer) {
    GoClocks clocks;
    clocks.time[WHITE] = 10 * S;
    clocks.time[BLACK] = 20 * S;
    clocks.timeGiven[WHITE] = clocks.timeGiven[BLACK] = true;
    clocks.increment[BLACK] = 100 * MS;
    SearchSettings settings = SEARCH_DEFAULTS;

    TimePlan white = planTime(clocks, WHITE, {}, false, 5, settings);
    EXPECT_FALSE(white.untimedSearch);
    expectLimits(white.limits, {2490000, 400000, 60000, 400000, 300000});

    // 20 s × 25 % − 10 ms; 20 s × 40 / 1000 + 0.1 s.
    TimePlan black = planTime(clocks, BLACK, {}, false, 5, settings);
    expectLimits(black.limits, {4990000, 900000, 135000, 900000, 675000});

    // BufferTime 1000: 9 s left; 9 s × 25 % − 10 ms, 9 s × 40 / 1000.
    settings.bufferTime = 1000;
    expectLimits(planTime(clocks, WHITE, {}, false, 5, settings).limits, {2240000, 360000, 54000, 360000, 270000});
    // A buffer larger than the clock leaves an empty clock.
    settings.bufferTime = 10000;
    expectLimits(planTime(clocks, WHITE, {}, false, 5, settings).limits, {1000, 1000, 150, 1000, 750});
}

TEST(PlanTime, SideToMoveWithoutClockIsUntimed) {
    GoClocks clocks;
    clocks.time[BLACK] = 20 * S;
    clocks.timeGiven[BLACK] = true;
    const TimePlan plan = planTime(clocks, WHITE, {}, false, 5, SEARCH_DEFAULTS);
    EXPECT_TRUE(plan.untimedSearch);
    EXPECT_EQ(plan.limits.absoluteTime, NO_TIME_LIMIT);
    EXPECT_EQ(plan.limits.easyTime, NO_TIME_LIMIT);
    EXPECT_EQ(plan.limits.battleTime, NO_TIME_LIMIT);
    EXPECT_EQ(plan.limits.ordinaryTime, NO_TIME_LIMIT);
}

TEST(PlanTime, AlternativeSchemeUsesThePeriodBudget) {
    SearchSettings settings = SEARCH_DEFAULTS;
    settings.alternativeTimeUsage = true;
    GoClocks clocks;
    clocks.time[WHITE] = clocks.time[BLACK] = 60 * S;
    clocks.timeGiven[WHITE] = clocks.timeGiven[BLACK] = true;
    // A new game: the budget is max(57 s, 59.5 s), so the plan is the
    // "sudden death" case above.
    TimePlan first = planTime(clocks, WHITE, {}, true, 0, settings);
    EXPECT_EQ(first.period.budget[WHITE], 59500 * MS);
    expectLimits(first.limits, {11900000, 1190000, 297500, 1190000, 892500});
    // Later in the game with 5 s left the same budget halves the hard limit.
    clocks.time[WHITE] = 5 * S;
    TimePlan later = planTime(clocks, WHITE, first.period, false, 30, settings);
    EXPECT_EQ(later.period.budget[WHITE], 59500 * MS);
    // t' = 4.5 s: 0.9 s, r = 4.5 / 59.5 < 1/6, halved.
    expectLimits(later.limits, {450000, 90000, 22500, 90000, 67500});
}

// A clock three times as long plans three times as long, in both schemes,
// well past 32 bits (30 min, 90 min, 10 hours).
TEST(PlanTime, LongClocksScale) {
    for (bool alternative : {false, true}) {
        for (int movesToGo : {0, 40}) {
            SCOPED_TRACE(testing::Message() << "alternative " << alternative << " movestogo " << movesToGo);
            SearchSettings settings = SEARCH_DEFAULTS;
            settings.alternativeTimeUsage = alternative;
            auto plan = [&](int64_t clock) {
                GoClocks clocks;
                clocks.time[WHITE] = clocks.time[BLACK] = clock;
                clocks.timeGiven[WHITE] = clocks.timeGiven[BLACK] = true;
                clocks.movesToGo = movesToGo;
                return planTime(clocks, WHITE, {}, true, 0, settings).limits;
            };
            const TimeLimits short30 = plan(30 * MINUTE);
            const TimeLimits long90 = plan(90 * MINUTE);
            const TimeLimits long600 = plan(10 * HOUR);
            EXPECT_NEAR(double(long90.absoluteTime) / double(short30.absoluteTime), 3.0, 0.01);
            EXPECT_NEAR(double(long90.desiredTime) / double(short30.desiredTime), 3.0, 0.01);
            EXPECT_NEAR(double(long600.absoluteTime) / double(short30.absoluteTime), 20.0, 0.1);
            EXPECT_NEAR(double(long600.desiredTime) / double(short30.desiredTime), 20.0, 0.1);
            EXPECT_LT(long600.absoluteTime, 10 * HOUR);
        }
    }
}

// Whatever the numbers, every limit is a sane time: the hard limit is
// positive and within the clock (at least 1 ms), the soft ones not negative.
TEST(PlanTime, ExtremeInputsGiveSaneLimits) {
    const int64_t clocks[] = {INT64_LOW, -1, 0, 1, 999, 1 * S, 2147483647, 2147483648, 90 * MINUTE, 10 * HOUR,
                              INT64_HIGH / 1000, INT64_HIGH};
    const int64_t increments[] = {INT64_LOW, 0, 1 * S, INT64_HIGH};
    const int moves[] = {std::numeric_limits<int>::min(), 0, 1, 2, 3, 40, std::numeric_limits<int>::max()};
    for (bool alternative : {false, true}) {
        for (bool ponder : {false, true}) {
            SearchSettings settings = withPonder(ponder);
            settings.alternativeTimeUsage = alternative;
            settings.timeBookExitMoves = 20;
            for (int64_t clock : clocks) {
                for (int64_t increment : increments) {
                    for (int movesToGo : moves) {
                        SCOPED_TRACE(testing::Message() << alternative << ponder << " clock " << clock << " inc "
                                                        << increment << " mtg " << movesToGo);
                        GoClocks go;
                        go.time[WHITE] = clock;
                        go.time[BLACK] = INT64_HIGH;
                        go.timeGiven[WHITE] = true;
                        go.increment[WHITE] = increment;
                        go.movesToGo = movesToGo;
                        const TimePlan plan = planTime(go, WHITE, {}, true, 0, settings);
                        const int64_t left = std::clamp<int64_t>(clock, 0, CLOCK_CEILING);
                        EXPECT_GE(plan.limits.absoluteTime, 1000);
                        EXPECT_LE(plan.limits.absoluteTime, std::max<int64_t>(left, 1000));
                        EXPECT_GT(plan.limits.desiredTime, 0);
                        EXPECT_GE(plan.limits.easyTime, 0);
                        EXPECT_GE(plan.limits.battleTime, 0);
                        EXPECT_GE(plan.limits.ordinaryTime, 0);
                        EXPECT_GE(plan.period.budget[WHITE], 0);
                        EXPECT_GE(plan.period.budget[BLACK], 0);
                        if (clock <= 0) {
                            EXPECT_EQ(plan.limits.absoluteTime, 1000);
                        }
                    }
                }
            }
        }
    }
}

struct PeriodCase {
    const char* name;
    TimePeriod before;
    int64_t whiteTime, blackTime;
    int movesToGo;
    bool gameJustReset;
    TimePeriod after;
};

const PeriodCase PERIOD_CASES[] = {
    // A new game: max(time × 95 / 100, time − 0.5 s) from each clock.
    {"new game", {}, 60 * S, 30 * S, 40, true, {{29500 * MS, 59500 * MS}, 40, 0}},
    // Below 10 s the 95 % is the larger one.
    {"new game short clock", {}, 5 * S, 5 * S, 0, true, {{4750 * MS, 4750 * MS}, 0, 0}},
    // A new game forgets the last game's controls.
    {"new game after a game", {{1, 2}, 40, 12}, 60 * S, 60 * S, 40, true, {{59500 * MS, 59500 * MS}, 40, 0}},
    // movestogo falls during the period: nothing changes.
    {"same period", {{29500 * MS, 59500 * MS}, 40, 39}, 55 * S, 25 * S, 38, false,
     {{29500 * MS, 59500 * MS}, 40, 39}},
    {"same period without movestogo", {{29500 * MS, 59500 * MS}, 0, 0}, 55 * S, 25 * S, 0, false,
     {{29500 * MS, 59500 * MS}, 0, 0}},
    // movestogo rises above its last value: the next control began.
    {"next control", {{29500 * MS, 59500 * MS}, 40, 1}, 70 * S, 80 * S, 20, false, {{79500 * MS, 69500 * MS}, 20, 1}},
    // 10 hours stays in 64 bits: 36000 s − 0.5 s.
    {"ten hours", {}, 10 * HOUR, 10 * HOUR, 0, true, {{35999500 * MS, 35999500 * MS}, 0, 0}},
    // Missing or negative clocks give empty budgets.
    {"negative clocks", {}, -5 * S, 0, 0, true, {{0, 0}, 0, 0}},
};

TEST(NextPeriod, Transitions) {
    for (const PeriodCase& c : PERIOD_CASES) {
        SCOPED_TRACE(c.name);
        GoClocks clocks;
        clocks.time[WHITE] = c.whiteTime;
        clocks.time[BLACK] = c.blackTime;
        clocks.movesToGo = c.movesToGo;
        const TimePeriod after = nextPeriod(c.before, clocks, c.gameJustReset);
        EXPECT_EQ(after.budget[WHITE], c.after.budget[WHITE]);
        EXPECT_EQ(after.budget[BLACK], c.after.budget[BLACK]);
        EXPECT_EQ(after.periodMovesToGo, c.after.periodMovesToGo);
        EXPECT_EQ(after.lastMovesToGo, c.after.lastMovesToGo);
    }
}

// A game of two controls of 40 moves under the alternative scheme: the
// allocation records movestogo, the period holds until the control is
// reached, then a new one begins from the clocks of that moment.
TEST(PlanTime, PeriodsFollowTheControls) {
    SearchSettings settings = SEARCH_DEFAULTS;
    settings.alternativeTimeUsage = true;
    GoClocks clocks;
    clocks.timeGiven[WHITE] = clocks.timeGiven[BLACK] = true;
    clocks.time[WHITE] = clocks.time[BLACK] = 60 * S;
    clocks.movesToGo = 40;
    TimePlan plan = planTime(clocks, WHITE, {}, true, 0, settings);
    EXPECT_EQ(plan.period.periodMovesToGo, 40);
    EXPECT_EQ(plan.period.lastMovesToGo, 40);
    EXPECT_FLOAT_EQ(plan.limits.timeFactor, 1.0f);
    for (int moves = 39; moves >= 1; --moves) {
        clocks.movesToGo = moves;
        clocks.time[WHITE] -= 1 * S;
        plan = planTime(clocks, WHITE, plan.period, false, 40 - moves, settings);
        EXPECT_EQ(plan.period.budget[WHITE], 59500 * MS);
        EXPECT_EQ(plan.period.lastMovesToGo, moves);
    }
    clocks.movesToGo = 40;
    clocks.time[WHITE] = 80 * S;
    plan = planTime(clocks, WHITE, plan.period, false, 40, settings);
    EXPECT_EQ(plan.period.budget[WHITE], 79500 * MS);
    EXPECT_EQ(plan.period.periodMovesToGo, 40);
}

}  // namespace
}  // namespace tarvesk
