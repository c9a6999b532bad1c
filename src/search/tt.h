// The transposition table.
//
// The transposition table is the search's memory of positions already
// searched, one table for the whole process, shared by every search thread
// without locks. An entry holds two independent bounds for one position (a
// lower bound with its depth and move, an upper bound with its depth) and a
// flag byte telling which bounds are valid and which kind of node produced
// them. Entries sit in buckets of four on one 64-byte cache line; the table
// is made of up to three power-of-two parts, so that a size that is not a
// power of two still indexes without a division.
//
// Every exact store also writes the PV hash (search/pv_hash.h).
//
// Every field of the table is read and written through loadRelaxed and
// storeRelaxed (platform/memory.h). An entry can be seen half-written by
// another thread; the key check catches most of that, and every move taken
// from a table is tested for pseudo-legality before it is played.
//
// Depths are half-plies stored as bytes; values are search values stored as
// the search produced them (no mate adjustment by ply); moves are move words
// of which the low 15 bits are kept. Resizing and clearing happen only while
// no search runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace tarvesk {

// Bits of TtEntry::flags.
constexpr uint8_t FLAG_LOWER = 0x01;      // valueLower/depthLower valid
constexpr uint8_t FLAG_UPPER = 0x02;      // valueUpper/depthUpper valid
constexpr uint8_t FLAG_CUT_UPPER = 0x04;  // upper bound from an expected-cut node that failed low
constexpr uint8_t FLAG_ALL_LOWER = 0x08;  // lower bound from an expected-all node that failed high
constexpr uint8_t FLAG_EXACT = 0x10;      // both bounds equal: exact value at that depth
constexpr uint8_t FLAG_NO_MOVES = 0x20;   // the side to move had no legal move
constexpr uint8_t FLAG_PV_UPPER = 0x40;   // upper bound produced at a PV node
constexpr uint8_t FLAG_PV_LOWER = 0x80;   // lower bound produced at a PV node

constexpr int TT_BUCKET_ENTRIES = 4;
constexpr int TT_PARTS_MAX = 3;
constexpr int HASH_MEGABYTES_MAX = 65536;
// 16-byte entries: 65536 of them to the megabyte, in both tables.
constexpr uint64_t ENTRIES_PER_MEGABYTE = 65536;

struct TtEntry {
    uint32_t check;      // upper 32 bits of the position's key
    uint8_t flags;
    uint8_t age;         // storedAge of the search generation at the last write
    uint8_t depthUpper;  // 0 = no upper bound
    uint8_t depthLower;  // 0 = no lower bound
    int16_t valueLower;  // the value is at least this
    int16_t valueUpper;  // the value is at most this
    uint16_t move;       // low 15 bits of the move found with the lower bound; 0 = none
    uint16_t unused;     // makes the 16 bytes explicit; always 0
};
static_assert(sizeof(TtEntry) == 16);
static_assert(TT_BUCKET_ENTRIES * sizeof(TtEntry) == CACHE_LINE_BYTES);

// An entry keeps its search generation offset by 128 generations, so that
// the zeroed pages of a fresh or cleared table read as entries 128
// generations older than the first search: the first victims of every
// store, behind nothing written since. Entries are written and read only
// through these two.
constexpr uint8_t TT_AGE_OFFSET = 128;
constexpr uint8_t storedAge(uint8_t generation) { return uint8_t(generation + TT_AGE_OFFSET); }
constexpr uint8_t generationOf(uint8_t stored) { return uint8_t(stored - TT_AGE_OFFSET); }

// One part of the table: 2^n entries (n >= 16); mask = entries - 4, so that
// key AND mask is always the first entry of a bucket.
struct TtPart {
    TtEntry* entries;
    size_t mask;
};

// Entries kept in the record itself (1 MB): the table used when not even a
// 1 MB allocation succeeds, so that a table always works.
constexpr size_t TT_FALLBACK_ENTRIES = ENTRIES_PER_MEGABYTE;

// The process-wide table. Start-up sizes it before any search.
struct TranspositionTables {
    TtPart parts[TT_PARTS_MAX];
    int partCount;
    uint8_t partSelector[16];  // part number by the key's top 4 bits
    uint8_t currentAge;        // search generation, wraps from 255 to 0
    int megabytes;             // size of the table in use

    alignas(64) TtEntry fallbackEntries[TT_FALLBACK_ENTRIES];
};

extern TranspositionTables transpositionTables;

// ---- Stores. Depths outside 0..255 are held at the nearer end.

// The value is at most `value` (fail low). extraFlags: 0 from zero-window
// and quiescence searches, FLAG_PV_UPPER from the PV and root searches.
void storeUpper(uint64_t key, int depth, int value, uint8_t extraFlags);
// The value is at least `value`, with the move that refuted (fail high).
// extraFlags: 0 or FLAG_PV_LOWER.
void storeLower(uint64_t key, uint32_t move, int depth, int value, uint8_t extraFlags);
// Weak bounds from expected-cut nodes that failed low and expected-all nodes
// that failed high; they never overwrite a normal bound of the same entry.
void storeCutUpper(uint64_t key, int depth, int value);
void storeAllLower(uint64_t key, uint32_t move, int depth, int value);
// Exact value; flags is FLAG_EXACT, or FLAG_EXACT | FLAG_NO_MOVES for a node
// without legal moves. Also writes the PV hash.
void storeExact(uint64_t key, uint32_t move, int depth, int value, uint8_t flags);

// ---- Probes. The searches walk the bucket themselves and apply the rules
// of their node kind to the matching entries.

