#include "smp/thread_records.h"

#include "core/attacks.h"

namespace tarvesk {

SmpSettings smpSettings;
ThreadRecords threadRecords;

void createThreadRecords() {
    for (int thread = 0; thread < THREAD_COUNT_MAX; ++thread) {
        ThreadRecord& record = threadRecords.thread[thread];
        record.tables.randomState = hashKeys.threadRandomSeed[thread];
        for (int slot = 0; slot < SLOTS_PER_THREAD; ++slot)
            createPositionRecord(record.positions[slot], record.tables, thread, slot);
    }
}

}  // namespace tarvesk
