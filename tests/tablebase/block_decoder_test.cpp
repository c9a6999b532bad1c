// TotalBase blocks: the four decoding stages against the encoder, damaged
// blocks, and the decoding-table limits.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "tablebase/totalbase_blocks.h"
#include "tablebase/totalbase_support.h"
#include "tbgen/block_encoder.h"

using namespace tarvesk;
using tarvesk::tbgen::BlockEncoder;

namespace {

BlockDecoder& decoder() {
    static auto* work = new BlockDecoder;
    return *work;
}

// Decodes a compressed block from a copy with the reader's slack after it.
bool decodes(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& out) {
    std::vector<uint8_t> padded = compressed;
    padded.resize(compressed.size() + COMPRESSED_BUFFER_SLACK, 0);
    out.assign(BLOCK_POSITIONS, 0xEE);
    return decodeBlock(padded.data(), compressed.size(), out.data(), decoder());
}

std::vector<uint8_t> encoded(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    BlockEncoder().encode(raw.data(), out);
    return out;
}

// A run of six: the literal, then digit 1 (adds 1) and digit 2 (adds 4).
TEST(BlockStages, SixCopiesAreALiteralAndTheDigitsOneAndTwo) {
    const std::vector<uint8_t> six(6, 40);
    EXPECT_EQ(BlockEncoder::byteRuns(six.data(), six.size()), (std::vector<uint8_t>{251, 252, 40}));
    std::vector<uint8_t> text(6, 'a');
    text.push_back('b');
    EXPECT_EQ(BlockEncoder::moveToFront(text), (std::vector<uint8_t>{2, 'a', 'b', 0, 253, 254, 1}));
    // Two copies need one digit 1, three one digit 2, eight 1, 1, 1, nine 2, 1, 1.
    const std::vector<uint8_t> two(2, 9), three(3, 9), eight(8, 9), nine(9, 9);
    EXPECT_EQ(BlockEncoder::byteRuns(two.data(), 2), (std::vector<uint8_t>{251, 9}));
    EXPECT_EQ(BlockEncoder::byteRuns(three.data(), 3), (std::vector<uint8_t>{252, 9}));
    EXPECT_EQ(BlockEncoder::byteRuns(eight.data(), 8), (std::vector<uint8_t>{251, 251, 251, 9}));
    EXPECT_EQ(BlockEncoder::byteRuns(nine.data(), 9), (std::vector<uint8_t>{252, 251, 251, 9}));
}

// The transform's last column and origin for a small text, worked by hand:
// the rotations of "banana" sorted are abanan, anaban, ananab, banana,
// nabana, nanaba.
TEST(BlockStages, BlockSortGivesTheLastColumnAndTheRowOfTheText) {
    BlockEncoder encoder;
    uint32_t origin = 99;
    const std::vector<uint8_t> text = {'b', 'a', 'n', 'a', 'n', 'a'};
    EXPECT_EQ(encoder.blockSort(text, origin), (std::vector<uint8_t>{'n', 'n', 'b', 'a', 'a', 'a'}));
    EXPECT_EQ(origin, 3u);
}

// Whole blocks of many shapes come back byte for byte, periodic ones (whose
// rotations repeat) and the longest runs included.
TEST(BlockDecoder, EncodedBlocksComeBackWhole) {
    std::mt19937 random(11);
    const std::vector<std::function<uint8_t(uint32_t)>> shapes = {
        [](uint32_t) { return uint8_t(0); },
        [](uint32_t i) { return uint8_t(i % 2 ? 1 : 3); },
        [](uint32_t i) { return uint8_t(i % 7); },
        [](uint32_t i) { return uint8_t(i / 256 % 251); },
        [](uint32_t i) { return uint8_t(i < 65535 ? 2 : 250); },
        [&](uint32_t) { return uint8_t(random() % 251); },
        [&](uint32_t) { return uint8_t(random() % 4 ? 1 : 3 + random() % 30); },
        [&](uint32_t i) { return uint8_t((i * 2654435761u >> 20) % 3 + (i % 97 == 0 ? 200 : 0)); },
    };
    for (size_t s = 0; s < shapes.size(); ++s) {
        std::vector<uint8_t> raw(BLOCK_POSITIONS), out;
        for (uint32_t i = 0; i < BLOCK_POSITIONS; ++i) raw[i] = shapes[s](i);
        ASSERT_TRUE(decodes(encoded(raw), out)) << "shape " << s;
        EXPECT_EQ(out, raw) << "shape " << s;
    }
}

uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void setWord(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> sampleBlock() {
    std::vector<uint8_t> raw(BLOCK_POSITIONS);
    for (uint32_t i = 0; i < BLOCK_POSITIONS; ++i) raw[i] = uint8_t(i % 1000 < 600 ? 1 : 3 + i % 13);
    return encoded(raw);
}

// Damaged headers and streams give no block instead of reading or writing
// out of bounds.
TEST(BlockDecoder, DamagedBlocksGiveNoBlock) {
    const std::vector<uint8_t> good = sampleBlock();
    std::vector<uint8_t> out;
    ASSERT_TRUE(decodes(good, out));
    const uint32_t symbols = word(good, 4);
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"origin past the stream", [](std::vector<uint8_t>& b) { setWord(b, 0, 0xFFFFFFF0); }},
        {"no symbols", [](std::vector<uint8_t>& b) { setWord(b, 4, 0); }},
        {"more symbols than a block holds", [](std::vector<uint8_t>& b) { setWord(b, 4, 0x7FFFFFFF); }},
        {"more symbols than the stream", [&](std::vector<uint8_t>& b) { setWord(b, 4, symbols + 5000); }},
        {"fewer symbols", [&](std::vector<uint8_t>& b) { setWord(b, 4, symbols - 1); }},
        {"code pairs past the end", [](std::vector<uint8_t>& b) { b.resize(20); b[8] = 200; }},
        {"a code of length 0", [](std::vector<uint8_t>& b) { b[12] = 0; }},
        // Longer codes than 24 bits are damage like any other, not the end of the program.
        {"a first code of 25 bits", [](std::vector<uint8_t>& b) { b[12] = 25; }},
        {"a last code of 255 bits", [](std::vector<uint8_t>& b) { b[12 + 2 * (size_t(b[8]) - 1)] = 255; }},
        {"only the header", [](std::vector<uint8_t>& b) { b.resize(11); }},
        {"cut in the stream", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"too short for a header", [](std::vector<uint8_t>& b) { b.resize(7); }},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bad = good;
        damage.apply(bad);
        EXPECT_FALSE(decodes(bad, out)) << damage.what;
    }
    // A stream that decodes to fewer than 65536 bytes is refused too.
    std::vector<uint8_t> shortRaw(65535, 1), shortBlock;
    uint32_t origin = 0;
    BlockEncoder encoder;
    const auto sorted = encoder.blockSort(BlockEncoder::byteRuns(shortRaw.data(), shortRaw.size()), origin);
    BlockEncoder::huffman(BlockEncoder::moveToFront(sorted), origin, shortBlock);
    EXPECT_FALSE(decodes(shortBlock, out));
}

// Random damage anywhere: whatever comes out, nothing outside the buffers
// is touched (the sanitizer build checks that).
TEST(BlockDecoder, RandomDamageStaysInsideTheBuffers) {
    const std::vector<uint8_t> good = sampleBlock();
    std::mt19937 random(5);
    std::vector<uint8_t> out;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bad = good;
        for (int flips = 1 + trial % 4; flips > 0; --flips) bad[random() % bad.size()] ^= uint8_t(1 + random() % 255);
        decodes(bad, out);
    }
}

}  // namespace
