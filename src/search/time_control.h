// Clock state of a running search. For now only the in-search poll counter:
// the search's make (search/search_make.h) advances it for White's moves and,
// every 4096 of them, runs the clock and input poll.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

constexpr uint64_t POLL_INTERVAL_MASK = 4095;  // the poll runs when the low 12 bits were all ones

struct TimeControl {
    uint64_t pollCounter = 0;  // White moves made since the last reset (position command, search start)
    bool untimedSearch = true;  // the side to move has no clock: analysis, fixed depth or move time
};

extern TimeControl timeControl;

// The clock and input poll run from inside the search. It does nothing until
// the time checks exist.
inline void inSearchPoll(Position&) {}

}  // namespace tarvesk
