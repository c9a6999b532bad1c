#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "platform/io.h"
#include "platform/memory.h"

using namespace tarvesk;

TEST(AlignedMemory, BlocksStartOnACacheLineAndCanBeUsedWhole) {
    for (size_t bytes : {size_t(1), size_t(32), size_t(1000), size_t(1) << 20}) {
        auto* block = static_cast<unsigned char*>(allocateAligned(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % CACHE_LINE_BYTES, 0u);
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        freeAligned(block);
    }
}

TEST(AlignedMemory, ImpossibleRequestsGiveNull) {
    EXPECT_EQ(allocateAligned(0), nullptr);
    EXPECT_EQ(allocateAligned(SIZE_MAX - 4096), nullptr);
    freeAligned(nullptr);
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

TEST(PhysicalMemory, IsAWholeNumberOfPagesAndMoreThanATable) {
    const uint64_t bytes = physicalMemoryBytes();
    EXPECT_GE(bytes, uint64_t(64) << 20);
    EXPECT_EQ(bytes % uint64_t(sysconf(_SC_PAGESIZE)), 0u);
}
