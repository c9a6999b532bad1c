#include "search/time_control.h"

#include <cinttypes>
#include <cstdio>

namespace tarvesk {

TimeControl timeControl;
SearchMoves searchMoves;

namespace {

// Iterations below this depth are never cut by the soft limits: their
// results say too little about how hard the move is.
constexpr int SOFT_LIMIT_DEPTH_MIN = 8;

// A soft limit is reached: the battle limit unless the score is falling,
// the easy limit for an easy move, the ordinary limit when no other move
// threatens and the score holds.
bool softStopDue(const ClockReading& r) {
    return (!r.badScore && r.elapsed >= r.battleTime) || (r.easyMove && r.elapsed >= r.easyTime) ||
           (!r.battleMove && !r.badScore && r.elapsed >= r.ordinaryTime);
}

}  // namespace

TimeVerdict timeVerdict(const ClockReading& r) {
    TimeVerdict verdict;
    if (r.depth > 0 && r.depth >= r.depthLimit) {
        verdict.stop = true;
        return verdict;
    }
    verdict.sendStatusLine = r.elapsed - r.lastInfoTime > STATUS_LINE_INTERVAL;
    // Until one iteration is complete a poll stops nothing: a search stopped
    // earlier might have no move to play. A pending request waits too.
    if (r.depth == 0 && !r.firstIterationDone) return verdict;
    if (r.pondering || r.infinite) return verdict;
    // The hard limit holds at every check, the end of a short iteration
    // included: past it no further iteration is worth starting.
    if (r.elapsed > r.absoluteTime) {
        verdict.stop = true;
        return verdict;
    }
    if (r.depth > 0 && r.depth < SOFT_LIMIT_DEPTH_MIN) return verdict;
    if (r.depth == 0 && !r.timeCheckRequest) return verdict;
    verdict.clearTimeCheckRequest = true;
    verdict.sendDebugLine = r.alternative;
    if (!softStopDue(r)) return verdict;
    // The alternative scheme gives a move one more iteration when it is
    // ahead of its plan, once per search.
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

}  // namespace tarvesk
