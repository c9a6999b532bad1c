// Clock state of a running search and the decision of each time check.
//
// The go command fills the limits (from search/time_allocation.h); the
// search's make (search/search_make.h) advances the poll counter for White's
// moves and, every 4096 of them, runs the clock and input poll. The time
// check itself is split in two: timeVerdict, a pure function that says what
// is due (stop, the periodic status line, the alternative scheme's debug
// line, and the flags to change), and the check that carries it out.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"
#include "search/time_allocation.h"

namespace tarvesk {

constexpr uint64_t POLL_INTERVAL_MASK = 4095;  // the poll runs when the low 12 bits were all ones

// The deepest iteration; "depth" above it searches to it.
constexpr int DEPTH_LIMIT_MAX = 255;

// How often the status line goes out while a search runs.
constexpr int64_t STATUS_LINE_INTERVAL = 1000000;

// The soft stop of the alternative scheme is put off once when the clock
// per move is this much above plan.
constexpr float TIME_FACTOR_POSTPONE = 1.05f;

struct TimeControl {
    uint64_t pollCounter = 0;  // White moves made since the last reset (position command, search start)
    int depthLimit = DEPTH_LIMIT_MAX;  // an iteration of this depth (plies) ends the search
    // Limits in microseconds from searchStartTime. The hard limit moves on
    // "ponderhit", which may come from the monitor thread.
    std::atomic<int64_t> absoluteTime{NO_TIME_LIMIT};
    int64_t desiredTime = NO_TIME_LIMIT;
    int64_t easyTime = NO_TIME_LIMIT;
    int64_t battleTime = NO_TIME_LIMIT;
    int64_t ordinaryTime = NO_TIME_LIMIT;
    float timeFactor = 1.0f;
    int64_t increment = 0;
    int64_t searchStartTime = 0;  // wall clock in microseconds
    int64_t lastInfoTime = 0;     // elapsed time of the last status line
    std::atomic<bool> timeCheckRequest{false};  // "ponderhit" asks the next poll for the soft limits
    bool depthIncreased = false;  // the alternative scheme put its soft stop off once
    bool untimedSearch = true;    // the side to move has no clock
    // A poll never stops the search by time before one iteration is complete,
    // so that even an empty clock answers with a searched move.
    bool firstIterationDone = false;
    TimePeriod period;
    int searchesSinceNewGame = 0;
};

extern TimeControl timeControl;

// The root moves a go command names after "searchmoves", 0-terminated, with
// room for every word a command line can hold.
constexpr int SEARCH_MOVES_CAPACITY = 32768 + 1;

struct SearchMoves {
    bool given = false;  // the command had "searchmoves"
    int count = 0;
    uint32_t moves[SEARCH_MOVES_CAPACITY] = {};
};

extern SearchMoves searchMoves;

// Everything one time check looks at.
struct ClockReading {
    int depth = 0;  // the iteration just completed, in plies; 0 from a poll
    int64_t elapsed = 0;
    int depthLimit = DEPTH_LIMIT_MAX;
    int64_t lastInfoTime = 0;
    bool pondering = false;
    bool infinite = false;
    bool alternative = false;  // AlternativeTimeUsage
    bool firstIterationDone = false;
    bool timeCheckRequest = false;
    bool depthIncreased = false;
    float timeFactor = 1.0f;
    bool easyMove = false;    // the search sees one clearly best move
    bool battleMove = false;  // another root move threatens to be better
    bool badScore = false;    // the score fell in this iteration
    int64_t absoluteTime = NO_TIME_LIMIT;
    int64_t easyTime = NO_TIME_LIMIT;
    int64_t battleTime = NO_TIME_LIMIT;
    int64_t ordinaryTime = NO_TIME_LIMIT;
};

// What the time check is to do, in this order: send the status line, send
// the debug line (before clearing the request), change the flags, stop.
struct TimeVerdict {
    bool sendStatusLine = false;
    bool sendDebugLine = false;
    bool clearTimeCheckRequest = false;
    bool setDepthIncreased = false;
    bool stop = false;
};

TimeVerdict timeVerdict(const ClockReading& reading);

// Room for the alternative scheme's debug line.
constexpr int DEBUG_TIME_LINE_SIZE = 256;

// The alternative scheme's debug line, sent at every soft check: the
// request and postponement flags, the time factor, the move classes, the
// three soft limits and the elapsed time, the times as 64-bit decimals.
// Written into text; returns text.
char* debugTimeLine(const ClockReading& reading, char (&text)[DEBUG_TIME_LINE_SIZE]);

// The clock and input poll run from inside the search. It does nothing until
// the search driver runs the time checks.
inline void inSearchPoll(Position&) {}

}  // namespace tarvesk
