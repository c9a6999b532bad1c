/*
 * Sizes, clears, writes and reads a table of buckets selected by the low bits of the key. The
 * record pvHash holds the table pointer and the mask; installPvHash sets both, so it has to run
 * before a store or a lookup. Those two take no lock and access each field separately, so a reader
 * can meet an entry that is half rewritten.
 */
#include "search/pv_hash.h"

#include <algorithm>
#include <bit>

#include "core/move.h"
#include "platform/memory.h"
#include "platform/output.h"

namespace tarvesk {

PvHash pvHash;

namespace {

// The fallback array is part of the record, so it must not reach freeZeroed.
bool isOwnTable(const PvHashEntry* entries) { return entries == pvHash.fallbackEntries; }

}  // namespace

int installPvHash(int megabytes, uint64_t limitBytes, void* (*allocate)(size_t bytes)) {
    // The old table goes first, so that its memory is free for the new one.
    if (!isOwnTable(pvHash.entries)) freeZeroed(pvHash.entries);
    pvHash.entries = nullptr;
    // A request for 100 MB, for example, becomes 64.
    const int wanted = int(std::bit_floor(unsigned(std::clamp(megabytes, 1, PV_HASH_MEGABYTES_MAX))));
    int size = int(std::bit_floor(unsigned(std::min(wanted, limitMegabytes(limitBytes)))));
    for (;; size /= 2) {
        pvHash.entries = static_cast<PvHashEntry*>(allocateEntries(uint64_t(size) * ENTRIES_PER_MEGABYTE, allocate));
        if (pvHash.entries || size == 1) break;
    }
    if (!pvHash.entries) pvHash.entries = pvHash.fallbackEntries;
    pvHash.megabytes = size;
    // The entry count is a power of two, so subtracting the bucket size clears the lowest index
    // bits and a masked key lands on a bucket's first entry.
    pvHash.mask = size_t(uint64_t(size) * ENTRIES_PER_MEGABYTE - TT_BUCKET_ENTRIES);
    if (size < wanted) send("info string PVHash: not enough memory, using %d MB\n", size);
    // The fallback may still hold entries from earlier use.
    if (isOwnTable(pvHash.entries)) clearPvHash();
    return size;
}

int resizePvHash(int megabytes, uint64_t otherTablesBytes) {
    return installPvHash(megabytes, limitBeside(otherTablesBytes), allocateZeroed);
}

// Runs only while no search runs; before the first resize there is nothing
// to clear.
void clearPvHash() {
    if (!pvHash.entries) return;
    const size_t count = pvHash.mask + TT_BUCKET_ENTRIES;
    if (isOwnTable(pvHash.entries))
        std::fill_n(pvHash.entries, count, PvHashEntry{});
    else
        clearZeroed(pvHash.entries, count * sizeof(PvHashEntry));
}

void storePvHash(uint64_t key, uint32_t move, int depth, int value) {
    PvHashEntry* bucket = pvHash.entries + (size_t(key) & pvHash.mask);
    const uint8_t d = depthByte(depth);
    PvHashEntry* victim = bucket;
    unsigned victimScore = 0;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
        PvHashEntry& e = bucket[i];
        if (loadRelaxed(e.key) == key) {
            storeRelaxed(e.depth, d);
            storeRelaxed(e.value, int32_t(value));
            storeRelaxed(e.move, uint16_t(moveId(move)));
            storeRelaxed(e.age, transpositionTables.currentAge);
            return;
        }
        const unsigned score = victimPriority(loadRelaxed(e.age), loadRelaxed(e.depth));
        // On equal scores the earlier slot stays the victim.
        if (score > victimScore) {
            victimScore = score;
            victim = &e;
        }
    }
    storeRelaxed(victim->key, key);
    storeRelaxed(victim->value, int32_t(value));
    storeRelaxed(victim->move, uint16_t(moveId(move)));
    storeRelaxed(victim->depth, d);
    storeRelaxed(victim->age, transpositionTables.currentAge);
}

// A matching entry stored without a move also gives 0.
uint32_t pvHashMove(uint64_t key) {
    const PvHashEntry* bucket = pvHash.entries + (size_t(key) & pvHash.mask);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i)
        if (loadRelaxed(bucket[i].key) == key) return loadRelaxed(bucket[i].move);
    return 0;
}

}  // namespace tarvesk
