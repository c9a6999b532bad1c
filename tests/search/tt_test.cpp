/*
 * Checks how the transposition table and the PV hash choose, update, erase and clear entries, and
 * how both are sized when memory is short. Most entry tests lay out one four-entry bucket by hand,
 * make a single store or probe, and compare whole entries, so a stray change to a neighbouring
 * field shows too. The tables are globals of the process and keep their size and contents from one
 * test to the next. The fixtures therefore resize what they need first, and tests that force a
 * failure or a limit set their own sizes. The search age is shared by both tables, and the victim
 * choice rests on it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "search/pv_hash.h"
#include "search/tt.h"

namespace tarvesk {

// Compares the raw bytes, so the last field counts as well, though PrintTo leaves it out: two
// entries that print alike can still be unequal.
bool operator==(const TtEntry& a, const TtEntry& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// TtEntry and not in the unnamed one below. The byte fields are cast to int because a stream would
// print them as characters.
void PrintTo(const TtEntry& e, std::ostream* out) {
    *out << "{check " << e.check << " flags " << int(e.flags) << " age " << int(e.age) << " depthUpper "
         << int(e.depthUpper) << " depthLower " << int(e.depthLower) << " valueLower " << e.valueLower
         << " valueUpper " << e.valueUpper << " move " << e.move << "}";
}

namespace {

constexpr uint32_t K = 0x1234abcd;  // the check of the key most tests store
// A multiple of four within the 65536 entries of a 1 MB table, so the bucket begins at exactly
// this index.
constexpr uint32_t BUCKET = 0x5678;  // low key bits of the bucket they use

// The upper 32 bits are the check kept in the entry, the lower ones pick the bucket: keyOf(K) is
// 0x1234abcd00005678. Keys that differ only in the check therefore compete for the same four
// entries, as long as the table has a single part.
constexpr uint64_t keyOf(uint32_t check, uint32_t low = BUCKET) { return uint64_t(check) << 32 | low; }

// A table of 1 MB (one part of 65536 entries) and a PV hash of 1 MB, cleared.
class Tt : public ::testing::Test {
protected:
    void SetUp() override {
        // Fatal assertions: the tests write through the bucket pointers directly and would be
        // meaningless on a table of another size.
        ASSERT_EQ(resizeHash(1), 1);
        ASSERT_EQ(resizePvHash(1), 1);
    }
    // A check of 0 is enough here because the fixture's table has one part, so the top bits of the
    // key do not change where the bucket lies.
    static TtEntry* bucket(uint32_t low = BUCKET) { return bucketOf(keyOf(0, low)); }
    // Writes the entries past the store functions, which allows layouts that are awkward to reach
    // by storing, such as several entries with the same check or with a chosen age.
    static void setBucket(const TtEntry (&entries)[4], uint32_t low = BUCKET) {
        for (int i = 0; i < 4; ++i) bucket(low)[i] = entries[i];
    }
    static uint8_t age() { return transpositionTables.currentAge; }
    // The slot of the bucket whose check is `check`, or -1.
    static int slotOf(uint32_t check, uint32_t low = BUCKET) {
        // With duplicates the lowest slot is reported, so a test that expects a second entry has
        // to look at the slots themselves.
        for (int i = 0; i < 4; ++i)
            if (bucket(low)[i].check == check) return i;
        return -1;
    }
};

// An entry as the table holds it, written in `age` (a search generation).
TtEntry entry(uint32_t check, uint8_t flags, uint8_t age, uint8_t depthUpper, uint8_t depthLower, int16_t valueLower = 0,
              int16_t valueUpper = 0, uint16_t move = 0) {
    // The age goes through storedAge because the table does not hold the plain generation: a byte
    // of zero stands for generation 128. Comparing an age field with a plain number needs
    // generationOf.
    return TtEntry{check, flags, storedAge(age), depthUpper, depthLower, valueLower, valueUpper, move, 0};
}

// An entry's depth for this choice is the larger of its two depths, and age outweighs depth. In
// the second case the depths are 10, 4, 4 and 8, so slot 1 wins the tie with slot 2. In the modulo
// case the current age is 5: generation 6 counts as 255 searches old and generation 250 as 11, so
// slot 1 goes although it is the deepest.
TEST_F(Tt, VictimIsTheOldestThenTheShallowestAndTheFirstOnTies) {
    struct Slot {
        uint8_t age, depthUpper, depthLower;
    };
    struct Case {
        const char* what;
        Slot slots[4];
        int victim;
    };
    // The current age is 5 in every case.
    const Case cases[] = {
        {"all of the current age and one depth", {{5, 10, 10}, {5, 10, 10}, {5, 10, 10}, {5, 10, 10}}, 0},
        {"the shallowest, first of two", {{5, 10, 0}, {5, 0, 4}, {5, 4, 0}, {5, 8, 8}}, 1},
        {"the larger of the two depths counts", {{5, 2, 20}, {5, 15, 0}, {5, 30, 30}, {5, 30, 30}}, 1},
        {"one generation older beats any depth", {{5, 1, 1}, {5, 0, 1}, {4, 200, 200}, {5, 1, 0}}, 2},
        {"ages compare modulo 256", {{5, 10, 10}, {6, 30, 30}, {5, 10, 10}, {250, 10, 10}}, 1},
        {"all priorities 0: entry 0", {{5, 255, 255}, {5, 255, 0}, {5, 0, 255}, {5, 255, 255}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transpositionTables.currentAge = 5;
        TtEntry entries[4];
        // The checks 100 to 103 differ from K, so the store below finds no entry of its own and
        // has to evict one.
        for (int i = 0; i < 4; ++i)
            entries[i] = entry(100 + i, FLAG_UPPER | FLAG_LOWER, c.slots[i].age, c.slots[i].depthUpper, c.slots[i].depthLower);
        setBucket(entries);
        storeUpper(keyOf(K), 3, 7, 0);
        EXPECT_EQ(slotOf(K), c.victim);
    }
}

TEST_F(Tt, EveryStoreReplacesTheVictim) {
    // A full bucket of other keys, entry 2 the oldest: each store overwrites it with a fresh entry.
    const uint8_t now = age();
    // The cast keeps the older age right when the current one is 0: it becomes 255, still one
    // generation back.
    const TtEntry others[4] = {entry(1, FLAG_LOWER, now, 0, 9), entry(2, FLAG_LOWER, now, 0, 9),
                               entry(3, FLAG_LOWER, uint8_t(now - 1), 0, 9), entry(4, FLAG_LOWER, now, 0, 9)};
    const uint64_t key = keyOf(K);
    struct Case {
        const char* what;
        void (*store)(uint64_t key);
        TtEntry fresh;
    };
    // The fresh entry inherits nothing from the victim: the side that was not stored has depth and
    // value 0. Moves are cut to 15 bits, so 0xFFFF1234 is held as 0x1234. An exact result fills
    // both sides with the same depth and value.
    const Case cases[] = {
        {"upper", [](uint64_t k) { storeUpper(k, 6, -40, FLAG_PV_UPPER); },
         entry(K, FLAG_UPPER | FLAG_PV_UPPER, now, 6, 0, 0, -40, 0)},
        {"lower", [](uint64_t k) { storeLower(k, 0xFFFF1234, 7, 55, FLAG_PV_LOWER); },
         entry(K, FLAG_LOWER | FLAG_PV_LOWER, now, 0, 7, 55, 0, 0x1234 & 0x7FFF)},
        {"cut upper", [](uint64_t k) { storeCutUpper(k, 8, 12); }, entry(K, FLAG_UPPER | FLAG_CUT_UPPER, now, 8, 0, 0, 12)},
        {"all lower", [](uint64_t k) { storeAllLower(k, 0x0F3C, 9, -13); },
         entry(K, FLAG_LOWER | FLAG_ALL_LOWER, now, 0, 9, -13, 0, 0x0F3C)},
        {"exact", [](uint64_t k) { storeExact(k, 0x28C5, 10, 321, FLAG_EXACT | FLAG_NO_MOVES); },
         entry(K, FLAG_EXACT | FLAG_NO_MOVES, now, 10, 10, 321, 321, 0x28C5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setBucket(others);
        c.store(key);
        EXPECT_EQ(bucket()[2], c.fresh);
        // The neighbours must stay byte for byte, ages included.
        for (int i : {0, 1, 3}) EXPECT_EQ(bucket()[i], others[i]);
    }
}

// Saturation matters here: plain truncation to a byte would turn 300 into 44 and make a very deep
// result look shallow.
TEST_F(Tt, DepthsBeyondAByteAreHeldAt255) {
    storeLower(keyOf(K), 0x111, 300, 5, 0);
    EXPECT_EQ(bucket()[0].depthLower, 255);
}

TEST_F(Tt, UpperBoundUpdatesInPlaceAndKeepsTheLowerSide) {
    const uint8_t all = FLAG_LOWER | FLAG_UPPER | FLAG_CUT_UPPER | FLAG_PV_UPPER | FLAG_PV_LOWER;
    // The old upper depth is 6 and so is the new one: equal depth is enough to replace the bound
    // in place. The age moves up from three generations back to the current one.
    bucket()[1] = entry(K, all, uint8_t(age() - 3), 6, 9, 40, 70, 0x123);
    storeUpper(keyOf(K), 6, 55, 0);
    // The cut and PV marks of the old upper bound go; the lower side stays.
    EXPECT_EQ(bucket()[1], entry(K, FLAG_LOWER | FLAG_UPPER | FLAG_PV_LOWER, age(), 6, 9, 40, 55, 0x123));

    // A shallower upper bound does not replace it: a second entry for the key.
    storeUpper(keyOf(K), 4, 10, FLAG_PV_UPPER);
    // Depth 4 is below the 6 held in slot 1, so the bound goes to the victim, here the first empty
    // slot. The key now has two entries at once, which probes have to allow for.
    EXPECT_EQ(bucket()[0], entry(K, FLAG_UPPER | FLAG_PV_UPPER, age(), 4, 0, 0, 10, 0));
    EXPECT_EQ(bucket()[1].valueUpper, 55);
}

TEST_F(Tt, LowerBoundUpdatesInPlaceWithItsMoveEvenWhenItIsNone) {
    const uint8_t all = FLAG_LOWER | FLAG_UPPER | FLAG_ALL_LOWER | FLAG_PV_LOWER | FLAG_PV_UPPER;
    bucket()[2] = entry(K, all, uint8_t(age() - 3), 8, 5, 40, 70, 0x123);
    // The new lower depth 7 beats the old 5. Both marks of the old lower bound are dropped, and
    // the PV mark returns only because this store passes it.
    storeLower(keyOf(K), 0xABCDE, 7, 45, FLAG_PV_LOWER);
    EXPECT_EQ(bucket()[2], entry(K, FLAG_LOWER | FLAG_UPPER | FLAG_PV_UPPER | FLAG_PV_LOWER, age(), 8, 7, 45, 70, 0xABCDE & 0x7FFF));
    // A store without a move wipes the move held so far, so that the move and the bound in an
    // entry come from the same store.
    storeLower(keyOf(K), 0, 7, 46, 0);
    EXPECT_EQ(bucket()[2], entry(K, FLAG_LOWER | FLAG_UPPER | FLAG_PV_UPPER, age(), 8, 7, 46, 70, 0));
    EXPECT_EQ(slotOf(K), 2);  // no second entry was made
}

TEST_F(Tt, BoundStoresLeaveAnExactEntryAloneAndWriteASecondEntry) {
    // The bounds stored below have depth 25 against the exact entry's 20, so it is the exact flag
    // and not depth that protects it. It also has to escape as victim, which is why another slot
    // is given depth 5.
    const TtEntry exact = entry(K, FLAG_EXACT, age(), 20, 20, 33, 33, 0x456);
    setBucket({exact, entry(1, FLAG_LOWER, age(), 0, 30), entry(2, FLAG_LOWER, age(), 0, 5), entry(3, FLAG_LOWER, age(), 0, 30)});
    storeUpper(keyOf(K), 25, -100, 0);
    EXPECT_EQ(bucket()[0], exact);
    EXPECT_EQ(bucket()[2], entry(K, FLAG_UPPER, age(), 25, 0, 0, -100, 0));

    setBucket({exact, entry(1, FLAG_LOWER, age(), 0, 30), entry(2, FLAG_LOWER, age(), 0, 30), entry(3, FLAG_LOWER, age(), 0, 5)});
    storeLower(keyOf(K), 0x789, 25, 100, 0);
    EXPECT_EQ(bucket()[0], exact);
    EXPECT_EQ(bucket()[3], entry(K, FLAG_LOWER, age(), 0, 25, 100, 0, 0x789));
}

// The weak bounds of expected-cut and expected-all nodes carry their own flag
// (which the other node kind refuses) and never displace a normal bound; a
// normal bound stored over a weak one in place drops the mark.
TEST_F(Tt, WeakUpperBoundNeverOverwritesANormalOne) {
    // Its upper depth is 5 and the weak bound comes with 9: greater depth does not let a weak
    // bound replace a normal one.
    const TtEntry normal = entry(K, FLAG_UPPER | FLAG_LOWER, age(), 5, 7, 10, 20, 0x99);
    bucket()[0] = normal;
    storeCutUpper(keyOf(K), 9, -5);
    EXPECT_EQ(bucket()[0], normal);
    EXPECT_EQ(bucket()[1], entry(K, FLAG_UPPER | FLAG_CUT_UPPER, age(), 9, 0, 0, -5));

    // Over a weak bound, a deeper weak bound goes in place, a shallower one not.
    storeCutUpper(keyOf(K), 11, -6);
    EXPECT_EQ(bucket()[1], entry(K, FLAG_UPPER | FLAG_CUT_UPPER, age(), 11, 0, 0, -6));
    // Depth 3 is below the 11 in slot 1, so a third entry for the key appears in the next empty
    // slot.
    storeCutUpper(keyOf(K), 3, -7);
    EXPECT_EQ(bucket()[2], entry(K, FLAG_UPPER | FLAG_CUT_UPPER, age(), 3, 0, 0, -7));

    // A normal upper bound stored in place over a weak one clears the mark.
    bucket(0x100)[0] = entry(K, FLAG_UPPER | FLAG_CUT_UPPER, age(), 6, 0, 0, -5);
    storeUpper(keyOf(K, 0x100), 6, -8, 0);
    EXPECT_EQ(bucket(0x100)[0], entry(K, FLAG_UPPER, age(), 6, 0, 0, -8));
}

TEST_F(Tt, WeakUpperBoundJoinsAnEntryWithoutUpperBound) {
    // There is no upper bound to protect, so the weak one is added whatever its depth. The values
    // 30 below and 25 above show that crossing bounds are stored as given; the store does not
    // reconcile them.
    bucket()[0] = entry(K, FLAG_LOWER | FLAG_PV_LOWER, uint8_t(age() - 1), 0, 7, 30, 0, 0x321);
    storeCutUpper(keyOf(K), 4, 25);
    EXPECT_EQ(bucket()[0], entry(K, FLAG_LOWER | FLAG_PV_LOWER | FLAG_UPPER | FLAG_CUT_UPPER, age(), 4, 7, 30, 25, 0x321));
}

TEST_F(Tt, WeakLowerBoundNeverOverwritesANormalOne) {
    const TtEntry normal = entry(K, FLAG_UPPER | FLAG_LOWER, age(), 5, 7, 10, 20, 0x99);
    bucket()[0] = normal;
    storeAllLower(keyOf(K), 0x77, 9, 15);
    EXPECT_EQ(bucket()[0], normal);
    EXPECT_EQ(bucket()[1], entry(K, FLAG_LOWER | FLAG_ALL_LOWER, age(), 0, 9, 15, 0, 0x77));

    // Equal depth is enough for one weak bound to replace another in place; both the value and the
    // move are renewed.
    storeAllLower(keyOf(K), 0x78, 9, 16);
    EXPECT_EQ(bucket()[1], entry(K, FLAG_LOWER | FLAG_ALL_LOWER, age(), 0, 9, 16, 0, 0x78));

    bucket(0x100)[0] = entry(K, FLAG_LOWER | FLAG_ALL_LOWER, age(), 0, 9, 16, 0, 0x78);
    storeLower(keyOf(K, 0x100), 0x79, 10, 17, 0);
    EXPECT_EQ(bucket(0x100)[0], entry(K, FLAG_LOWER, age(), 0, 10, 17, 0, 0x79));

    // Joins an entry that holds only an upper bound, keeping its flags.
    bucket()[3] = entry(K + 1, FLAG_UPPER | FLAG_CUT_UPPER, age(), 6, 0, 0, -3);
    storeAllLower(keyOf(K + 1), 0x7A, 2, 1);
    EXPECT_EQ(bucket()[3], entry(K + 1, FLAG_UPPER | FLAG_CUT_UPPER | FLAG_LOWER | FLAG_ALL_LOWER, age(), 6, 2, 1, -3, 0x7A));
}

TEST_F(Tt, ExactStoreTakesTheFirstEntryItIsAtLeastAsDeepAs) {
    // Slot 1 matches the key but is 12 deep against the new 10, so it is passed over. Slot 2 is 6
    // deep and is overwritten whole, its upper bound included.
    setBucket({entry(1, FLAG_LOWER, age(), 0, 30), entry(K, FLAG_LOWER, age(), 0, 12, 5, 0, 0x11),
               entry(K, FLAG_UPPER, age(), 6, 0, 0, 9), entry(2, FLAG_LOWER, age(), 0, 30)});
    const TtEntry deeper = bucket()[1];
    storeExact(keyOf(K), 0x22, 10, 7, FLAG_EXACT);
    EXPECT_EQ(bucket()[1], deeper);
    EXPECT_EQ(bucket()[2], entry(K, FLAG_EXACT, age(), 10, 10, 7, 7, 0x22));
}

// The larger depth of each duplicate decides. With a new depth of 10, slot 1 (8) takes the result,
// slot 2 (12) stays and slot 3 (10) is erased, since an equal depth adds nothing to an exact
// result.
TEST_F(Tt, ExactStoreErasesLaterDuplicatesNoDeeper) {
    transpositionTables.currentAge = 40;
    setBucket({entry(1, FLAG_LOWER, 40, 0, 30), entry(K, FLAG_LOWER, 40, 0, 8, 5, 0, 0x11),
               entry(K, FLAG_UPPER | FLAG_LOWER, 40, 12, 3, 1, 9, 0x12), entry(K, FLAG_UPPER, 40, 10, 0, 0, 4)});
    const TtEntry deeper = bucket()[2];
    storeExact(keyOf(K), 0x22, 10, 7, FLAG_EXACT);
    EXPECT_EQ(bucket()[1], entry(K, FLAG_EXACT, 40, 10, 10, 7, 7, 0x22));
    EXPECT_EQ(bucket()[2], deeper);
    // An erased entry looks like one in a cleared table: no check, no flags, and an age 128
    // generations back. From age 40 that is 168 modulo 256.
    EXPECT_EQ(bucket()[3], entry(0, 0, uint8_t(40 - 128), 0, 0));
    // The erased entry is the next victim.
    storeUpper(keyOf(K + 1), 30, 0, 0);
    EXPECT_EQ(slotOf(K + 1), 3);
}

TEST_F(Tt, ExactStoreDeeperThanNothingGoesToTheVictim) {
    // Both entries for the key are deeper than 10, so neither may be overwritten. Slot 2 is then
    // the victim because it is one generation older, despite its depth of 40.
    setBucket({entry(K, FLAG_LOWER, age(), 0, 12), entry(K, FLAG_UPPER, age(), 14, 0), entry(3, FLAG_LOWER, uint8_t(age() - 1), 0, 40),
               entry(4, FLAG_LOWER, age(), 0, 40)});
    storeExact(keyOf(K), 0x22, 10, 7, FLAG_EXACT);
    EXPECT_EQ(bucket()[2], entry(K, FLAG_EXACT, age(), 10, 10, 7, 7, 0x22));
    EXPECT_EQ(bucket()[0].depthLower, 12);
    EXPECT_EQ(bucket()[1].depthUpper, 14);
}

TEST_F(Tt, ProbeCopiesTheMatchingEntriesAndPicksTheDeepestLowerBoundMove) {
    // Slot 2 has the deepest lower bound, 9, but no move, so it must not blank the move found in
    // slot 0. Slot 3 has the same depth as slot 0 and does not displace it.
    setBucket({entry(K, FLAG_LOWER, 200, 0, 5, 0, 0, 0xA), entry(K + 1, FLAG_LOWER, 200, 0, 20, 0, 0, 0xB),
               entry(K, FLAG_UPPER | FLAG_LOWER, 200, 30, 9, 0, 0, 0), entry(K, FLAG_LOWER, 200, 0, 5, 0, 0, 0xC)});
    TtProbe probe;
    probeHash(keyOf(K), probe);
    ASSERT_EQ(probe.count, 3);
    EXPECT_EQ(probe.slot[0], 0);
    EXPECT_EQ(probe.slot[1], 2);
    EXPECT_EQ(probe.slot[2], 3);
    EXPECT_EQ(probe.entry[1], loadEntry(bucket()[2]));
    EXPECT_EQ(probe.hashMove, 0xAu);  // entry 2 has no move, entry 3 only ties
    EXPECT_EQ(bucketMove(keyOf(K)), 0xAu);

    bucket()[3].depthLower = 6;
    probeHash(keyOf(K), probe);
    EXPECT_EQ(probe.hashMove, 0xCu);

    startNewSearch();
    // The probe holds copies, so the refresh has to go through the bucket pointer and the
    // remembered slot number. Here slot[2] is 3, and slot 0 keeps its old age.
    refreshEntry(probe.bucket[probe.slot[2]]);
    EXPECT_EQ(generationOf(bucket()[3].age), age());
    EXPECT_EQ(generationOf(bucket()[0].age), 200);

    // The probe object is used again on purpose: a miss has to reset the count and move left by
    // the hit before it.
    probeHash(keyOf(K + 2), probe);
    EXPECT_EQ(probe.count, 0);
    EXPECT_EQ(probe.hashMove, 0u);
    EXPECT_EQ(bucketMove(keyOf(K + 2)), 0u);
}

// The zeroed pages of a cleared table are empty entries 128 generations
// old, so that every store takes them before anything written since.
TEST_F(Tt, ClearEmptiesEveryEntryAndAgesIt128) {
    // Two searches move the age off 0, so that the check after clearing proves a reset.
    startNewSearch();
    startNewSearch();
    storeExact(keyOf(K), 1, 2, 3, FLAG_EXACT);
    // 0xFFFC is the last bucket of the 65536 entries, so a clear that stops short of the end is
    // caught.
    storeLower(keyOf(K + 1, 0xFFFC), 1, 2, 3, 0);
    clearHash();
    EXPECT_EQ(age(), 0);
    const TtEntry cleared = entry(0, 0, 128, 0, 0);
    const TtPart& part = transpositionTables.parts[0];
    size_t unlike = 0;
    // The mask is the entry count less 4, so mask + 4 runs over the whole part. Mismatches are
    // counted to give one failure instead of thousands.
    for (size_t i = 0; i < part.mask + 4; ++i) unlike += !(part.entries[i] == cleared);
    EXPECT_EQ(unlike, 0u);
}

TEST_F(Tt, AgeAdvancesOncePerSearchAndWraps) {
    transpositionTables.currentAge = 254;
    startNewSearch();
    storeUpper(keyOf(K), 1, 1, 0);
    EXPECT_EQ(generationOf(bucket()[0].age), 255);
    startNewSearch();
    EXPECT_EQ(age(), 0);
}

// Marks every entry of every part, or only those of one part, as written in
// the current search.
void markEntries(int onlyPart = -1) {
    for (int p = 0; p < transpositionTables.partCount; ++p) {
        if (onlyPart >= 0 && p != onlyPart) continue;
        const TtPart& part = transpositionTables.parts[p];
        for (size_t i = 0; i < part.mask + 4; ++i) {
            // The check has to be nonzero, because an entry with check 0 is taken as empty and
            // would not be counted.
            part.entries[i].check = 1;
            part.entries[i].age = storedAge(transpositionTables.currentAge);
        }
    }
}

TEST(HashFull, CountsSampledEntriesOfTheCurrentSearchOverAllParts) {
    // 7 MB splits into parts of 4, 2 and 1 MB, so the samples have to be spread over three parts
    // of unequal size.
    ASSERT_EQ(resizeHash(7), 7);
    for (uint64_t seed : {0ull, 12345ull, 0xFEDCBA9876543210ull}) EXPECT_EQ(hashfullPermille(seed), 0);
    markEntries();
    for (uint64_t seed : {0ull, 12345ull, 0xFEDCBA9876543210ull}) EXPECT_EQ(hashfullPermille(seed), 1000);
    startNewSearch();
    EXPECT_EQ(hashfullPermille(99), 0);

    // Part 0 has 9 of the 16 selector slots: about 9/16 of the samples.
    clearHash();
    markEntries(0);
    // 9/16 gives 562 per thousand. The result comes from a sample and not a full count, hence the
    // tolerance.
    EXPECT_NEAR(hashfullPermille(777), 1000 * 9 / 16, 60);
    clearHash();
    markEntries(2);
    EXPECT_NEAR(hashfullPermille(777), 1000 * 2 / 16, 40);

    // Any entry is sampled, not only the first of a bucket.
    clearHash();
    markEntries();
    for (int p = 0; p < transpositionTables.partCount; ++p) {
        const TtPart& part = transpositionTables.parts[p];
        // Emptying the first entry of each bucket leaves three quarters filled, so 750 is
        // expected. Sampling only first entries would give 0.
        for (size_t i = 0; i < part.mask + 4; i += 4) part.entries[i].check = 0;
    }
    EXPECT_NEAR(hashfullPermille(777), 750, 60);

    // Entries of the current age without a position do not count.
    clearHash();
    markEntries();
    for (int p = 0; p < transpositionTables.partCount; ++p) {
        const TtPart& part = transpositionTables.parts[p];
        for (size_t i = 0; i < part.mask + 4; ++i) part.entries[i].check = 0;
    }
    EXPECT_EQ(hashfullPermille(5), 0);
}

TEST(HashPlan, SplitsIntoAtMostThreePowerOfTwoParts) {
    struct Case {
        int requested, used;
        std::vector<int> parts;   // megabytes of each part
        std::vector<int> shares;  // selector slots of each part
    };
    // The used size is the sum of the parts. The shares are each part's fraction of 16 selector
    // slots, rounded: 7 MB gives 9.1, 4.6 and 2.3, so 9, 5 and 2. For 100 MB the remaining 4 MB
    // stay unused. Requests below 1 are raised to 1 and those above 65536 are cut to it.
    const Case cases[] = {
        {1, 1, {1}, {16}},
        {0, 1, {1}, {16}},
        {-7, 1, {1}, {16}},
        {3, 3, {2, 1}, {11, 5}},
        {5, 5, {4, 1}, {13, 3}},
        {7, 7, {4, 2, 1}, {9, 5, 2}},
        {32, 32, {32}, {16}},
        {48, 48, {32, 16}, {11, 5}},
        {100, 96, {64, 32}, {11, 5}},
        {1000, 896, {512, 256, 128}, {9, 5, 2}},
        {40, 40, {32, 8}, {13, 3}},
        {65535, 57344, {32768, 16384, 8192}, {9, 5, 2}},
        {65536, 65536, {65536}, {16}},
        {70000, 65536, {65536}, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        const HashPlan plan = planHash(c.requested);
        EXPECT_EQ(plan.megabytes, c.used);
        ASSERT_EQ(plan.partCount, int(c.parts.size()));
        std::vector<int> shares(plan.partCount, 0);
        int previous = 0;
        for (int slot = 0; slot < 16; ++slot) {
            // Fatal, because the value is used as an index into shares just below.
            ASSERT_LT(plan.partSelector[slot], plan.partCount);
            EXPECT_GE(plan.partSelector[slot], previous);  // the slots of a part are consecutive
            previous = plan.partSelector[slot];
            ++shares[plan.partSelector[slot]];
        }
        for (int p = 0; p < plan.partCount; ++p) {
            EXPECT_EQ(plan.partMegabytes[p], c.parts[p]);
            // A megabyte holds 65536 entries of 16 bytes. The widening comes before the shift
            // because 65536 MB gives 2^32 entries, one more than 32 bits can hold.
            EXPECT_EQ(plan.partEntries[p], uint64_t(c.parts[p]) << 16);
        }
        EXPECT_EQ(shares, c.shares);
    }
    EXPECT_EQ(planHash(65536).partEntries[0], uint64_t(1) << 32);
    EXPECT_EQ(planHash(32).partEntries[0], uint64_t(1) << 21);
}

// Resizes of the table; the exact stores in them also need a PV hash.
class HashResize : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(resizePvHash(1), 1); }
};

// Which part the key's top four bits choose, in a table really allocated.
TEST_F(HashResize, KeysGoToThePartOfTheirTopBits) {
    struct Case {
        int megabytes;
        std::vector<int> partOfTopBits;
    };
    const Case cases[] = {
        {48, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2}},
        {5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        ASSERT_EQ(resizeHash(c.megabytes), c.megabytes);
        const HashPlan plan = planHash(c.megabytes);
        for (int p = 0; p < plan.partCount; ++p) {
            const TtPart& part = transpositionTables.parts[p];
            // Masking with the count less 4 clears the two lowest index bits, so a key lands on
            // the first entry of a bucket.
            EXPECT_EQ(part.mask, plan.partEntries[p] - 4);
            // Four 16-byte entries fill 64 bytes. With the part aligned to that, no bucket
            // straddles two cache lines.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(part.entries) % 64, 0u);
        }
        for (uint64_t top = 0; top < 16; ++top) {
            // All zeros and all ones reach the first and last bucket of a part, where an index
            // error would leave the allocation.
            for (uint64_t low : {uint64_t(0), uint64_t(0xFFFFFFFF), uint64_t(0x9E3779B9)}) {
                const uint64_t key = top << 60 | uint64_t(0x0ABCDEF0) << 32 | low;
                const TtPart& part = transpositionTables.parts[c.partOfTopBits[top]];
                const TtEntry* first = bucketOf(key);
                EXPECT_GE(first, part.entries);
                EXPECT_LE(first + 4, part.entries + part.mask + 4);
                EXPECT_EQ((first - part.entries) % 4, 0);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
            }
        }
        // A key stored in each part is found again there.
        auto keyWithTop = [](uint64_t top) { return top << 60 | (top + 1) << 40 | (0x1234560 + top * 64); };
        for (uint64_t top = 0; top < 16; ++top) storeExact(keyWithTop(top), uint32_t(top + 1), 4, 0, FLAG_EXACT);
        for (uint64_t top = 0; top < 16; ++top) EXPECT_EQ(bucketMove(keyWithTop(top)), top + 1);
    }
}

TEST_F(HashResize, RepliesWithTheMegabytesInUseAndSaysNothingWhenAllWasHad) {
    struct Case {
        int requested, used;
    };
    // Rounding 100 down to 96 or raising 0 to 1 is not a shortage of memory, so it must not print
    // the message.
    for (const Case c : {Case{1, 1}, Case{7, 7}, Case{48, 48}, Case{100, 96}, Case{0, 1}}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(resizeHash(c.requested), c.used);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(transpositionTables.megabytes, c.used);
    }
}

// Allocators for the failure paths. Each records the sizes asked for.
std::vector<size_t> requests;

// The limit applies to a single request, and a table makes one request per part, so a table larger
// than 8 MB in total can still succeed.
void* allocateAtMost8Megabytes(size_t bytes) {
    requests.push_back(bytes);
    return bytes <= (size_t(8) << 20) ? allocateZeroed(bytes) : nullptr;
}

void* allocateNothing(size_t bytes) {
    requests.push_back(bytes);
    return nullptr;
}

TEST_F(HashResize, FailedAllocationHalvesUntilATableIsHad) {
    // The record of requests is shared by the tests that use these allocators and has to be
    // emptied first.
    requests.clear();
    ::testing::internal::CaptureStdout();
    // 96 MB (64 + 32) fails, 48 (32 + 16) fails, 24 (16 + 8) fails, 12 (8 + 4) works.
    EXPECT_EQ(installHash(100, UINT64_MAX, allocateAtMost8Megabytes), 12);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Hash: not enough memory, using 12 MB\n");
    EXPECT_EQ(transpositionTables.partCount, 2);
    EXPECT_EQ(transpositionTables.parts[1].mask, (size_t(4) << 16) - 4);
    auto keyWithTop = [](uint64_t top) { return top << 60 | 0xABC00000000 | top * 64; };
    for (uint64_t top = 0; top < 16; ++top) storeLower(keyWithTop(top), 100 + uint32_t(top), 2, 0, 0);
    for (uint64_t top = 0; top < 16; ++top) EXPECT_EQ(bucketMove(keyWithTop(top)), 100 + top);
}

// The largest request of the 32-bit program, 4 GB and more for one part,
// must not wrap around into a small size: the allocator only ever sees
// whole power-of-two megabytes.
TEST_F(HashResize, HugeRequestsReachTheAllocatorOnlyAsSizesItCanHold) {
    requests.clear();
    ::testing::internal::CaptureStdout();
    // One part of 65536 MB is halved until 8 MB is granted.
    EXPECT_EQ(installHash(65536, UINT64_MAX, allocateAtMost8Megabytes), 8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Hash: not enough memory, using 8 MB\n");
    ASSERT_FALSE(requests.empty());
    for (size_t bytes : requests) {
        // A byte count wrapped in 32 bits would arrive as 0 and fail here.
        EXPECT_GE(bytes, size_t(1) << 20);
        EXPECT_TRUE(std::has_single_bit(bytes)) << bytes;
    }
    EXPECT_EQ(requests.back(), size_t(8) << 20);
}

TEST_F(HashResize, WithNoMemoryAtAllTheRecordsOwnTableServes) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(installHash(64, UINT64_MAX, allocateNothing), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Hash: not enough memory, using 1 MB\n");
    EXPECT_EQ(transpositionTables.parts[0].entries, transpositionTables.fallbackEntries);
    EXPECT_EQ(transpositionTables.parts[0].mask, TT_FALLBACK_ENTRIES - 4);
    EXPECT_EQ(hashfullPermille(1), 0);  // the table was cleared
    // The top four bits are all ones, so this also shows that the selector sends the last slot to
    // the single part, even after a table of several parts.
    storeExact(0xFEDCBA9876543210, 0x1AB, 6, 10, FLAG_EXACT);
    EXPECT_EQ(bucketMove(0xFEDCBA9876543210), 0x1ABu);

    // The next resize gets real memory again and leaves the record's table be.
    EXPECT_EQ(resizeHash(2), 2);
    EXPECT_NE(transpositionTables.parts[0].entries, transpositionTables.fallbackEntries);
}

TEST_F(HashResize, RequestsAreCutToTheMemoryLimit) {
    ::testing::internal::CaptureStdout();
    // The limit is applied before the split: 40 MB is usable in full as 32 + 8, where halving the
    // 96 MB plan would have given 24.
    EXPECT_EQ(installHash(100, uint64_t(40) << 20, allocateZeroed), 40);
    // A limit below one megabyte still yields the smallest table, and from the allocator, not the
    // built-in one.
    EXPECT_EQ(installHash(100, 1000, allocateZeroed), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "info string Hash: not enough memory, using 40 MB\ninfo string Hash: not enough memory, using 1 MB\n");
    EXPECT_NE(transpositionTables.parts[0].entries, transpositionTables.fallbackEntries);
}

// A table leaves room for the engine's other tables: with them as large as
// the whole limit, the smallest table is what remains.
TEST_F(HashResize, TheOtherTablesCountAgainstTheLimit) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(resizeHash(64, tableMemoryLimit()), 1);
    // The other tables exceed the limit here. An unchecked subtraction would wrap around to a huge
    // allowance, where 1 MB is expected.
    EXPECT_EQ(resizePvHash(64, UINT64_MAX), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "info string Hash: not enough memory, using 1 MB\ninfo string PVHash: not enough memory, using 1 MB\n");
    EXPECT_EQ(resizeHash(64, uint64_t(1) << 20), 64);
    // Brings the PV hash back to a normal small table after the squeezed one.
    EXPECT_EQ(resizePvHash(1), 1);
}

TEST_F(HashResize, TheMemoryLimitIsHalfThePhysicalMemoryAndFitsTheAddressSpace) {
    const uint64_t physical = physicalMemoryBytes();
    ASSERT_GT(physical, 0u);
    EXPECT_LE(tableMemoryLimit(), physical / 2);
    // Half of SIZE_MAX matters in a 32-bit build, where physical memory can exceed what the
    // process can address.
    EXPECT_LE(tableMemoryLimit(), uint64_t(SIZE_MAX / 2));
    EXPECT_LE(tableMemoryLimit(), availableMemoryBytes());
}

TEST_F(Tt, PvHashKeepsExactResultsByTheFullKey) {
    const uint64_t key = keyOf(K);
    // An exact store writes the PV hash as well as the main table; both hold the move cut to 15
    // bits, 0x1234.
    storeExact(key, 0xF1234, 6, 50, FLAG_EXACT);
    EXPECT_EQ(pvHashMove(key), 0x1234u);
    // A key that differs only in bits that neither the bucket index nor the
    // check sees: the main table takes it for the same position, the PV hash
    // does not.
    const uint64_t twin = key ^ (uint64_t(1) << 20);
    EXPECT_EQ(pvHashMove(twin), 0u);
    EXPECT_EQ(bucketMove(twin), 0x1234u);
    EXPECT_EQ(pvHashMove(keyOf(K + 1)), 0u);
}

TEST_F(Tt, PvHashUpdatesItsEntryInPlaceOrReplacesTheVictim) {
    // The bucket is found as in the main table, but there is one part, so the mask alone is
    // enough.
    PvHashEntry* pvBucket = pvHash.entries + (keyOf(K) & pvHash.mask);
    storePvHash(keyOf(K), 0x11, 4, 10);
    // Unlike a bound in the main table, a shallower result for the same key replaces the deeper
    // one, and no second entry appears.
    storePvHash(keyOf(K), 0x22, 2, 20);
    EXPECT_EQ(pvHashMove(keyOf(K)), 0x22u);
    EXPECT_EQ(pvBucket[0].depth, 2);
    EXPECT_EQ(pvBucket[0].value, 20);
    EXPECT_EQ(pvBucket[1].key, 0u);

    // Full bucket of one age: the shallowest goes; an older entry goes first.
    storePvHash(keyOf(K + 1), 0x33, 9, 0);
    storePvHash(keyOf(K + 2), 0x44, 7, 0);
    storePvHash(keyOf(K + 3), 0x55, 5, 0);
    // The bucket now holds depths 2, 9, 7 and 5, so the entry for K in slot 0 has to go.
    storePvHash(keyOf(K + 4), 0x66, 8, 0);
    EXPECT_EQ(pvBucket[0].key, keyOf(K + 4));
    EXPECT_EQ(pvHashMove(keyOf(K)), 0u);
    // Slot 2 is 7 deep and slot 3 only 5, so taking slot 2 shows that age comes before depth. This
    // table keeps the age as a plain generation, without storedAge.
    pvBucket[2].age = uint8_t(transpositionTables.currentAge - 1);
    storePvHash(keyOf(K + 5), 0x77, 1, 0);
    EXPECT_EQ(pvBucket[2].key, keyOf(K + 5));
    EXPECT_EQ(pvBucket[2].age, transpositionTables.currentAge);
    EXPECT_EQ(pvHashMove(keyOf(K + 1)), 0x33u);
}

TEST(PvHashResize, RoundsDownToAPowerOfTwoAndClears) {
    struct Case {
        int requested, used;
    };
    // This table is a single power of two and not a sum of parts, so 3 MB becomes 2 and 6 becomes
    // 4.
    for (const Case c : {Case{1, 1}, Case{3, 2}, Case{0, 1}, Case{6, 4}}) {
        EXPECT_EQ(resizePvHash(c.requested), c.used);
        EXPECT_EQ(pvHash.megabytes, c.used);
        EXPECT_EQ(pvHash.mask, size_t(c.used) * 65536 - 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pvHash.entries) % 64, 0u);
    }
    storePvHash(0x1234, 5, 5, 5);
    clearPvHash();
    EXPECT_EQ(pvHashMove(0x1234), 0u);
    EXPECT_EQ(pvHash.entries[0].key, 0u);
}

TEST(PvHashResize, FailuresAndLimitsGiveASmallerWorkingTable) {
    requests.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(installPvHash(5000, UINT64_MAX, allocateNothing), 1);
    // 64, 32 and 16 MB are refused before 8 is granted.
    EXPECT_EQ(installPvHash(64, UINT64_MAX, allocateAtMost8Megabytes), 8);
    // The limit of 5 MB is rounded down to a power of two, 4.
    EXPECT_EQ(installPvHash(64, uint64_t(5) << 20, allocateZeroed), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "info string PVHash: not enough memory, using 1 MB\n"
              "info string PVHash: not enough memory, using 8 MB\n"
              "info string PVHash: not enough memory, using 4 MB\n");
    EXPECT_EQ(requests.front(), size_t(1024) << 20);  // the request was clamped to 1024 MB first

    ::testing::internal::CaptureStdout();
    // Installed again with no memory so that the built-in table is in use for the checks below;
    // the message is captured only to keep it out of the output.
    EXPECT_EQ(installPvHash(2, UINT64_MAX, allocateNothing), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(pvHash.entries, pvHash.fallbackEntries);
    storePvHash(0xABCDEF, 0x321, 3, 3);
    EXPECT_EQ(pvHashMove(0xABCDEF), 0x321u);
    // Leaves the built-in table for allocated memory, so later tests do not start on the fallback.
    EXPECT_EQ(resizePvHash(1), 1);
    EXPECT_NE(pvHash.entries, pvHash.fallbackEntries);
}

}  // namespace
}  // namespace tarvesk
