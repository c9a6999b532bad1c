#include "search/time_allocation.h"

#include <algorithm>

namespace tarvesk {

namespace {

constexpr int64_t MILLISECOND = 1000;
constexpr int64_t HALF_SECOND = 500000;
constexpr int64_t SECOND = 1000000;

int64_t clampClock(int64_t time) { return std::clamp<int64_t>(time, 0, CLOCK_CEILING); }
int clampMoves(int moves) { return std::clamp(moves, 0, MOVES_TO_GO_CEILING); }

// a × b / c, truncated toward zero, for c > 0: exact whenever the product
// fits 64 bits, otherwise worked in extended precision (only clocks of many
// hours get there, where the last microsecond does not matter).
int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product)) return product / c;
    const long double quotient = static_cast<long double>(a) * b / c;
    if (quotient >= static_cast<long double>(CLOCK_CEILING)) return CLOCK_CEILING;
    if (quotient <= -static_cast<long double>(CLOCK_CEILING)) return -CLOCK_CEILING;
    return static_cast<int64_t>(quotient);
}

// A time worked in single precision, truncated; never negative, never
// beyond the ceiling (a product with a huge factor may be infinite).
int64_t truncatedTime(float time) {
    if (!(time > 0)) return 0;
    if (time >= static_cast<float>(CLOCK_CEILING)) return CLOCK_CEILING;
    return static_cast<int64_t>(time);
}

// The soft limits of the standard scheme, from the desired time.
void setStandardSoftLimits(TimeLimits& limits, const SearchSettings& settings) {
    const int easyFactor = settings.ponder ? settings.timeEasyFactorPonder : settings.timeEasyFactor;
    limits.easyTime = mulDiv(limits.desiredTime, easyFactor, 100);
    limits.battleTime = mulDiv(limits.desiredTime, settings.timeBattleFactor, 100);
    limits.ordinaryTime = mulDiv(limits.desiredTime, settings.timeOrdinaryFactor, 100);
}

// How the clock per move compares with the period's start: above 1 the
// engine has more time per move than it planned, below 1 less. A period that
// began without "movestogo" or with an empty clock gives no measure: 1.
float periodTimeFactor(int periodMovesToGo, int64_t time, int movesToGo, int64_t budget) {
    if (periodMovesToGo <= 0 || budget <= 0) return 1.0f;
    return (static_cast<float>(periodMovesToGo) * static_cast<float>(time)) /
           (static_cast<float>(movesToGo) * static_cast<float>(budget));
}

// The alternative scheme with a number of moves to the next control.
void alternativeWithMovesToGo(TimeLimits& limits, int64_t& desired, int64_t& absolute, int64_t budget,
                              int64_t time, int64_t increment, int movesToGo, int periodMovesToGo) {
    const float factor = periodTimeFactor(periodMovesToGo, time, movesToGo, budget);
    limits.timeFactor = factor;
    if (factor < 1.0f)
        desired = time / movesToGo + increment;
    else
        desired = std::min(truncatedTime(static_cast<float>(time) * factor * factor / static_cast<float>(movesToGo)) +
                               increment,
                           time);
    if (factor < 1.2f && movesToGo > 2)
        absolute = std::min(truncatedTime(static_cast<float>(time) * factor * static_cast<float>(movesToGo + 2) /
                                          static_cast<float>(movesToGo + 3)),
                            6 * desired);
    else
        absolute = mulDiv(time, movesToGo + 1, movesToGo + 2);
    absolute = std::max(absolute, 10 * MILLISECOND);
}

// The alternative scheme for the rest of the game (sudden death, maybe with
// an increment).
void alternativeSuddenDeath(int64_t& desired, int64_t& absolute, int64_t budget, int64_t time, int64_t increment,
                            bool ponder) {
    const int64_t share = time / 20;
    if (share > increment) {
        // share > increment >= 0, so both divisors are positive.
        desired = increment + mulDiv(time, share, (ponder ? 44 : 50) * share - 20 * increment);
        absolute = mulDiv(time, share, 5 * share - 3 * increment);
    } else {
        absolute = time / 2;
        desired = increment + time / (ponder ? 24 : 30);
    }
    // Far below the period's clock the hard limit shrinks. An empty budget
    // says nothing.
    if (budget > 0) {
        const float ratio = static_cast<float>(time + 20 * increment) / static_cast<float>(budget);
        const float threeRatios = 3 * ratio;
        if (6 * ratio < 1)
            absolute /= 2;
        else if (threeRatios < 1)
            absolute = truncatedTime(static_cast<float>(absolute) * threeRatios);
    }
    if (time < HALF_SECOND) {
        absolute = 10 * MILLISECOND;
        desired = 5 * MILLISECOND;
    } else if (time < SECOND && increment < HALF_SECOND) {
        absolute = time * 5 / 100;
        desired = time * 5 / 400;
    }
    if (time >= SECOND && time < 2 * SECOND && increment < HALF_SECOND) absolute = time / 10;
}

}  // namespace

