#include "search/search_limits.h"

#include <algorithm>

#include "search/search_state.h"
#include "search/settings.h"
#include "search/time_allocation.h"

namespace tarvesk {

namespace {

GoClocks goClocksOf(const ClockWords& clock) {
    GoClocks go;
    go.time[WHITE] = clock.whiteTime;
    go.time[BLACK] = clock.blackTime;
    go.timeGiven[WHITE] = clock.whiteTimeGiven;
    go.timeGiven[BLACK] = clock.blackTimeGiven;
    go.increment[WHITE] = clock.whiteIncrement;
    go.increment[BLACK] = clock.blackIncrement;
    go.movesToGo = clock.movesToGo;
    return go;
}

// The period step and the allocation (search/time_allocation.h). A move
// time stays the only limit even when clocks come along: it is what the
// interface asked for.
void setClockLimits(const Position& root, const ClockWords& clock, bool moveTimeGiven) {
    TimeControl& tc = timeControl;
    tc.easyTime = tc.battleTime = tc.ordinaryTime = TIME_UNLIMITED;
    tc.depthIncreased = false;
    tc.timeFactor = 1.0f;
    const Color us = Color(root.sideToMove);
    const bool newGame = searchCarry.gameJustReset;
    // The count the coming search will have: the driver sets it to 0 after a
    // new game and adds 1 for every other search, but only after this.
    const int searchesBefore = newGame ? 0 : tc.searchesSinceNewGame + 1;
    const GoClocks clocks = goClocksOf(clock);
    const TimePlan plan = planTime(clocks, us, tc.period, newGame, searchesBefore, searchSettings);
    tc.period = plan.period;
    tc.untimedSearch = plan.untimedSearch;
    tc.increment = std::clamp<int64_t>(clocks.increment[us], 0, CLOCK_CEILING);
    if (plan.untimedSearch || moveTimeGiven) return;
    tc.absoluteTime = plan.limits.absoluteTime;
    tc.desiredTime = plan.limits.desiredTime;
    tc.easyTime = plan.limits.easyTime;
    tc.battleTime = plan.limits.battleTime;
    tc.ordinaryTime = plan.limits.ordinaryTime;
    tc.timeFactor = plan.limits.timeFactor;
}

}  // namespace

void applySearchLimits(const Position& root, const SearchLimits& limits) {
    TimeControl& tc = timeControl;
    SearchFlags& flags = searchFlags;
    tc.depthLimit = limits.depth;
    tc.nodeLimit = limits.nodes;
    tc.mateLimit = limits.mate;
    tc.absoluteTime = limits.moveTime;
    tc.desiredTime = TIME_UNLIMITED;
    flags.stopRequested = false;
    flags.infinite = limits.infinite;
    flags.pondering = limits.ponder;
    tc.timeCheckRequest = false;
    tc.searchMovesGiven = limits.searchMovesGiven;
    tc.searchMoveCount = limits.searchMoveCount;
    std::copy_n(limits.searchMoves, limits.searchMoveCount, tc.searchMoves);
    tc.searchMoves[limits.searchMoveCount] = 0;
    tc.lastInfoTime = 0;
    tc.firstIterationDone = false;
    setClockLimits(root, limits.clock, limits.moveTime != TIME_UNLIMITED);
}

// Ponderhit only matters while pondering: the search then stops holding back
// its best move and counts its hard limit from now.
//
// The limit moves before pondering is cleared, so that a check running at
// the same time on another thread never sees a timed search with the old
// limit.
void ponderhit() {
    if (!searchFlags.pondering) return;
    const int64_t pondered = std::clamp<int64_t>(searchElapsed(), 0, CLOCK_CEILING);
    timeControl.absoluteTime = std::min<int64_t>(timeControl.absoluteTime, TIME_UNLIMITED) + pondered;
    searchFlags.ponderhitReceived = true;
    timeControl.timeCheckRequest = true;
    searchFlags.pondering = false;
}

}  // namespace tarvesk
