// The position records of the search threads: eight per thread, one for the
// thread's own search and the rest for the split points it helps at.
#pragma once

#include "core/position.h"

namespace tarvesk {

struct ThreadRecords {
    Position positions[THREAD_COUNT_MAX][SLOTS_PER_THREAD];  // [thread][slot]
};

extern ThreadRecords threadRecords;

// Gives every record its ply stack, thread and slot numbers; no thread runs yet.
void createThreadRecords();

}  // namespace tarvesk
