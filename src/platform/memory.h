// Memory blocks aligned to 64 bytes (one cache line) for the hash tables.
#pragma once

#include <cstddef>

namespace tarvesk {

constexpr size_t CACHE_LINE_BYTES = 64;

// A block of at least `bytes` bytes starting on a 64-byte boundary, not
// zeroed; null when the memory cannot be had (or bytes is 0).
void* allocateAligned(size_t bytes);

// Releases a block from allocateAligned; null is allowed.
void freeAligned(void* block);

}  // namespace tarvesk
