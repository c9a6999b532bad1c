// Memory for the hash tables: blocks aligned to 64 bytes (one cache line),
// the machine's physical memory, and the field access that lets several
// threads share a table without locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarvesk {

constexpr size_t CACHE_LINE_BYTES = 64;

// A block of at least `bytes` bytes starting on a 64-byte boundary, not
// zeroed; null when the memory cannot be had (or bytes is 0).
void* allocateAligned(size_t bytes);

// Releases a block from allocateAligned; null is allowed.
void freeAligned(void* block);

// Bytes of physical memory in the machine; 0 when the system does not tell.
// Linux may grant an allocation larger than what it can back and kill the
// process when the pages are first written, so table sizes are capped by it.
uint64_t physicalMemoryBytes();

// One field of a record shared by threads without locks, read or written as
// a single aligned access of the field's own width. Being atomic (relaxed),
// the access is no data race in the language's sense, yet it compiles to a
// plain load or store. A record written field by field can still be seen
// half-written; the tables' key checks are what make that harmless.
template <class T>
inline T loadRelaxed(const T& field) {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
inline void storeRelaxed(T& field, T value) {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace tarvesk
