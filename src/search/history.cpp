/*
 * Walks all the thread records and overwrites their move-ordering tables in place.
 */
#include "search/history.h"

#include <cstring>

#include "smp/thread_records.h"

namespace tarvesk {

void resetHistory() {
    for (ThreadRecord& thread : threadRecords.thread)
        for (auto& piece : thread.tables.history)
            for (auto& entry : piece) entry = HISTORY_START_VALUE;
}

void clearGainTable() {
    // The sizeof spans the whole table only while gains stays an array member, not a pointer.
    for (ThreadRecord& thread : threadRecords.thread) std::memset(thread.tables.gains, 0, sizeof thread.tables.gains);
}

}  // namespace tarvesk
