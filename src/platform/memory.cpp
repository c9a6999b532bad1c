#include "platform/memory.h"

#include <cstdlib>
#include <unistd.h>

namespace tarvesk {

void* allocateAligned(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, CACHE_LINE_BYTES, bytes) != 0) return nullptr;
    return block;
}

void freeAligned(void* block) { std::free(block); }

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) return 0;
    // Multiplied in 64 bits: in the 32-bit program long has 32.
    return uint64_t(pages) * uint64_t(pageBytes);
}

}  // namespace tarvesk

// In the sanitizer build an allocation too large for the machine must also
// give null, as in the normal build, instead of ending the process: the
// callers fall back to a smaller table.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
