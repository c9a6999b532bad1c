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

void seedThreadRandom(uint64_t seed) {
    for (int thread = 0; thread < THREAD_COUNT_MAX; ++thread) {
        uint64_t& state = threadRecords.thread[thread].tables.randomState;
        state = hashKeys.threadRandomSeed[thread] ^ seed;
        // A few steps spread a seed that differs only in its low bits over the whole state.
        for (int i = 0; i < 4; ++i) threadRandom(state);
    }
}

}  // namespace tarvesk
