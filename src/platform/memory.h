// Memory for the hash tables: blocks aligned to 64 bytes (one cache line),
// the machine's physical memory, and the field access that lets several
// threads share a table without locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarvesk {

constexpr size_t CACHE_LINE_BYTES = 64;

// A block of at least `bytes` bytes starting on a 64-byte boundary, zeroed
// as the kernel hands out fresh pages, without writing them; null when the
// memory cannot be had (or bytes is 0).
void* allocateZeroed(size_t bytes);

// Releases a block from allocateZeroed; null is allowed.
void freeZeroed(void* block);

// Zeroes `bytes` bytes of a block from allocateZeroed (from its start); a
// block of 256 MB or more without writing its whole pages: they go back to
// the kernel.
void clearZeroed(void* block, size_t bytes);

// Bytes of physical memory in the machine; 0 when the system does not tell.
uint64_t physicalMemoryBytes();

// Bytes the process can still have without the kernel ending it: the
// system's available memory ("MemAvailable"), and no more than its memory
// cgroups (and those above them) leave below their limits. UINT64_MAX when
// the system tells neither.
uint64_t availableMemoryBytes();

// Bytes one hash table may take now: three quarters of the available memory
// (a quarter stays for the rest of the engine, its tablebases and the other
// programs), at most half the physical memory, and no more than the address
// space can hold. Linux grants a larger allocation and then ends the
// process when the pages are first written, so the tables are capped by it.
uint64_t tableMemoryLimit();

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

// A value one thread writes while others read it: a stop flag, a node
// counter, a time limit. Every access is a relaxed atomic access of the
// value's own width (loadRelaxed, storeRelaxed), so the machine code is a
// plain load or store and there is no data race. The steps that change the
// value (++, --, +=) are a load and a store, not one atomic step: only one
// thread may change the value at a time. Relaxed orders nothing else; what
// has to be seen in order goes through a lock or a std::atomic.
template <class T>
struct Relaxed {
    alignas(std::atomic_ref<T>::required_alignment) T value;

    operator T() const { return loadRelaxed(value); }
    T operator=(T v) {
        storeRelaxed(value, v);
        return v;
    }
    Relaxed& operator=(const Relaxed& other) {
        storeRelaxed(value, T(other));
        return *this;
    }
    T operator++() { return *this = T(*this + 1); }
    T operator--() { return *this = T(*this - 1); }
    T operator+=(T v) { return *this = T(*this + v); }
};

}  // namespace tarvesk
