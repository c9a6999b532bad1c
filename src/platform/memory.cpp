#include "platform/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvesk {

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
// Blocks this large are cleared by giving their pages back: writing a
// table of gigabytes would hold the engine up for seconds.
constexpr size_t RELEASE_PAGES_BYTES = size_t(256) << 20;

// Where a block's mapping starts and how long it is, kept just before the
// block.
struct BlockHeader {
    void* base;
    size_t length;
};

size_t pageBytes() {
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

uintptr_t roundUp(uintptr_t value, size_t step) { return (value + step - 1) / step * step; }

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// The first number in a text file (a "max" or no number gives false).
bool readNumberFile(const std::string& path, uint64_t& number) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return false;
    unsigned long long value = 0;
    const bool read = std::fscanf(file, "%llu", &value) == 1;
    std::fclose(file);
    number = value;
    return read;
}

// The number after "name " at the start of a line of a "name value" file.
bool readNamedNumber(const std::string& path, const char* name, uint64_t& number) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return false;
    char line[256];
    const size_t length = std::strlen(name);
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file)) {
        unsigned long long value = 0;
        if (std::strncmp(line, name, length) == 0 && line[length] == ' ' &&
            std::sscanf(line + length + 1, "%llu", &value) == 1) {
            number = value;
            found = true;
        }
    }
    std::fclose(file);
    return found;
}

// What a memory cgroup still lets its processes have: its limit less what
// they use, the inactive file cache counting as free (the kernel drops it
// before it ends a process). No limit gives UINT64_MAX.
uint64_t cgroupRoom(const std::string& directory, const char* limitFile, const char* usageFile,
                    const char* inactiveName) {
    uint64_t limit = 0, usage = 0, inactive = 0;
    if (!readNumberFile(directory + "/" + limitFile, limit) || !readNumberFile(directory + "/" + usageFile, usage))
        return UINT64_MAX;
    readNamedNumber(directory + "/memory.stat", inactiveName, inactive);
    const uint64_t used = usage - std::min(usage, inactive);
    return limit > used ? limit - used : 0;
}

// The tightest room of a cgroup and of those above it, each a directory
// below the hierarchy's mount point.
uint64_t roomUpTheTree(const std::string& mount, std::string relative, const char* limitFile, const char* usageFile,
                       const char* inactiveName) {
    uint64_t room = UINT64_MAX;
    for (;;) {
        room = std::min(room, cgroupRoom(mount + relative, limitFile, usageFile, inactiveName));
        const size_t slash = relative.find_last_of('/');
        if (slash == std::string::npos || relative == "/") return room;
        relative = slash == 0 ? "/" : relative.substr(0, slash);
    }
}

// The tightest room of the process's memory cgroups: cgroup v2 (mounted
// alone or beside v1) and the v1 memory controller, each with its
// ancestors, whose limits hold for everything below them.
uint64_t cgroupMemoryRoom() {
    std::FILE* file = std::fopen("/proc/self/cgroup", "re");
    if (!file) return UINT64_MAX;
    uint64_t room = UINT64_MAX;
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
        line[std::strcspn(line, "\n")] = 0;
        const char* controllers = std::strchr(line, ':');
        const char* path = controllers ? std::strchr(controllers + 1, ':') : nullptr;
        if (!path) continue;
        const std::string names(controllers + 1, path);
        const std::string relative(path + 1);
        if (names.empty()) {
            for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                room = std::min(room, roomUpTheTree(mount, relative, "memory.max", "memory.current", "inactive_file"));
        } else if (("," + names + ",").find(",memory,") != std::string::npos) {
            room = std::min(room, roomUpTheTree("/sys/fs/cgroup/memory", relative, "memory.limit_in_bytes",
                                                "memory.usage_in_bytes", "total_inactive_file"));
        }
    }
    std::fclose(file);
    return room;
}

}  // namespace

// The block comes straight from the kernel, whose fresh pages read as zero,
// so nothing is written but the header: a table of gigabytes is had at once
// and its memory is backed only as the search fills it. Blocks of a huge
// page or more start on a huge-page boundary and ask the kernel for huge
// pages: the hash tables are probed at random places, and with 4 KB pages
// nearly every probe would also miss the address translation cache. The
// request is a hint; without huge pages the block works the same.
void* allocateZeroed(size_t bytes) {
    if (bytes == 0) return nullptr;
    const size_t alignment = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : CACHE_LINE_BYTES;
    const size_t room = alignment + sizeof(BlockHeader) + pageBytes();
    if (bytes > SIZE_MAX - room) return nullptr;
    const size_t length = size_t(roundUp(bytes + room, pageBytes()));
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    void* block = reinterpret_cast<void*>(roundUp(reinterpret_cast<uintptr_t>(base) + sizeof(BlockHeader), alignment));
    *headerOf(block) = BlockHeader{base, length};
    if (alignment == HUGE_PAGE_BYTES) madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void freeZeroed(void* block) {
    if (!block) return;
    const BlockHeader header = *headerOf(block);
    munmap(header.base, header.length);
}

// A large block's whole pages go back to the kernel, which hands them out
// zeroed again when they are next touched; only the parts of pages at the
// ends are written. A smaller block is written: its pages stay backed, and
// the search that follows does not pay for touching them again.
void clearZeroed(void* block, size_t bytes) {
    if (!block || bytes == 0) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t end = start + bytes;
    const uintptr_t firstPage = roundUp(start, pageBytes());
    const uintptr_t lastPage = end / pageBytes() * pageBytes();
    if (bytes < RELEASE_PAGES_BYTES || firstPage >= lastPage) {
        std::memset(block, 0, bytes);
        return;
    }
    std::memset(block, 0, firstPage - start);
    if (madvise(reinterpret_cast<void*>(firstPage), lastPage - firstPage, MADV_DONTNEED) != 0)
        std::memset(reinterpret_cast<void*>(firstPage), 0, lastPage - firstPage);
    std::memset(reinterpret_cast<void*>(lastPage), 0, end - lastPage);
}

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long bytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || bytes <= 0) return 0;
    // Multiplied in 64 bits: in the 32-bit program long has 32.
    return uint64_t(pages) * uint64_t(bytes);
}

uint64_t availableMemoryBytes() {
    uint64_t kilobytes = 0;
    const uint64_t available =
        readNamedNumber("/proc/meminfo", "MemAvailable:", kilobytes) ? kilobytes * 1024 : UINT64_MAX;
    return std::min(available, cgroupMemoryRoom());
}

uint64_t tableMemoryLimit() {
    const uint64_t physical = physicalMemoryBytes();
    const uint64_t available = availableMemoryBytes();
    uint64_t limit = uint64_t(SIZE_MAX / 2);
    if (physical) limit = std::min(limit, physical / 2);
    if (available != UINT64_MAX) limit = std::min(limit, available / 4 * 3);
    return limit;
}

}  // namespace tarvesk

// In the sanitizer build an allocation too large for the machine must also
// give null, as in the normal build, instead of ending the process: the
// callers fall back to a smaller table.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
