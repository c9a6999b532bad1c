#include "platform/memory.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvesk {

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

}  // namespace

// Blocks of a huge page or more start on a huge-page boundary and ask the
// kernel for huge pages: the hash tables are probed at random places, and
// with 4 KB pages nearly every probe would also miss the address
// translation cache. The request is a hint; without huge pages the block
// works the same.
void* allocateAligned(size_t bytes) {
    if (bytes == 0) return nullptr;
    const size_t alignment = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : CACHE_LINE_BYTES;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes) != 0) return nullptr;
    if (alignment == HUGE_PAGE_BYTES) madvise(block, bytes, MADV_HUGEPAGE);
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
