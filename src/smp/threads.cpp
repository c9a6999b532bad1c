/*
 * Stores the search threads' position records and sets them up one by one.
 */
#include "smp/threads.h"

namespace tarvesk {

ThreadRecords threadRecords;

void createThreadRecords() {
    // Slot numbers restart at 0 for each thread.
    for (int thread = 0; thread < THREAD_COUNT_MAX; ++thread)
        for (int slot = 0; slot < SLOTS_PER_THREAD; ++slot)
            createPositionRecord(threadRecords.positions[thread][slot], thread, slot);
}

}  // namespace tarvesk
