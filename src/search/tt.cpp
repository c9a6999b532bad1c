#include "search/tt.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/move.h"
#include "platform/output.h"
#include "search/pv_hash.h"

namespace tarvesk {

TranspositionTables transpositionTables;

namespace {

// A short name for the record inside this file.
constexpr TranspositionTables& tables = transpositionTables;

}  // namespace

// ---- Shared with the PV hash

uint8_t depthByte(int depth) { return uint8_t(std::clamp(depth, 0, 255)); }

unsigned victimPriority(uint8_t age, uint8_t depth) { return victimPriorityAt(tables.currentAge, age, depth); }

// A size the address space cannot express (the 32-bit program asked for
// 4 GB or more) never reaches the allocator as a small request.
void* allocateEntries(uint64_t entries, void* (*allocate)(size_t bytes)) {
    if (entries > SIZE_MAX / 16) return nullptr;
    return allocate(size_t(entries * 16));
}

int limitMegabytes(uint64_t limitBytes) { return int(std::clamp<uint64_t>(limitBytes >> 20, 1, HASH_MEGABYTES_MAX)); }

// The other tables are subtracted whole: the system counts their pages only
// once the search has written them.
uint64_t limitBeside(uint64_t otherTablesBytes) {
    const uint64_t limit = tableMemoryLimit();
    return limit > otherTablesBytes ? limit - otherTablesBytes : 0;
}

namespace {

uint16_t moveBits(uint32_t move) { return uint16_t(move & MOVE_ID_MASK); }

[[gnu::always_inline]] inline void writeEntry(TtEntry& slot, const TtEntry& value) {
    storeRelaxed(slot.check, value.check);
    storeRelaxed(slot.flags, value.flags);
    storeRelaxed(slot.age, storedAge(value.age));
    storeRelaxed(slot.depthUpper, value.depthUpper);
    storeRelaxed(slot.depthLower, value.depthLower);
    storeRelaxed(slot.valueLower, value.valueLower);
    storeRelaxed(slot.valueUpper, value.valueUpper);
    storeRelaxed(slot.move, value.move);
}

// Where a store goes: the first entry that matches the key and that the
// store may update in place, or else the victim of the bucket.
struct SlotChoice {
    TtEntry* bucket;
    int index;
    bool inPlace;
};

// fits (flags, depthUpper, depthLower) is the store's in-place test. The
// victim is the entry of the highest priority; only a strictly higher one
// replaces the running best, which starts at 0 with entry 0, so the first
// entry wins ties.
template <class Fits>
SlotChoice chooseSlot(uint64_t key, Fits fits) {
    TtEntry* bucket = bucketOf(key);
    const uint32_t check = uint32_t(key >> 32);
    const uint8_t currentAge = tables.currentAge;  // read once: the relaxed loads below keep the compiler from it
    int victim = 0;
    unsigned victimScore = 0;
#pragma GCC unroll 4
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
        const TtEntry& e = bucket[i];
        const uint8_t depthUpper = loadRelaxed(e.depthUpper);
        const uint8_t depthLower = loadRelaxed(e.depthLower);
        if (loadRelaxed(e.check) == check && fits(loadRelaxed(e.flags), depthUpper, depthLower))
            return {bucket, i, true};
        const unsigned score =
            victimPriorityAt(currentAge, generationOf(loadRelaxed(e.age)), std::max(depthUpper, depthLower));
        if (score > victimScore) {
            victimScore = score;
            victim = i;
        }
    }
    return {bucket, victim, false};
}

// An upper-bound store: in place it clears clearBits, sets setBits and
// writes the upper side; otherwise a fresh entry with only the upper bound.
template <class Fits>
void storeUpperSide(uint64_t key, int depth, int value, uint8_t clearBits, uint8_t setBits, Fits fits) {
    const uint8_t d = depthByte(depth);
    const SlotChoice choice =
        chooseSlot(key, [&](uint8_t flags, uint8_t depthUpper, uint8_t) { return d >= depthUpper && fits(flags, depthUpper); });
    TtEntry& e = choice.bucket[choice.index];
    if (!choice.inPlace) {
        writeEntry(e, TtEntry{uint32_t(key >> 32), setBits, tables.currentAge, d, 0, 0, int16_t(value), 0, 0});
        return;
    }
    storeRelaxed(e.flags, uint8_t((loadRelaxed(e.flags) & ~clearBits) | setBits));
    storeRelaxed(e.depthUpper, d);
    storeRelaxed(e.valueUpper, int16_t(value));
    storeRelaxed(e.age, storedAge(tables.currentAge));
}

// The mirror on the lower side, with the move (written also when it is 0).
template <class Fits>
void storeLowerSide(uint64_t key, uint32_t move, int depth, int value, uint8_t clearBits, uint8_t setBits,
                    Fits fits) {
    const uint8_t d = depthByte(depth);
    const SlotChoice choice =
        chooseSlot(key, [&](uint8_t flags, uint8_t, uint8_t depthLower) { return d >= depthLower && fits(flags, depthLower); });
    TtEntry& e = choice.bucket[choice.index];
    if (!choice.inPlace) {
        writeEntry(e, TtEntry{uint32_t(key >> 32), setBits, tables.currentAge, 0, d, int16_t(value), 0, moveBits(move), 0});
        return;
    }
    storeRelaxed(e.flags, uint8_t((loadRelaxed(e.flags) & ~clearBits) | setBits));
    storeRelaxed(e.depthLower, d);
    storeRelaxed(e.move, moveBits(move));
    storeRelaxed(e.valueLower, int16_t(value));
    storeRelaxed(e.age, storedAge(tables.currentAge));
}

// After an exact store into entry `index`: later entries of the bucket that
// hold the same key no deeper are emptied and aged 128 generations, which
// makes them the next victims.
void eraseLaterDuplicates(TtEntry* bucket, int index, uint64_t key, uint8_t depth) {
    TtEntry erased{};
    erased.age = uint8_t(tables.currentAge - 128);
    for (int i = index + 1; i < TT_BUCKET_ENTRIES; ++i) {
        TtEntry& e = bucket[i];
        if (entryMatches(e, key) && std::max(loadRelaxed(e.depthUpper), loadRelaxed(e.depthLower)) <= depth)
            writeEntry(e, erased);
    }
}

// ---- Allocation

bool isOwnTable(const void* entries) { return entries == tables.fallbackEntries; }

void release(void* entries) {
    if (!isOwnTable(entries)) freeZeroed(entries);
}

void releaseParts() {
    for (TtPart& part : tables.parts) {
        release(part.entries);
        part = TtPart{nullptr, 0};
    }
    tables.partCount = 0;
    tables.megabytes = 0;
}

// Allocates every part of the plan and installs them, or allocates nothing.
bool installParts(const HashPlan& plan, void* (*allocate)(size_t bytes)) {
    TtPart parts[TT_PARTS_MAX] = {};
    for (int i = 0; i < plan.partCount; ++i) {
        parts[i].entries = static_cast<TtEntry*>(allocateEntries(plan.partEntries[i], allocate));
        if (!parts[i].entries) {
            for (int j = 0; j < i; ++j) freeZeroed(parts[j].entries);
            return false;
        }
        parts[i].mask = size_t(plan.partEntries[i] - TT_BUCKET_ENTRIES);
    }
    std::copy(parts, parts + TT_PARTS_MAX, tables.parts);
    std::copy(plan.partSelector, plan.partSelector + 16, tables.partSelector);
    tables.partCount = plan.partCount;
    tables.megabytes = plan.megabytes;
    return true;
}

void installFallbackParts() {
    tables.parts[0] = TtPart{tables.fallbackEntries, TT_FALLBACK_ENTRIES - TT_BUCKET_ENTRIES};
    std::fill_n(tables.partSelector, 16, 0);
    tables.partCount = 1;
    tables.megabytes = 1;
}

// Slots of partSelector for each part, by the shape of the split: every
// part gets a share near its size, a 1 MB part included.
void fillPartSelector(HashPlan& plan) {
    int shares[TT_PARTS_MAX] = {16, 0, 0};
    if (plan.partCount == 3) {
        shares[0] = 9, shares[1] = 5, shares[2] = 2;
    } else if (plan.partCount == 2) {
        const bool halfSecond = plan.partMegabytes[0] == 2 * plan.partMegabytes[1];
        shares[0] = halfSecond ? 11 : 13;
        shares[1] = 16 - shares[0];
    }
    int slot = 0;
    for (int part = 0; part < plan.partCount; ++part)
        for (int i = 0; i < shares[part]; ++i) plan.partSelector[slot++] = uint8_t(part);
}

}  // namespace

