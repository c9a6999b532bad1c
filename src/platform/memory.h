// Memory blocks aligned to 64 bytes (one cache line) for the hash tables.
#pragma once

#include <cstddef>

namespace tarvesk {

// Returns a 64-byte aligned block of at least `bytes` bytes, or null when the
// allocation fails. The contents are not initialised.
void* alignedAlloc(size_t bytes);

// Releases a block from alignedAlloc; null is ignored.
void alignedFree(void* block);

}  // namespace tarvesk
