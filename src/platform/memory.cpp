#include "platform/memory.h"

#include <cstdlib>

namespace tarvesk {

void* allocateAligned(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, CACHE_LINE_BYTES, bytes) != 0) return nullptr;
    return block;
}

void freeAligned(void* block) { std::free(block); }

}  // namespace tarvesk