// ---- Stores

void storeUpper(uint64_t key, int depth, int value, uint8_t extraFlags) {
    storeUpperSide(key, depth, value, FLAG_CUT_UPPER | FLAG_PV_UPPER, FLAG_UPPER | extraFlags,
                   [](uint8_t flags, uint8_t) { return !(flags & FLAG_EXACT); });
}

void storeLower(uint64_t key, uint32_t move, int depth, int value, uint8_t extraFlags) {
    storeLowerSide(key, move, depth, value, FLAG_LOWER | FLAG_ALL_LOWER | FLAG_PV_LOWER, FLAG_LOWER | extraFlags,
                   [](uint8_t flags, uint8_t) { return !(flags & FLAG_EXACT); });
}

void storeCutUpper(uint64_t key, int depth, int value) {
    storeUpperSide(key, depth, value, 0, FLAG_UPPER | FLAG_CUT_UPPER,
                   [](uint8_t flags, uint8_t depthUpper) { return depthUpper == 0 || (flags & FLAG_CUT_UPPER); });
}

void storeAllLower(uint64_t key, uint32_t move, int depth, int value) {
    storeLowerSide(key, move, depth, value, 0, FLAG_LOWER | FLAG_ALL_LOWER,
                   [](uint8_t flags, uint8_t depthLower) { return depthLower == 0 || (flags & FLAG_ALL_LOWER); });
}

