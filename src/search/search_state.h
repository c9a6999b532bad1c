// The search subsystem's process-wide state: what the driver carries from one
// search to the next and the flags that start, hold and stop a search.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvesk {

// What the search driver carries from one search to the next.
struct SearchCarry {
    int previousSearchDepth = 1000;
    bool instantMoveAllowed = false;
    bool gameJustReset = false;  // set by a new game, read by the driver and the position command
};

extern SearchCarry searchCarry;

// The state of the running search, read and written by the main thread and,
// in multi-threaded mode, by the monitor thread.
struct SearchFlags {
    std::atomic<bool> searchIdle{true};        // no search is running
    std::atomic<bool> searchJumpArmed{false};  // a search runs that a stop may unwind
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> pondering{false};
    std::atomic<bool> infinite{false};
    std::atomic<bool> ponderhitReceived{false};
    std::atomic<bool> awaitingStop{false};  // the driver holds back bestmove until a stop
    std::atomic<bool> stopAllThreads{false};
    // The command reader returns at once and the input polls answer "no":
    // while a stop is carried out, around the root tablebase probe and while
    // the best move is sent. The search sets it; the front end reads it.
    std::atomic<bool> inputBlocked{false};
};

extern SearchFlags searchFlags;

// Clears every table the search learns into: called for a new game.
void clearSearchTables();

}  // namespace tarvesk
