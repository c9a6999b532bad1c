// The move-ordering tables of every search thread: resetting the history
// tables and clearing the gain tables, as a new game does. The tables
// themselves are in each thread's record (smp/thread_records.h).
#pragma once

#include <cstdint>

namespace tarvesk {

constexpr uint16_t HISTORY_START_VALUE = 2048;

// Every history entry of every thread back to its starting value.
void resetHistory();
// Every gain entry of every thread to zero.
void clearGainTable();

}  // namespace tarvesk
