#include "platform/memory.h"

#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace tarvesk {

namespace {
constexpr size_t CACHE_LINE = 64;
}

void* alignedAlloc(size_t bytes) {
    if (bytes == 0) bytes = CACHE_LINE;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (bytes + CACHE_LINE - 1) & ~(CACHE_LINE - 1);
    if (rounded < bytes) return nullptr;
#if defined(_WIN32)
    return _aligned_malloc(rounded, CACHE_LINE);
#else
    return std::aligned_alloc(CACHE_LINE, rounded);
#endif
}

void alignedFree(void* block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

}  // namespace tarvesk
