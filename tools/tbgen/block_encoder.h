// Compression of TotalBase blocks: the exact inverse of the engine's block
// decoder (tablebase/totalbase_blocks.h). The stages, in the order they are
// applied: byte runs (a byte preceded by the digits 251/252 of its extra
// copies), the Burrows-Wheeler transform with its origin, move-to-front with
// the run digits 253/254, and canonical Huffman codes of at most 24 bits
// written least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvesk::tbgen {

// The highest byte a block may hold: 251 and 252 are the byte-run digits,
// and the move-to-front list must stay below the two run digits 253 and 254.
constexpr uint8_t BLOCK_BYTE_MAX = 250;

// Appends a number as the files hold it, least significant byte first.
inline void appendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Work space of one encoder; one per thread.
class BlockEncoder {
public:
    // Compresses 65536 bytes, none above BLOCK_BYTE_MAX, into `out` (replaced).
    void encode(const uint8_t* block, std::vector<uint8_t>& out);

    // The stages one by one, for tests: each returns its output.
    static std::vector<uint8_t> byteRuns(const uint8_t* block, size_t length);
    std::vector<uint8_t> blockSort(const std::vector<uint8_t>& text, uint32_t& origin);
    static std::vector<uint8_t> moveToFront(const std::vector<uint8_t>& text);
    static void huffman(const std::vector<uint8_t>& symbols, uint32_t origin, std::vector<uint8_t>& out);

private:
    std::vector<uint32_t> order_, rank_, scratch_, count_;
};

}  // namespace tarvesk::tbgen
