// Front-end flags shared by the command loop, the go command and the search.
// They are single bytes read and written by the main thread and, in
// multi-threaded mode, by the monitor thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvesk {

struct FrontEndFlags {
    std::atomic<bool> searchIdle{true};        // no search is running
    std::atomic<bool> inputBlocked{false};     // the reader returns at once, input polls say no
    std::atomic<bool> searchJumpArmed{false};  // a stop may unwind the search by a jump
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> pondering{false};
    std::atomic<bool> infinite{false};
    std::atomic<bool> ponderhitReceived{false};
    std::atomic<bool> awaitingStop{false};    // the driver holds back bestmove until a stop
    std::atomic<bool> waitingForIdle{false};  // a stop waits for the search to end
    std::atomic<bool> newGamePending{false};  // reset the game after the best move
    std::atomic<bool> stopAllThreads{false};
    std::atomic<bool> positionValid{false};  // the root position passed its checks; go requires it
};

extern FrontEndFlags frontEnd;

}  // namespace tarvesk
