// The PV hash: a small second table that keeps only exact results, with the
// full 64-bit key. Every exact store into the transposition table writes it
// (storeExact), and the principal variation and the ponder move are read
// from it when a report is printed. It has its own size option ("PVHash").
//
// Entries sit in buckets of four, aged by the transposition table's search
// generation; every field is read and written through loadRelaxed and
// storeRelaxed, as in the transposition table. Resizing and clearing happen
// only while no search runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "search/tt.h"

namespace tarvesk {

constexpr int PV_HASH_MEGABYTES_MAX = 1024;

struct PvHashEntry {
    // Aligned to 8 so that the 32-bit program, where a 64-bit member would
    // otherwise sit on 4 bytes, can still read and write the key in one
    // access (an x87 8-byte load or store there).
    alignas(8) uint64_t key;  // the full hash key
    int32_t value;
    uint16_t move;  // low 15 bits of the move word
    uint8_t depth;
    uint8_t age;
};
static_assert(sizeof(PvHashEntry) == 16);
static_assert(alignof(PvHashEntry) >= std::atomic_ref<uint64_t>::required_alignment);

// Entries kept in the record itself (1 MB): the table used when not even a
// 1 MB allocation succeeds.
constexpr size_t PV_HASH_FALLBACK_ENTRIES = ENTRIES_PER_MEGABYTE;

// The process-wide table. Start-up sizes it before any search.
struct PvHash {
    PvHashEntry* entries;  // 64-byte aligned (or the fallback)
    size_t mask;           // entries - 4
    int megabytes;
    alignas(64) PvHashEntry fallbackEntries[PV_HASH_FALLBACK_ENTRIES];
};

extern PvHash pvHash;

// The PV hash's size: clamped to 1..1024 and rounded down to a power of two,
// capped at the memory a table may take less the bytes of the engine's
// other tables and halved on failure as for the transposition table; when
// even 1 MB cannot be had the record's own table serves. Returns the
// megabytes used; a smaller size than asked is told in one "info string"
// line. The fresh table comes zeroed from the system.
int resizePvHash(int megabytes, uint64_t otherTablesBytes = 0);

// Every entry zeroed.
void clearPvHash();

// Writes an exact result: in place over the key's own entry, or else over
// the bucket's victim (the oldest, then the shallowest).
void storePvHash(uint64_t key, uint32_t move, int depth, int value);

// The move of the first of the key's four entries whose full key matches,
// or 0.
uint32_t pvHashMove(uint64_t key);

// resizePvHash with the memory limit and the allocator as parameters.
int installPvHash(int megabytes, uint64_t limitBytes, void* (*allocate)(size_t bytes));

}  // namespace tarvesk
