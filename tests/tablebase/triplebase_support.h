// Helpers of the TripleBase tests: hand-made files, records built in memory,
// loading with the output captured, and a fixture that leaves no TripleBase
// loaded behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/settings.h"
#include "tablebase/totalbase_support.h"
#include "tablebase/triplebase.h"

namespace tarvesk::testing {

// Every test that loads TripleBases empties the set and clears the flags
// again, so that no other test's evaluation meets them.
class TripleBaseTest : public ::testing::Test {
protected:
    void TearDown() override {
        initTripleBases();
        tablebaseFlags = TablebaseFlags{};
    }
};

// The totals line and everything else loading prints.
inline std::string loadOnly(const std::string& directory) {
    return outputOf([&] { loadTripleBases(directory.c_str()); });
}

struct TripleFileParts {
    uint8_t codes[3] = {TRIPLE_WON, TRIPLE_DRAWN, TRIPLE_LOST};
    uint32_t positionCount = 0;
    uint16_t blockBytes = 0;
    std::vector<uint32_t> entries;
    std::vector<uint8_t> blocks;  // blockBytes per entry
    int64_t dataBytes = -1;       // -1: the size of blocks
};

// A multi-value file of the given parts, written as the header describes.
inline std::vector<uint8_t> tripleFile(const TripleFileParts& parts) {
    std::vector<uint8_t> out = {parts.codes[0], parts.codes[1], parts.codes[2], 0};
    appendWord(out, parts.dataBytes < 0 ? uint32_t(parts.blocks.size()) : uint32_t(parts.dataBytes));
    appendWord(out, parts.positionCount);
    appendWord(out, parts.blockBytes);
    for (uint32_t e : parts.entries) appendWord(out, e);
    out.insert(out.end(), parts.blocks.begin(), parts.blocks.end());
    return out;
}

// A record in memory with the given value codes, blocks and entries (the
// table of entries is padded to a power of two as loading pads it).
struct RecordInMemory {
    TripleBaseRecord record{};
    std::vector<uint32_t> starts;
    std::vector<uint8_t> data;

    RecordInMemory(const uint8_t (&codes)[3], uint32_t positionCount, uint16_t blockBytes,
                   const std::vector<uint32_t>& entries, const std::vector<uint8_t>& blocks)
        : data(blocks) {
        TripleBaseRecord& r = record;
        for (int i = 0; i < 3; ++i) {
            r.valueCodes[i] = codes[i];
            r.stateOf[codes[i]] = uint8_t(i + 1);
        }
        r.positionCount = positionCount;
        r.blockBytes = blockBytes;
        r.blockCount = uint32_t(entries.size());
        r.dataBytes = uint32_t(blocks.size());
        int levels = 0;
        while (r.blockCount >> (levels + 1)) ++levels;
        r.levels = levels;
        starts = entries;
        starts.resize(size_t(2) << levels, positionCount << 2);
        r.blockStarts = starts.data();
        r.data = data.data();
    }
    RecordInMemory(const RecordInMemory&) = delete;
    RecordInMemory& operator=(const RecordInMemory&) = delete;
};

}  // namespace tarvesk::testing
