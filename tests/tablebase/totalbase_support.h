// Helpers of the TotalBase tests: a scratch directory in the build tree,
// captured engine output, hand-made TotalBase files and engine positions
// built from the generator's boards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/position.h"
#include "support/test_data.h"
#include "tablebase/totalbase.h"
#include "tablebase/totalbase_blocks.h"
#include "tbgen/block_encoder.h"
#include "tbgen/board.h"

namespace tarvesk::testing {

// A fresh directory below the working directory (the build tree), removed
// with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char name[] = "totalbase-test-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Everything the engine prints while f runs.
inline std::string outputOf(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void appendWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// An index file: signature, entry span, an unused word, the count, the entries.
inline std::vector<uint8_t> indexFile(uint32_t entrySpan, const std::vector<uint32_t>& entries) {
    std::vector<uint8_t> out = {0xCA, 0x7F, 0x0B, 0xAA};
    appendWord(out, entrySpan);
    appendWord(out, 0);
    appendWord(out, uint32_t(entries.size()));
    for (uint32_t e : entries) appendWord(out, e);
    return out;
}

// The layout of a material name, as registration sees it.
inline TotalBaseLayout layoutOfName(const std::string& name) {
    TotalBaseRecord record{};
    EXPECT_TRUE(setTotalBaseMaterial(record, name.c_str())) << name;
    return record.layout;
}

inline uint64_t blocksOf(const TotalBaseLayout& layout) { return (layout.positionCount + 65535) / 65536; }

// One compressed block whose 65536 bytes come from f(position in the block).
inline std::vector<uint8_t> compressedBlock(const std::function<uint8_t(uint32_t)>& f) {
    std::vector<uint8_t> raw(65536), out;
    for (uint32_t i = 0; i < 65536; ++i) raw[i] = f(i);
    tbgen::BlockEncoder().encode(raw.data(), out);
    return out;
}

// Writes zUROD.name and COMP.name (entry span 65536) in which every position
// holds the same byte: one compressed block repeated for every unit.
inline void writeConstantTotalBase(const std::string& directory, const std::string& name, uint8_t byte) {
    const std::vector<uint8_t> block = compressedBlock([&](uint32_t) { return byte; });
    const uint64_t blocks = blocksOf(layoutOfName(name));
    std::vector<uint8_t> data;
    std::vector<uint32_t> entries;
    for (uint64_t b = 0; b < blocks; ++b) {
        entries.push_back(uint32_t(data.size()));
        data.insert(data.end(), block.begin(), block.end());
    }
    entries.push_back(uint32_t(data.size()));
    writeBytes(directory + "/COMP." + name, data);
    writeBytes(directory + "/zUROD." + name, indexFile(65536, entries));
}

// A fresh registry holding the TotalBases of one directory; its lines are returned.
inline std::string registerOnly(const std::string& directory) {
    return outputOf([&] {
        initTotalBases();
        registerTotalBases(directory.c_str());
    });
}

// An engine position from a generator board with the given side to move.
inline Position& positionOf(const tbgen::Board& b, Color sideToMove, uint8_t epSquare = 0) {
    static Position& p = newRecord(0, 3);
    std::memset(p.board, 0, sizeof p.board);
    clearPlyStack(p);
    p.board[b.king[WHITE]] = WHITE_KING;
    p.board[b.king[BLACK]] = BLACK_KING;
    for (int u = 0; u < b.unitCount; ++u) {
        const tbgen::Unit& unit = b.unit[u];
        uint8_t code = unit.kind;
        if (code == TB_BISHOP && isDarkSquare(unit.square)) code = WHITE_DARK_BISHOP;
        p.board[unit.square] = uint8_t(code + (unit.color == BLACK ? 8 : 0));
    }
    p.sideToMove = sideToMove;
    p.current->epSquare = epSquare;
    rebuildFromBoard(p);
    return p;
}

// The board seen from the other side: colours swapped, ranks turned.
inline tbgen::Board colourFlipped(const tbgen::Board& b) {
    tbgen::Board f = b;
    f.king[WHITE] = uint8_t(b.king[BLACK] ^ 56);
    f.king[BLACK] = uint8_t(b.king[WHITE] ^ 56);
    f.occupied = 0;
    for (int u = 0; u < b.unitCount; ++u) {
        f.unit[u].square = uint8_t(b.unit[u].square ^ 56);
        f.unit[u].color = uint8_t(b.unit[u].color ^ 1);
        f.occupied |= bitOf(f.unit[u].square);
    }
    f.occupied |= bitOf(f.king[WHITE]) | bitOf(f.king[BLACK]);
    return f;
}

}  // namespace tarvesk::testing
