// Front-end flags of the command loop and the position command. They are
// read and written by the main thread and, in multi-threaded mode, by the
// monitor thread when it reads input. The input block is a search flag
// (search/search_state.h): the search sets it while it stops and reports.
#pragma once

#include <atomic>

namespace tarvesk {

struct FrontEndFlags {
    std::atomic<bool> newGamePending{false};  // reset the game after the best move
    std::atomic<bool> positionValid{false};   // the root position passed its checks; go requires it
};

extern FrontEndFlags frontEnd;

}  // namespace tarvesk
