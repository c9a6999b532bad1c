#include <gtest/gtest.h>

#include <set>

#include "smp/thread_records.h"
#include "uci/startup.h"

using namespace tarvesk;

// Start-up gives each of the 128 records its numbers and a ply stack of its own.
TEST(ThreadRecords, EachRecordIsNumberedAndOwnsItsStack) {
    std::set<const PlyState*> stacks{rootPosition.plyStates};
    for (int thread = 0; thread < THREAD_COUNT_MAX; ++thread) {
        for (int slot = 0; slot < SLOTS_PER_THREAD; ++slot) {
            const Position& record = threadRecords.thread[thread].positions[slot];
            EXPECT_EQ(record.threadIndex, thread);
            EXPECT_EQ(record.slotIndex, slot);
            ASSERT_NE(record.plyStates, nullptr);
            // At start-up current is element 0; a search run earlier in the
            // same process may have moved it, but never off its own stack.
            EXPECT_GE(record.current, record.plyStates);
            EXPECT_LT(record.current, record.plyStates + PLY_STACK_SIZE);
            EXPECT_EQ(record.split.busy, 0);
            EXPECT_EQ(record.split.splitPoint, nullptr);
            EXPECT_EQ(record.tables, &threadRecords.thread[thread].tables);  // scores with its own thread's tables
            stacks.insert(record.plyStates);
        }
    }
    EXPECT_EQ(stacks.size(), size_t(1 + THREAD_COUNT_MAX * SLOTS_PER_THREAD));
}