// The first of the four entries of the key's bucket.
inline TtEntry* bucketOf(uint64_t key) {
    const TtPart& part = transpositionTables.parts[transpositionTables.partSelector[key >> 60]];
    return part.entries + (size_t(key) & part.mask);
}

inline bool entryMatches(const TtEntry& slot, uint64_t key) { return loadRelaxed(slot.check) == uint32_t(key >> 32); }

// A copy of one entry, read field by field; its age is the generation.
inline TtEntry loadEntry(const TtEntry& slot) {
    TtEntry copy;
    copy.check = loadRelaxed(slot.check);
    copy.flags = loadRelaxed(slot.flags);
    copy.age = generationOf(loadRelaxed(slot.age));
    copy.depthUpper = loadRelaxed(slot.depthUpper);
    copy.depthLower = loadRelaxed(slot.depthLower);
    copy.valueLower = loadRelaxed(slot.valueLower);
    copy.valueUpper = loadRelaxed(slot.valueUpper);
    copy.move = loadRelaxed(slot.move);
    copy.unused = 0;
    return copy;
}

// Marks an entry as used by the current search (after a cutoff taken from it).
inline void refreshEntry(TtEntry& slot) { storeRelaxed(slot.age, storedAge(transpositionTables.currentAge)); }

// The matching entries of a key's bucket, copied in bucket order.
struct TtProbe {
    TtEntry* bucket;                      // the bucket, for refreshEntry(bucket[slot[i]])
    TtEntry entry[TT_BUCKET_ENTRIES];     // copies of the matching entries
    uint8_t slot[TT_BUCKET_ENTRIES];      // their places in the bucket
    int count;                            // number of matching entries
    uint32_t hashMove;  // the move of the matching entry with the greatest depthLower among those
                        // with a move (the first wins ties); 0 if none
};

// Inline: every node probes, and the callers' loops over the matches
// compile with the probe's own.
inline void probeHash(uint64_t key, TtProbe& probe) {
    probe.bucket = bucketOf(key);
    probe.count = 0;
    probe.hashMove = 0;
    int hashMoveDepth = -1;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
        if (!entryMatches(probe.bucket[i], key)) continue;
        const TtEntry e = loadEntry(probe.bucket[i]);
        probe.entry[probe.count] = e;
        probe.slot[probe.count] = uint8_t(i);
        ++probe.count;
        if (e.move && e.depthLower > hashMoveDepth) {
            hashMoveDepth = e.depthLower;
            probe.hashMove = e.move;
        }
    }
}

// The move of the first entry of the key's bucket that matches, or 0 (also
// when that entry has no move): the fallback of the principal-variation walk.
uint32_t bucketMove(uint64_t key);

// ---- Size, generations and fill.

// Replaces the table by one of `megabytes` (clamped to 1..65536) keeping the
// three highest set bits (100 gives 96 = 64 + 32), empty, and returns the
// megabytes in use. A request larger than the memory a table may take
// (tableMemoryLimit) less the bytes of the engine's other tables is cut
// down to that; a failed allocation is halved
// until one succeeds, and when even 1 MB cannot be had the record's own
// table is used. Either way one "info string" line tells the size in use.
// The fresh table comes zeroed from the system: nothing is written.
int resizeHash(int megabytes, uint64_t otherTablesBytes = 0);

// Every entry emptied and 128 generations old (zeroed: see storedAge);
// currentAge back to 0.
void clearHash();

// Advances currentAge, wrapping from 255 to 0; once at the start of a search.
void startNewSearch();

// Per-mille of 1000 sampled entries (over all parts, any entry) that hold a
// position and were written in the current search.
int hashfullPermille(uint64_t seed);

// ---- The sizing steps, exposed so that tests can reach the part split and
// the failure paths with small tables.

// The split of a size into at most three power-of-two parts.
struct HashPlan {
    int megabytes;  // the request after keeping its three highest set bits
    int partCount;
    int partMegabytes[TT_PARTS_MAX];
    uint64_t partEntries[TT_PARTS_MAX];
    uint8_t partSelector[16];
};

// megabytes >= 1.
HashPlan planHash(int megabytes);

// resizeHash with the memory limit and the allocator as parameters.
int installHash(int megabytes, uint64_t limitBytes, void* (*allocate)(size_t bytes));

// ---- Shared with the PV hash (search/pv_hash.h), which ages its entries
// by currentAge too.

// A depth as the tables store it, held to 0..255.
uint8_t depthByte(int depth);

// The priority of an entry as the victim of a store: older entries go
// first; among entries of one age, the shallowest. The difference of
// generations is taken mod 256, so an entry written 255 searches ago (or
// aged by an erase) counts as old.
constexpr unsigned victimPriorityAt(uint8_t currentAge, uint8_t age, uint8_t depth) {
    return unsigned(uint8_t(currentAge - age)) * 256 + (255 - depth);
}
// The same at the tables' current generation.
unsigned victimPriority(uint8_t age, uint8_t depth);

// A block for `entries` 16-byte entries from the allocator, or null; a size
// the address space cannot express is refused rather than wrapped around.
void* allocateEntries(uint64_t entries, void* (*allocate)(size_t bytes));

// The megabytes (1 to HASH_MEGABYTES_MAX) a memory limit allows.
int limitMegabytes(uint64_t limitBytes);

// The bytes a table may take beside the engine's other tables: the memory a
// table may take (tableMemoryLimit) less theirs.
uint64_t limitBeside(uint64_t otherTablesBytes);

}  // namespace tarvesk
