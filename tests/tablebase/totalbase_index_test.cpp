// TotalBase numbering: layouts, king tables, transforms, position numbers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tablebase/totalbase_index.h"
#include "tablebase/totalbase_support.h"

using namespace tarvesk;
using tarvesk::testing::layoutOfName;

namespace {

struct LayoutCase {
    const char* name;
    std::vector<int32_t> slotSize;
    bool hasPawns;
    uint64_t positionCount;
};

const LayoutCase LAYOUT_CASES[] = {
    {"KQKR", {64, 64, 1, 1}, false, 64ull * 64 * 462},
    {"KRRKq", {2016, 1, 64, 1}, false, 2016ull * 64 * 462},
    {"KZK", {40, 1, 1, 1}, true, 40ull * 1806},
    {"KPPPK", {17296, 1, 1, 1}, true, 17296ull * 1806},
    {"KRRRKQ", {41664, 1, 1, 64}, false, 41664ull * 64 * 462},
    {"KQKRRR", {64, 41664, 1, 1}, false, 64ull * 41664 * 462},
    {"KNNNNK", {635376, 1, 1, 1}, false, 635376ull * 462},
    {"KRRKRR", {2016, 1, 2016, 1}, false, 2016ull * 2016 * 462},
    {"KPKP", {48, 48, 1, 1}, true, 48ull * 48 * 1806},
    // Pieces of one kind apart in the name are not combined.
    {"KRQRK", {64, 64, 64, 1}, false, 64ull * 64 * 64 * 462},
};

TEST(TotalBaseLayout, IdenticalPiecesShareOneCombination) {
    for (const LayoutCase& c : LAYOUT_CASES) {
        const TotalBaseLayout layout = layoutOfName(c.name);
        EXPECT_EQ(std::vector<int32_t>(layout.slotSize, layout.slotSize + 4), c.slotSize) << c.name;
        EXPECT_EQ(layout.hasPawns, c.hasPawns) << c.name;
        EXPECT_EQ(layout.positionCount, c.positionCount) << c.name;
    }
}

TEST(TotalBaseIndex, OtherKingOnTheDiagonalTransposesOnlyForAnOwnKingAboveIt) {
    EXPECT_EQ(transformFor[B1][C3], 0);
    EXPECT_EQ(transformFor[A2][C3], 1);
    // Every pair of kings lands with the other king in a1-d1-d4.
    for (Square own = 0; own < 64; ++own)
        for (Square other = 0; other < 64; ++other) {
            const int t = transformFor[own][other];
            const Square o = transformSquare(t, other), k = transformSquare(t, own);
            ASSERT_TRUE(fileOf(o) <= 3 && rankOf(o) <= fileOf(o));
            if (fileOf(o) == rankOf(o)) {
                ASSERT_GE(fileOf(k), rankOf(k));
            }
        }
}

TEST(TotalBaseIndex, PairAndTripleNumbersAreCombinations) {
    EXPECT_EQ(binomial[64][2], 2016u);
    EXPECT_EQ(binomial[48][3], 17296u);
    EXPECT_EQ(binomial[64][4], 635376u);
    // Two rooks on c1 and f5 (2 and 37) in either slot order: C(37, 2) + 2.
    const TotalBaseLayout layout = layoutOfName("KRRK");
    const SlotPlacement a{WHITE, A1, H8, {2, 37, 0, 0}}, b{WHITE, A1, H8, {37, 2, 0, 0}};
    EXPECT_EQ(positionNumber(layout, a), positionNumber(layout, b));
    SlotPlacement back;
    ASSERT_TRUE(placementOf(layout, uint64_t(positionNumber(layout, a)), back));
    // The number holds the pair C(y, 2) + x of the squares as the standard frame sees them.
    const uint64_t pair = uint64_t(positionNumber(layout, a)) % 2016;
    const int x = back.slotSquare[0], y = back.slotSquare[1];
    EXPECT_LT(x, y);
    EXPECT_EQ(pair, binomial[y][2] + uint64_t(x));
}

// Worked by hand: kings b1 and c3 leave the board as it is; the Black-to-move
// twin is turned upside down first.
TEST(TotalBaseIndex, HandWorkedNumbers) {
    const TotalBaseLayout queenRook = layoutOfName("KQKR");
    EXPECT_EQ(kingIndexPlain[C3][B1], 348);
    EXPECT_EQ(positionNumber(queenRook, {WHITE, B1, C3, {H8, A1, 0, 0}}), 348 * 4096 + 63 * 64 + 0);
    EXPECT_EQ(positionNumber(queenRook, {BLACK, C6, B8, {H1, A8, 0, 0}}), 348 * 4096 + 63 * 64 + 0);
    // A blocked pair d4/d5: White to move it is d4 (value 19); Black to move,
    // mirrored (White king on h1) and turned, it is the Black pawn's e4 (20).
    const TotalBaseLayout pair = layoutOfName("KZK");
    EXPECT_EQ(kingIndexPawns[A8][H1], 1579);
    EXPECT_EQ(positionNumber(pair, {WHITE, H1, A8, {D4, 0, 0, 0}}), 1579 * 40 + 19);
    EXPECT_EQ(positionNumber(pair, {BLACK, H1, A8, {D4, 0, 0, 0}}), 1579 * 40 + 20);
}

TEST(TotalBaseIndex, KingsThatTouchOrPawnsOffTheirRanksHaveNoNumber) {
    const TotalBaseLayout layout = layoutOfName("KPK");
    EXPECT_EQ(positionNumber(layout, {WHITE, E4, E5, {A2, 0, 0, 0}}), -1);
    EXPECT_EQ(positionNumber(layout, {WHITE, E4, E4, {A2, 0, 0, 0}}), -1);
    EXPECT_EQ(positionNumber(layout, {WHITE, E1, E8, {A8, 0, 0, 0}}), -1);
    EXPECT_EQ(positionNumber(layoutOfName("KRRK"), {WHITE, A1, H8, {C3, C3, 0, 0}}), -1);
}

// Every number comes back from its placement, for small layouts in full.
TEST(TotalBaseIndex, NumbersComeBackFromTheirPlacements) {
    for (const char* name : {"KQK", "KPK", "KZK", "KRRK", "KPPK", "KBNK"}) {
        const TotalBaseLayout layout = layoutOfName(name);
        for (uint64_t n = 0; n < layout.positionCount; ++n) {
            SlotPlacement placement;
            ASSERT_TRUE(placementOf(layout, n, placement));
            const int64_t back = positionNumber(layout, placement);
            if (back != int64_t(n)) {
                // Only placements with two units on one square have no number.
                ASSERT_EQ(back, -1) << name << " " << n;
            }
        }
        SlotPlacement beyond;
        EXPECT_FALSE(placementOf(layout, layout.positionCount, beyond));
    }
}

bool kingsOnLongDiagonal(Square own, Square other) {
    const int t = transformFor[own][other];
    const Square o = transformSquare(t, other), k = transformSquare(t, own);
    return fileOf(o) == rankOf(o) && fileOf(k) == rankOf(k);
}

// The same position seen through any symmetry (and, with pawns, from the
// other side) has one number; only kings both on the long diagonal leave a
// position and its mirror image in that diagonal two numbers.
TEST(TotalBaseIndex, SymmetricPositionsShareTheirNumber) {
    std::mt19937 random(7);
    const TotalBaseLayout plain = layoutOfName("KRBKN"), pawns = layoutOfName("KRPKP");
    for (int trial = 0; trial < 20000; ++trial) {
        Square s[5];
        uint64_t used = 0;
        for (Square& square : s) {
            do square = Square(random() % 64);
            while (used >> square & 1);
            used |= 1ull << square;
        }
        const SlotPlacement p{WHITE, s[0], s[1], {uint8_t(s[2]), uint8_t(s[3]), uint8_t(s[4]), 0}};
        const int64_t n = positionNumber(plain, p);
        for (int t = 0; t < 8; ++t) {
            const SlotPlacement q{WHITE, transformSquare(t, s[0]), transformSquare(t, s[1]),
                                  {uint8_t(transformSquare(t, s[2])), uint8_t(transformSquare(t, s[3])),
                                   uint8_t(transformSquare(t, s[4])), 0}};
            if (positionNumber(plain, q) != n) {
                ASSERT_TRUE(kingsOnLongDiagonal(s[0], s[1]));
            }
        }
        if (rankOf(s[3]) < 1 || rankOf(s[3]) > 6 || rankOf(s[4]) < 1 || rankOf(s[4]) > 6) continue;
        const SlotPlacement w{WHITE, s[0], s[1], {uint8_t(s[2]), uint8_t(s[3]), uint8_t(s[4]), 0}};
        const SlotPlacement mirrored{WHITE, mirrorFiles(s[0]), mirrorFiles(s[1]),
                                     {uint8_t(mirrorFiles(s[2])), uint8_t(mirrorFiles(s[3])),
                                      uint8_t(mirrorFiles(s[4])), 0}};
        const SlotPlacement black{BLACK, mirrorRanks(s[1]), mirrorRanks(s[0]),
                                  {uint8_t(mirrorRanks(s[2])), uint8_t(mirrorRanks(s[3])),
                                   uint8_t(mirrorRanks(s[4])), 0}};
        ASSERT_EQ(positionNumber(pawns, w), positionNumber(pawns, mirrored));
        ASSERT_EQ(positionNumber(pawns, w), positionNumber(pawns, black));
    }
}

}  // namespace
