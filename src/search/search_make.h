// The search's make: the core's make of one side, counted in the poll
// counter. Every 4096 White moves a single-threaded search runs the clock
// and input poll first; when a monitor thread polls for a parallel search,
// the counter is left alone.
#pragma once

#include <cstdint>

#include "core/make.h"
#include "search/time_control.h"

namespace tarvesk {

template <Color Us>
inline void searchMakeMove(Position& position, uint32_t move) {
    if constexpr (Us == WHITE) {
        if (!timeControl.parallelSearch &&
            (timeControl.pollCounter++ & POLL_INTERVAL_MASK) == POLL_INTERVAL_MASK)
            inSearchPoll(position);
    }
    makeMove<Us>(position, move);
}

}  // namespace tarvesk
