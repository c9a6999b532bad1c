// Time allocation: how long to think about one move under a clock.
//
// Everything here is a pure function of what the go command said (the
// clocks, the increments, "movestogo"), the state of the time-control period,
// the time options and the number of searches made since the new game. The
// go command feeds the result into the clock state of the search
// (search/time_control.h); the tests feed it tables of cases.
//
// Two schemes exist, chosen by AlternativeTimeUsage. Both give one hard
// limit, `absoluteTime`, which the search never passes, and three soft
// limits that the iteration ends test according to the class of the root
// situation: an easy move, a contested move (battle) and an ordinary move.
// The alternative scheme also compares the clock with what it was at the
// start of the time-control period (`timeFactor`).
//
// All times are microseconds in 64 bits, so a clock of hours plans like a
// clock of minutes scaled, and no product wraps: clock values are read as at
// most CLOCK_CEILING, and products that would not fit 64 bits are worked in
// extended precision.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "search/settings.h"

namespace tarvesk {

// "No limit": the value every limit has until the allocation sets it.
inline constexpr int64_t NO_TIME_LIMIT = 0x7FFFFFFFFFFFFFF;

// Clock values beyond this (about 31 years) are read as this, so that the
// allocation's sums and products stay inside 64 bits.
inline constexpr int64_t CLOCK_CEILING = 1'000'000'000'000'000;

// "movestogo" beyond this is read as this; no clock has that many moves.
inline constexpr int MOVES_TO_GO_CEILING = 10000;

// The smallest hard limit: even an empty clock lets the first iteration run.
inline constexpr int64_t MIN_HARD_LIMIT = 1000;

// What a go command says about the clocks, in microseconds, indexed by
// colour (WHITE = 1, BLACK = 0).
struct GoClocks {
    int64_t time[2] = {0, 0};
    bool timeGiven[2] = {false, false};  // "wtime" / "btime" appeared
    int64_t increment[2] = {0, 0};
    int movesToGo = 0;  // 0 when the command has none (sudden death or increment)
};

// The time-control period: the clocks as they were when it began. A period
// begins with a new game and whenever "movestogo" rises above its last value
// (the next control has been reached).
struct TimePeriod {
    int64_t budget[2] = {0, 0};  // per colour: max(clock × 95 / 100, clock − 0.5 s)
    int periodMovesToGo = 0;     // "movestogo" when the period began
    int lastMovesToGo = 0;       // "movestogo" of the last alternative allocation
};

// The limits of one search, counted from its start.
struct TimeLimits {
    int64_t absoluteTime = NO_TIME_LIMIT;  // hard limit
    int64_t desiredTime = NO_TIME_LIMIT;   // the time planned for this move
    int64_t easyTime = NO_TIME_LIMIT;      // soft limit when the move is easy
    int64_t battleTime = NO_TIME_LIMIT;    // soft limit unless the score falls
    int64_t ordinaryTime = NO_TIME_LIMIT;  // soft limit when no other move threatens
    float timeFactor = 1.0f;               // clock per move now against at the period's start
};

// Everything a go command's clocks decide.
struct TimePlan {
    bool untimedSearch = true;  // the side to move has no clock: the limits stay open
    TimeLimits limits;
    TimePeriod period;  // the period state after this command
};

// The period state after a go command: a new period (budgets from both
// clocks, its "movestogo") after a new game or when "movestogo" rose above
// the last value; otherwise the same state.
TimePeriod nextPeriod(const TimePeriod& period, const GoClocks& clocks, bool gameJustReset);

// The standard scheme. timeLeft is the clock of the side to move less
// BufferTime (never negative); searchesBefore counts the searches already
// made since the new game (0 for the first move of a game), for
// TimeBookExitMoves.
TimeLimits standardAllocation(int64_t timeLeft, int64_t increment, int movesToGo, int searchesBefore,
                              const SearchSettings& settings);

// The alternative scheme. budget and periodMovesToGo describe the period
// (budget of the side to move).
TimeLimits alternativeAllocation(int64_t budget, int64_t timeLeft, int64_t increment, int movesToGo,
                                 int periodMovesToGo, const SearchSettings& settings);

// The whole plan of a go command: the period step, then, when the side to
// move has a clock, BufferTime and the scheme the settings choose.
TimePlan planTime(const GoClocks& clocks, Color sideToMove, const TimePeriod& period, bool gameJustReset,
                  int searchesBefore, const SearchSettings& settings);

}  // namespace tarvesk
