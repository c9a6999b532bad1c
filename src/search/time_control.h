// The limits and clock state of a search, the checks that end it, and the
// poll that runs inside a single-threaded search.
//
// All times are microseconds: the millisecond wall clock times 1000, counted
// from the start of the search. Starting a search sets the limits from the
// go command's value (search/search_limits.h); the driver (search/driver.h) runs timeCheck after every completed
// iteration, and the search's make (search/search_make.h) runs the poll every
// 4096 White moves. The search reads the command input through the hooks the
// front end fills at start-up, so that it never includes the front end.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "platform/memory.h"
#include "search/time_allocation.h"

namespace tarvesk {

constexpr uint64_t POLL_INTERVAL_MASK = 4095;  // the poll runs when the low 12 bits were all ones

// "No limit" for the hard and soft limits.
constexpr int64_t TIME_UNLIMITED = NO_TIME_LIMIT;
constexpr int DEPTH_LIMIT_NONE = 255;
constexpr uint64_t NODE_LIMIT_NONE = 0;
constexpr int MATE_LIMIT_NONE = 0;

// A command line of 65534 characters holds at most 32767 words, so this many
// search moves always fit, with the terminating 0.
constexpr int SEARCH_MOVES_MAX = 32768;

// In a multi-threaded search the monitor thread runs the time checks and
// "ponderhit" while the main thread runs the checks at the end of each
// iteration: the fields both of them write or that one writes while the
// other reads are Relaxed (platform/memory.h).
struct TimeControl {
    uint64_t pollCounter = 0;  // White moves made since the last reset (position command, search start)

    // Limits of the search, set from the go command's limits when it starts
    // (applySearchLimits, search/search_limits.h).
    // An iteration of this depth (plies) ends the search; the driver lowers
    // it for a single root move while the monitor thread may read it.
    Relaxed<int> depthLimit{DEPTH_LIMIT_NONE};
    uint64_t nodeLimit = NODE_LIMIT_NONE;  // "nodes": the search ends once it has made this many moves
    int mateLimit = MATE_LIMIT_NONE;       // "mate": the search ends once it has a mate in this many moves
    Relaxed<int64_t> absoluteTime{TIME_UNLIMITED};  // hard limit; "ponderhit" moves it
    int64_t desiredTime = TIME_UNLIMITED;   // the planned time for this move
    int64_t easyTime = TIME_UNLIMITED;      // soft limits of the three move classes
    int64_t battleTime = TIME_UNLIMITED;
    int64_t ordinaryTime = TIME_UNLIMITED;
    int64_t increment = 0;                  // of the side to move
    bool untimedSearch = true;  // the side to move has no clock: analysis, fixed depth or move time
    Relaxed<bool> timeCheckRequest{false};  // ponderhit asks the poll to apply the soft limits
    Relaxed<bool> depthIncreased{false};    // the alternative checks put the soft stop off once
    float timeFactor = 1.0f;

    // The time-control period, for the alternative allocation, in 64 bits.
    TimePeriod period;
    int32_t searchesSinceNewGame = 0;
    // A poll stops nothing by time before one iteration is complete, so that
    // even an empty clock answers with a searched move.
    Relaxed<bool> firstIterationDone{false};

    // Clock state of the running search.
    int64_t searchStartTime = 0;  // wall clock x 1000 at the start
    int64_t searchStartCpu = 0;   // processor milliseconds at the start
    Relaxed<int64_t> lastInfoTime{0};  // elapsed time of the last status line

    // The record the running search stops through: its stop flag unwinds the
    // search cooperatively (every routine takes its move back and returns).
    Position* searchPosition = nullptr;
    // The running search is a multi-threaded one ("VirezidMode"): its node
    // counts are summed over the thread records, its monitor thread polls
    // the clock and the input instead of the search's make, and a stop waits
    // for every thread to leave the search. Set at the start of every search
    // and cleared at its end, while no other thread searches.
    bool parallelSearch = false;

