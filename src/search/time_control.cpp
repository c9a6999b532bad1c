#include "search/time_control.h"

#include <cinttypes>
#include <cstdio>

#include "platform/clock.h"
#include "platform/output.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search_state.h"
#include "search/settings.h"
#include "search/values.h"
#include "smp/pool.h"

namespace tarvesk {

TimeControl timeControl;
SearchHooks searchHooks;

int64_t searchElapsed() { return wallClockMillis() * 1000 - timeControl.searchStartTime; }

namespace {

// Iterations below this depth are never cut at their end: their results say
// too little about how hard the move is. The poll may still stop them.
constexpr int LIMIT_DEPTH_MIN = 8;

// How often the status line goes out while a search runs.
constexpr int64_t STATUS_LINE_INTERVAL = 1000000;

// The alternative scheme puts a due soft stop off once when the clock per
// move is this much above its plan.
constexpr float TIME_FACTOR_POSTPONE = 1.05f;

// A soft limit is due by the move class: a contested move may use the battle
// time, an easy one stops at the easy time, an ordinary one at the ordinary
// time; a falling score forbids all of them but the easy limit.
bool softLimitReached(const ClockReading& r) {
    return (!r.badScore && r.elapsed >= r.battleTime) || (r.easyMove && r.elapsed >= r.easyTime) ||
           (!r.battleMove && !r.badScore && r.elapsed >= r.ordinaryTime);
}

// The position is the one the check runs on: its node count is the search's
// (in a multi-threaded search the sum over the thread records).
ClockReading readClock(const Position& position, int depth) {
    const TimeControl& tc = timeControl;
    ClockReading r;
    r.depth = depth;
    r.elapsed = searchElapsed();
    r.depthLimit = tc.depthLimit;
    r.nodes = tc.nodeLimit != NODE_LIMIT_NONE ? searchNodes(position) : 0;
    r.nodeLimit = tc.nodeLimit;
    r.rootValue = rootSearch.rootValue;
    r.mateLimit = tc.mateLimit;
    r.lastInfoTime = tc.lastInfoTime;
    r.pondering = searchFlags.pondering;
    r.infinite = searchFlags.infinite;
    r.alternative = searchSettings.alternativeTimeUsage;
    r.firstIterationDone = tc.firstIterationDone;
    r.timeCheckRequest = tc.timeCheckRequest;
    r.depthIncreased = tc.depthIncreased;
    r.timeFactor = tc.timeFactor;
    r.easyMove = rootSearch.easyMove;
    r.battleMove = rootSearch.battleMove;
    r.badScore = rootSearch.badScore;
    r.absoluteTime = tc.absoluteTime;
    r.easyTime = tc.easyTime;
    r.battleTime = tc.battleTime;
    r.ordinaryTime = tc.ordinaryTime;
    return r;
}

// A multi-threaded search reads input only on its monitor thread, whose
// polls come with depth 0, and only while the search runs: once the search
// has ended the main thread reads the next command itself.
void readPendingInput(Position& position, int depth) {
    if (!searchHooks.inputAvailable || !searchHooks.readAndDispatch) return;
    const bool parallel = timeControl.parallelSearch;
    if (parallel && depth > 0) return;
    while ((!parallel || threadPool.searchRunning) && searchHooks.inputAvailable())
        searchHooks.readAndDispatch(position);
}

// A mate in the limit's number of moves or fewer for the side to move.
bool mateLimitReached(const ClockReading& r) {
    return r.mateLimit != MATE_LIMIT_NONE && r.rootValue > MATE_TEXT_BOUND && matingMoves(r.rootValue) <= r.mateLimit;
}

// The limits that are no time: the depth at the end of its iteration, the
// nodes and a mate at every check once one iteration is complete, so that
// the move played is a searched one.
bool searchLimitReached(const ClockReading& r) {
    if (r.depth > 0 && r.depth >= r.depthLimit) return true;
    if (r.depth == 0 && !r.firstIterationDone) return false;
    return (r.nodeLimit != NODE_LIMIT_NONE && r.nodes >= r.nodeLimit) || mateLimitReached(r);
}

}  // namespace

TimeVerdict timeVerdict(const ClockReading& r) {
    TimeVerdict verdict;
    if (searchLimitReached(r)) {
        verdict.endIterations = true;
        return verdict;
    }
    verdict.sendStatusLine = r.elapsed - r.lastInfoTime > STATUS_LINE_INTERVAL;
    if (r.pondering || r.infinite) return verdict;
    if (r.depth != 0 && r.depth < LIMIT_DEPTH_MIN) return verdict;
    // Until one iteration is complete a poll stops nothing: the move played
    // is always a searched one. A pending request waits too.
    if (r.depth == 0 && !r.firstIterationDone) return verdict;
    if (r.elapsed > r.absoluteTime) {
        verdict.stop = true;
        return verdict;
    }
    if (r.depth == 0 && !r.timeCheckRequest) return verdict;
    verdict.clearTimeCheckRequest = true;
    verdict.sendDebugLine = r.alternative;
    if (!softLimitReached(r)) return verdict;
    // The alternative scheme gives a move that is ahead of its plan one more
    // iteration, once per search.
    if (r.alternative && !r.depthIncreased && r.timeFactor > TIME_FACTOR_POSTPONE) {
        verdict.setDepthIncreased = true;
        return verdict;
    }
    verdict.stop = true;
    return verdict;
}

char* debugTimeLine(const ClockReading& r, char (&text)[DEBUG_TIME_LINE_SIZE]) {
    // Three pieces that make one line, as the scheme has always printed them.
    std::snprintf(text, sizeof text,
                  "DebugTimeA: NEW_PONDERHIT %d INCREASED_DEPTH %d time_factor %f "
                  "MOVES: EASY %d BATTLE %d BAD %d "
                  " TIMES: EASY %" PRId64 " BATTLE %" PRId64 " ORDINARY %" PRId64 " CLOCK %" PRId64 "\n",
                  int(r.timeCheckRequest), int(r.depthIncreased), double(r.timeFactor), int(r.easyMove),
                  int(r.battleMove), int(r.badScore), r.easyTime, r.battleTime, r.ordinaryTime, r.elapsed);
    return text;
}

void timeCheck(Position& position, int depth) {
    TimeControl& tc = timeControl;
    if (searchFlags.inputBlocked || !searchFlags.searchJumpArmed) return;
    if (depth > 0) tc.firstIterationDone = true;
    const ClockReading reading = readClock(position, depth);
    const TimeVerdict verdict = timeVerdict(reading);
    if (verdict.endIterations) {
        endSearchIterations(depth);
        return;
    }
    if (verdict.sendStatusLine) sendStatus(position, reading.elapsed);
    if (verdict.sendDebugLine) {
        char text[DEBUG_TIME_LINE_SIZE];
        send("%s", debugTimeLine(reading, text));
    }
    if (verdict.clearTimeCheckRequest) tc.timeCheckRequest = false;
    if (verdict.setDepthIncreased) tc.depthIncreased = true;
    if (verdict.stop) {
        stopSearch(depth);
        return;
    }
    readPendingInput(position, depth);
}

// In a multi-threaded search the stop from the monitor (depth 0) returns
// only when every thread has left the search; the one at the end of an
// iteration comes from the search's own thread, with the other threads idle.
void stopSearch(int depth) {
    searchFlags.stopRequested = true;
    searchFlags.pondering = false;
    searchFlags.infinite = false;
    searchFlags.inputBlocked = true;
    endSearchIterations(depth);
}

void endSearchIterations(int depth) {
    if (timeControl.parallelSearch) searchFlags.stopAllThreads = true;
    if (searchFlags.searchJumpArmed && timeControl.searchPosition) timeControl.searchPosition->stop = 1;
    if (timeControl.parallelSearch && depth == 0) stopAllThreadsAndWait();
}

// A ponderhit adds the time pondered to the hard limit, so an untimed one
// lies at or beyond TIME_UNLIMITED afterwards and is still no limit.
bool searchHasOwnLimit() {
    const TimeControl& tc = timeControl;
    return !tc.untimedSearch || tc.absoluteTime < TIME_UNLIMITED || tc.depthLimit != DEPTH_LIMIT_NONE ||
           tc.nodeLimit != NODE_LIMIT_NONE;
}

}  // namespace tarvesk