TimePeriod nextPeriod(const TimePeriod& period, const GoClocks& clocks, bool gameJustReset) {
    const int movesToGo = clampMoves(clocks.movesToGo);
    if (!gameJustReset && movesToGo <= period.lastMovesToGo) return period;
    TimePeriod next = period;
    // A new game forgets the last game's controls.
    if (gameJustReset) next.lastMovesToGo = 0;
    next.periodMovesToGo = movesToGo;
    for (int color = 0; color < 2; ++color) {
        const int64_t time = clampClock(clocks.time[color]);
        next.budget[color] = std::max(time * 95 / 100, time - HALF_SECOND);
    }
    return next;
}

TimeLimits standardAllocation(int64_t timeLeft, int64_t increment, int movesToGo, int searchesBefore,
                              const SearchSettings& settings) {
    const int64_t time = clampClock(timeLeft);
    const int64_t bonus = clampClock(increment);
    const int moves = clampMoves(movesToGo);
    int64_t desired;
    int64_t absolute;
    if (moves != 0) {
        const int64_t k = std::min(moves, 25);
        desired = time / k + bonus;
        absolute = mulDiv(time, k, 4 * k - 3) - std::min(time / 10, SECOND);
        if (k == 1) absolute -= std::min(absolute / 10, SECOND);
        absolute = std::max(absolute, MIN_HARD_LIMIT);
    } else {
        absolute = std::max(mulDiv(time, settings.timeAbsolutePercent, 100) - 10 * MILLISECOND, MIN_HARD_LIMIT);
        desired = mulDiv(time, settings.timeDesiredMillis, 1000) + bonus;
    }
    // The first moves out of the opening book get more time, falling off
    // linearly over TimeBookExitMoves searches.
    const int searches = std::max(searchesBefore, 0);
    if (searches < settings.timeBookExitMoves)
        desired += mulDiv(desired, settings.timeBookExitMoves - searches, settings.timeBookExitMoves);
    TimeLimits limits;
    limits.absoluteTime = std::min(absolute, std::max(time, MIN_HARD_LIMIT));
    limits.desiredTime = std::max(std::min(desired, limits.absoluteTime), MILLISECOND);
    setStandardSoftLimits(limits, settings);
    return limits;
}

TimeLimits alternativeAllocation(int64_t budget, int64_t timeLeft, int64_t increment, int movesToGo,
                                 int periodMovesToGo, const SearchSettings& settings) {
    const int64_t clock = clampClock(timeLeft);
    const int64_t bonus = clampClock(increment);
    const int moves = clampMoves(movesToGo);
    const int64_t time = std::max(clock * 9 / 10, clock - HALF_SECOND);
    TimeLimits limits;
    int64_t desired;
    int64_t absolute;
    if (moves != 0)
        alternativeWithMovesToGo(limits, desired, absolute, clampClock(budget), time, bonus, moves, periodMovesToGo);
    else
        alternativeSuddenDeath(desired, absolute, clampClock(budget), time, bonus, settings.ponder);
    desired = std::max(desired, 5 * MILLISECOND);
    // Never plan past the clock itself: with a few milliseconds left the
    // fixed floors above would otherwise lose on time.
    limits.absoluteTime = std::min(absolute, std::max(clock, MIN_HARD_LIMIT));
    limits.desiredTime = desired;
    limits.battleTime = desired;
    limits.easyTime = desired >> 2;
    limits.ordinaryTime = 3 * (desired >> 2);
    return limits;
}

TimePlan planTime(const GoClocks& clocks, Color sideToMove, const TimePeriod& period, bool gameJustReset,
                  int searchesBefore, const SearchSettings& settings) {
    TimePlan plan;
    plan.period = nextPeriod(period, clocks, gameJustReset);
    if (!clocks.timeGiven[sideToMove]) return plan;
    const int64_t buffer = int64_t(std::max(settings.bufferTime, 0)) * MILLISECOND;
    const int64_t timeLeft = std::max(clampClock(clocks.time[sideToMove]) - buffer, int64_t(0));
    const int64_t increment = clocks.increment[sideToMove];
    const int movesToGo = clampMoves(clocks.movesToGo);
    if (settings.alternativeTimeUsage) {
        plan.limits = alternativeAllocation(plan.period.budget[sideToMove], timeLeft, increment, movesToGo,
                                            plan.period.periodMovesToGo, settings);
        if (movesToGo != 0) plan.period.lastMovesToGo = movesToGo;
    } else {
        plan.limits = standardAllocation(timeLeft, increment, movesToGo, searchesBefore, settings);
    }
    plan.untimedSearch = false;
    return plan;
}

}  // namespace tarvesk