    // The moves of "searchmoves", 0-terminated.
    bool searchMovesGiven = false;
    int32_t searchMoveCount = 0;
    uint32_t searchMoves[SEARCH_MOVES_MAX + 1];
};

extern TimeControl timeControl;

// How the search reads commands while it runs: the front end fills these at
// start-up. Without them (tools, tests) the search reads no input.
struct SearchHooks {
    void (*readAndDispatch)(Position& position) = nullptr;  // reads and acts on one line, may block
    bool (*inputAvailable)() = nullptr;                     // a line can be read without blocking
};

extern SearchHooks searchHooks;

// Everything one time check looks at.
struct ClockReading {
    int depth = 0;  // the iteration just completed, in plies; 0 from a poll
    int64_t elapsed = 0;
    int depthLimit = DEPTH_LIMIT_NONE;
    uint64_t nodes = 0;  // of the whole search, every thread's
    uint64_t nodeLimit = NODE_LIMIT_NONE;
    int rootValue = 0;  // the best value found so far
    int mateLimit = MATE_LIMIT_NONE;
    int64_t lastInfoTime = 0;
    bool pondering = false;
    bool infinite = false;
    bool alternative = false;  // AlternativeTimeUsage
    Relaxed<bool> firstIterationDone{false};
    bool timeCheckRequest = false;
    bool depthIncreased = false;
    float timeFactor = 1.0f;
    bool easyMove = false;    // the search sees one clearly best move
    bool battleMove = false;  // another root move threatens to be better
    bool badScore = false;    // the score fell in this iteration
    int64_t absoluteTime = TIME_UNLIMITED;
    int64_t easyTime = TIME_UNLIMITED;
    int64_t battleTime = TIME_UNLIMITED;
    int64_t ordinaryTime = TIME_UNLIMITED;
};

// What a time check is to do, in this order: send the status line, send the
// debug line (before clearing the request), change the flags, then end the
// iterations (the depth, node or mate limit, which is not a stop: an
// infinite or ponder search still holds its best move back) or stop (a time
// limit).
struct TimeVerdict {
    bool sendStatusLine = false;
    bool sendDebugLine = false;
    bool clearTimeCheckRequest = false;
    bool setDepthIncreased = false;
    bool endIterations = false;
    bool stop = false;
};

// The decision of one time check, standard or alternative variant, as a
// pure function of the reading.
TimeVerdict timeVerdict(const ClockReading& reading);

// Room for the alternative scheme's debug line.
constexpr int DEBUG_TIME_LINE_SIZE = 256;

// The alternative scheme's debug line, sent at every soft check: the
// request and postponement flags, the time factor, the move classes, the
// three soft limits and the elapsed time, the times as 64-bit decimals.
// Written into text; returns text.
char* debugTimeLine(const ClockReading& reading, char (&text)[DEBUG_TIME_LINE_SIZE]);

// Microseconds since the start of the search.
int64_t searchElapsed();

// After every completed iteration (depth in plies) and, with depth 0, from
// the poll: ends the search at the depth limit or the hard limit (and the
// soft limits of the move classes), sends the status line once a second and
// reads pending input.
void timeCheck(Position& position, int depth);

// The stop action: "stop", "ucinewgame" during a search, or a limit. Clears
// pondering and infinite, blocks input and makes the running search unwind.
void stopSearch(int depth);

// Ends the running search without counting as a stop: an infinite or ponder
// search that reaches its depth, node or mate limit still holds "bestmove"
// back. With depth 0 (from the monitor of a multi-threaded search) it
// returns once every thread has left the search.
void endSearchIterations(int depth);

// Whether the running search ends by itself: a clock, a move time, a depth
// or a node limit. One without (analysis, a go without the clock of the
// side to move, a mate limit alone) runs until it is stopped.
bool searchHasOwnLimit();

// The clock and input poll of a single-threaded search.
inline void inSearchPoll(Position& position) { timeCheck(position, 0); }

}  // namespace tarvesk
