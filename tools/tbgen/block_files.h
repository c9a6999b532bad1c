// Blocks of 65536 bytes compressed with the TotalBase block code, for the
// files the generator writes.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvesk::tbgen {

// Compresses count bytes in blocks of 65536 (the last one padded with 0)
// on the threads, each checked by decoding it with the engine's decoder.
// False when a block does not decode back to itself.
bool compressBlocks(const uint8_t* bytes, uint64_t count, int threads, std::vector<std::vector<uint8_t>>& blocks);

}  // namespace tarvesk::tbgen