void storeExact(uint64_t key, uint32_t move, int depth, int value, uint8_t flags) {
    storePvHash(key, move, depth, value);
    const uint8_t d = depthByte(depth);
    const SlotChoice choice =
        chooseSlot(key, [d](uint8_t, uint8_t depthUpper, uint8_t depthLower) { return d >= std::max(depthUpper, depthLower); });
    const int16_t v = int16_t(value);
    writeEntry(choice.bucket[choice.index], TtEntry{uint32_t(key >> 32), flags, tables.currentAge, d, d, v, v, moveBits(move), 0});
    if (choice.inPlace) eraseLaterDuplicates(choice.bucket, choice.index, key, d);
}

// ---- Probes

uint32_t bucketMove(uint64_t key) {
    const TtEntry* bucket = bucketOf(key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i)
        if (entryMatches(bucket[i], key)) return loadRelaxed(bucket[i].move);
    return 0;
}

// ---- Size, generations and fill

HashPlan planHash(int megabytes) {
    HashPlan plan{};
    unsigned size = unsigned(std::clamp(megabytes, 1, HASH_MEGABYTES_MAX));
    const int high = std::bit_width(size) - 1;
    if (high >= 2) size = (size >> (high - 2)) << (high - 2);
    plan.megabytes = int(size);
    for (unsigned rest = size; rest != 0; ++plan.partCount) {
        const unsigned part = std::bit_floor(rest);
        plan.partMegabytes[plan.partCount] = int(part);
        plan.partEntries[plan.partCount] = uint64_t(part) * ENTRIES_PER_MEGABYTE;
        rest -= part;
    }
    fillPartSelector(plan);
    return plan;
}

int installHash(int megabytes, uint64_t limitBytes, void* (*allocate)(size_t bytes)) {
    tables.currentAge = 0;
    releaseParts();
    const int wanted = planHash(megabytes).megabytes;
    int size = std::min(wanted, limitMegabytes(limitBytes));
    for (;;) {
        const HashPlan plan = planHash(size);
        if (installParts(plan, allocate)) break;
        if (plan.megabytes == 1) {
            installFallbackParts();
            break;
        }
        size = plan.megabytes / 2;
    }
    if (tables.megabytes < wanted) send("info string Hash: not enough memory, using %d MB\n", tables.megabytes);
    // A fresh table is zeroed already; the record's own may hold old entries.
    if (isOwnTable(tables.parts[0].entries)) clearHash();
    return tables.megabytes;
}

int resizeHash(int megabytes, uint64_t otherTablesBytes) {
    return installHash(megabytes, limitBeside(otherTablesBytes), allocateZeroed);
}

// Runs only while no search runs. A cleared entry is all zero: no key, no
// bounds, and 128 generations old (storedAge).
void clearHash() {
    for (int i = 0; i < tables.partCount; ++i) {
        TtEntry* entries = tables.parts[i].entries;
        const size_t count = tables.parts[i].mask + TT_BUCKET_ENTRIES;
        if (isOwnTable(entries))
            std::fill_n(entries, count, TtEntry{});
        else
            clearZeroed(entries, count * sizeof(TtEntry));
    }
    tables.currentAge = 0;
}

void startNewSearch() { tables.currentAge = uint8_t(tables.currentAge + 1); }

int hashfullPermille(uint64_t seed) {
    int count = 0;
    uint64_t x = seed;
    for (int i = 0; i < 1000; ++i) {
        const TtPart& part = tables.parts[tables.partSelector[x >> 60]];
        const TtEntry& e = part.entries[size_t(x) & (part.mask + 3)];
        if (loadRelaxed(e.check) != 0 && generationOf(loadRelaxed(e.age)) == tables.currentAge) ++count;
        x = 0x43218765edcb09afULL - x * 0x13568acf0db9742fULL;
    }
    return count;
}

}  // namespace tarvesk
