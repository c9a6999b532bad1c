#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/io.h"
#include "platform/memory.h"

using namespace tarvesk;

TEST(AlignedMemory, BlocksStartOnACacheLineAndCanBeUsedWhole) {
    for (size_t bytes : {size_t(1), size_t(32), size_t(1000), size_t(1) << 20}) {
        auto* block = static_cast<unsigned char*>(allocateZeroed(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % CACHE_LINE_BYTES, 0u);
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        freeZeroed(block);
    }
}

// Pages of the process that are backed by memory, from /proc/self/statm.
uint64_t residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    if (file) {
        EXPECT_EQ(std::fscanf(file, "%llu %llu", &size, &resident), 2);
        std::fclose(file);
    }
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// A fresh block reads as zero everywhere without having been written: a
// block of 1 GB leaves the process's backed memory nearly as it was.
TEST(AlignedMemory, FreshBlocksAreZeroAndNotWritten) {
    const size_t bytes = size_t(1) << 30;
    const uint64_t before = residentBytes();
    auto* block = static_cast<unsigned char*>(allocateZeroed(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t(2) << 20), 0u);
    EXPECT_LT(residentBytes(), before + (uint64_t(16) << 20));
    for (size_t at : {size_t(0), bytes / 3, bytes / 2 + 77, bytes - 1}) EXPECT_EQ(block[at], 0) << at;
    freeZeroed(block);
}

// Clearing zeroes every byte, small blocks by writing and large ones by
// giving their pages back, the partial pages at the ends included.
TEST(AlignedMemory, ClearingZeroesEveryByte) {
    for (size_t bytes : {size_t(100), size_t(1) << 20, (size_t(256) << 20) + 1000}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(allocateZeroed(bytes));
        ASSERT_NE(block, nullptr);
        const size_t spots[] = {0, 63, 4095, 4096, bytes / 2, bytes - 4097, bytes - 1};
        for (size_t at : spots)
            if (at < bytes) block[at] = 0x5A;
        clearZeroed(block, bytes);
        for (size_t at : spots) {
            if (at < bytes) {
                EXPECT_EQ(block[at], 0) << at;
            }
        }
        freeZeroed(block);
    }
}

TEST(AlignedMemory, ImpossibleRequestsGiveNull) {
    EXPECT_EQ(allocateZeroed(0), nullptr);
    EXPECT_EQ(allocateZeroed(SIZE_MAX - 4096), nullptr);
    freeZeroed(nullptr);
}

// Standard input replaced by a pipe for the length of the test.
class PipedStdin : public ::testing::Test {
protected:
    void SetUp() override {
        savedStdin_ = dup(STDIN_FILENO);
        ASSERT_EQ(pipe(pipe_), 0);
        ASSERT_EQ(dup2(pipe_[0], STDIN_FILENO), STDIN_FILENO);
        close(pipe_[0]);
    }
    void TearDown() override {
        if (pipe_[1] >= 0) close(pipe_[1]);
        dup2(savedStdin_, STDIN_FILENO);
        close(savedStdin_);
    }
    void write(const char* text) { ASSERT_EQ(::write(pipe_[1], text, std::strlen(text)), ssize_t(std::strlen(text))); }
    void closeWriter() {
        close(pipe_[1]);
        pipe_[1] = -1;
    }

private:
    int savedStdin_ = -1;
    int pipe_[2] = {-1, -1};
};

TEST_F(PipedStdin, PollSeesEveryUnreadByteAndTheEnd) {
    EXPECT_FALSE(stdinHasInput());
    write("ab");
    EXPECT_TRUE(stdinHasInput());
    char byte = 0;
    ASSERT_TRUE(readInputByte(byte));
    EXPECT_EQ(byte, 'a');
    EXPECT_TRUE(stdinHasInput());  // nothing was buffered away by the first read
    ASSERT_TRUE(readInputByte(byte));
    EXPECT_EQ(byte, 'b');
    EXPECT_FALSE(stdinHasInput());
    closeWriter();
    EXPECT_TRUE(stdinHasInput());  // a read will not block: it reports the end
    EXPECT_FALSE(readInputByte(byte));
}

// The available memory is there on Linux and no more than the machine has;
// a table may take at most three quarters of it.
TEST(PhysicalMemory, AvailableMemoryCapsTheTables) {
    const uint64_t available = availableMemoryBytes();
    ASSERT_NE(available, UINT64_MAX);
    EXPECT_LE(available, physicalMemoryBytes());
    EXPECT_LE(tableMemoryLimit(), available / 4 * 3);
    EXPECT_LE(tableMemoryLimit(), physicalMemoryBytes() / 2);
}

TEST(PhysicalMemory, IsAWholeNumberOfPagesAndMoreThanATable) {
    const uint64_t bytes = physicalMemoryBytes();
    EXPECT_GE(bytes, uint64_t(64) << 20);
    EXPECT_EQ(bytes % uint64_t(sysconf(_SC_PAGESIZE)), 0u);
}
