#include "search/time_control.h"

#include "platform/clock.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search.h"

namespace tarvesk {

TimeControl timeControl;
SearchHooks searchHooks;

int64_t searchElapsed() { return wallClockMillis() * 1000 - timeControl.searchStartTime; }

namespace {

// A soft limit is due by the move class: a contested move may use the battle
// time, an easy one stops at the easy time, an ordinary one at the ordinary
// time; a falling score forbids all of them but the hard limit.
bool softLimitReached(int64_t elapsed) {
    const TimeControl& tc = timeControl;
    const RootSearch& root = rootSearch;
    return (!root.badScore && elapsed >= tc.battleTime) || (root.easyMove && elapsed >= tc.easyTime) ||
           (!root.battleMove && !root.badScore && elapsed >= tc.ordinaryTime);
}

// True when a limit ended the search.
bool limitReached(int depth, int64_t elapsed) {
    TimeControl& tc = timeControl;
    if (searchFlags.pondering || searchFlags.infinite) return false;
    // The first seven iterations are never cut at their end, only by the poll.
    if (depth != 0 && depth < 8) return false;
    if (elapsed > tc.absoluteTime) return true;
    if (depth == 0 && !tc.timeCheckRequest) return false;
    tc.timeCheckRequest = false;
    return softLimitReached(elapsed);
}

void readPendingInput(Position& position) {
    if (timeControl.parallelSearch) return;  // the monitor thread reads input then
    if (!searchHooks.inputAvailable || !searchHooks.readAndDispatch) return;
    while (searchHooks.inputAvailable()) searchHooks.readAndDispatch(position);
}

}  // namespace

void timeCheck(Position& position, int depth) {
    TimeControl& tc = timeControl;
    if (searchFlags.inputBlocked || !searchFlags.searchJumpArmed) return;
    // The alternative time checks come with the alternative allocation.
    const int64_t elapsed = searchElapsed();
    if (depth > 0 && depth == tc.depthLimit) {
        endSearchIterations();
        return;
    }
    if (elapsed - tc.lastInfoTime > 1000000) sendStatus(position, elapsed);
    if (limitReached(depth, elapsed)) {
        stopSearch(depth);
        return;
    }
    readPendingInput(position);
}

void stopSearch(int) {
    searchFlags.stopRequested = true;
    searchFlags.pondering = false;
    searchFlags.infinite = false;
    searchFlags.inputBlocked = true;
    endSearchIterations();
}

void endSearchIterations() {
    if (searchFlags.searchJumpArmed && timeControl.searchPosition) timeControl.searchPosition->stop = 1;
}

}  // namespace tarvesk
