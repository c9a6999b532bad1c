// The search's make: the core's make of one side, counted in the poll
// counter. Every 4096 White moves a single-threaded search runs the clock
// and input poll first; in multi-threaded mode the monitor thread polls.
#pragma once

#include <cstdint>

#include "core/make.h"
#include "search/time_control.h"
#include "smp/threads.h"

namespace tarvesk {

template <Color Us>
inline void searchMakeMove(Position& position, uint32_t move) {
    if constexpr (Us == WHITE) {
        if (!smpSettings.virezidMode && (timeControl.pollCounter++ & POLL_INTERVAL_MASK) == POLL_INTERVAL_MASK)
            inSearchPoll(position);
    }
    makeMove<Us>(position, move);
}

}  // namespace tarvesk
