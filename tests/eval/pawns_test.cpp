#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "eval/pawns.h"
#include "platform/memory.h"
#include "support/board_setup.h"
#include "eval/settings.h"

using namespace tarvesk;
using tarvesk::testing::PlacedPiece;

namespace {

constexpr uint8_t P = WHITE_PAWN, p = BLACK_PAWN, K = WHITE_KING, k = BLACK_KING, R = WHITE_ROOK, r = BLACK_ROOK;

struct Board {
    std::vector<PlacedPiece> pieces;
    uint8_t castling = 0;
};

// setBoard for a piece list built at run time (the tests mirror their setups).
Position& place(const Board& s, Color toMove = WHITE) {
    return tarvesk::testing::setBoard(s.pieces, toMove, s.castling);
}

PawnEntry entryOf(const Board& s) {
    PawnEntry e;
    std::memset(&e, 0, sizeof e);
    evaluatePawns(place(s), e);
    return e;
}

// The same position with the colours exchanged and the board turned upside down.
Board mirrored(const Board& s) {
    Board m;
    for (const PlacedPiece& piece : s.pieces) m.pieces.push_back({piece.square ^ 56, uint8_t(piece.code ^ 8)});
    m.castling = uint8_t(((s.castling & 3) << 2) | ((s.castling >> 2) & 3));
    return m;
}

Board startPosition() {
    Board s;
    const uint8_t back[8] = {R, WHITE_KNIGHT, WHITE_DARK_BISHOP, WHITE_QUEEN, K, WHITE_LIGHT_BISHOP, WHITE_KNIGHT, R};
    for (int f = 0; f < 8; ++f) {
        s.pieces.push_back({makeSquare(f, 0), back[f]});
        s.pieces.push_back({makeSquare(f, 1), P});
        s.pieces.push_back({makeSquare(f, 6), p});
        s.pieces.push_back({makeSquare(f, 7), uint8_t(back[f] + 8)});
    }
    s.castling = CASTLE_ALL;
    return s;
}

struct StructureCase {
    const char* name;
    Board setup;
    int opening, endgame;
    uint8_t whitePassed, blackPassed;
    uint8_t whiteDraw, blackDraw;
    uint8_t whiteLight, whiteDark, blackLight, blackDark;
};

// Scores worked out by hand from the rules, king distance terms included.
const std::vector<StructureCase>& structureCases() {
    static const std::vector<StructureCase> cases = {
        {"start position: everything cancels", startPosition(), 0, 0, 0, 0, 0, 0, 6, 6, 6, 6},
        // island (0,-3), isolated (15,20), passed on rank 2 worth nothing; the king terms cancel
        {"lone a2 pawn", {{{E1, K}, {E8, k}, {A2, P}}}, -15, -23, 0x01, 0, 25, 36, 1, 0, 0, 0},
        // d3: doubled, doubled and isolated, isolated; d4: the same with no pawn ahead, then
        // passed (10,10); king terms 2*9 - 24 on d5
        {"doubled isolated d-pawns", {{{E1, K}, {E8, k}, {D4, P}, {D3, P}}}, -24, -53, 0x08, 0, 25, 36, 3, 5, 0, 0},
        // e5 faces two capture squares with no defender: half free (10,12); d6 isolated,
        // f6 isolated with a gap; king distances 18 - 15
        {"half free e5", {{{H1, K}, {A8, k}, {E5, P}, {D3, P}, {D6, p}, {F6, p}}}, 31, 48, 0, 0, 20, 20, 3, 5, 0, 6},
        // connected passed pawns on the fifth: base, outside, connection, king terms 12 and 36,
        // king distances 18 - 24
        {"connected passers", {{{H1, K}, {A8, k}, {D5, P}, {E5, P}}}, 54, 119, 0x18, 0, 16, 36, 5, 5, 0, 0},
        // e3 is backward (e4 is attacked from f5), d4 is a protected passer; f5 is isolated and
        // half free on its rank 4; king distances 18 - 12
        {"backward e3", {{{H1, K}, {A8, k}, {D4, P}, {E3, P}, {F5, p}}}, 10, 28, 0x08, 0, 16, 25, 0, 8, 3, 0},
    };
    return cases;
}

}  // namespace

TEST(PawnStructure, HandWorkedCases) {
    for (const StructureCase& c : structureCases()) {
        const PawnEntry e = entryOf(c.setup);
        EXPECT_EQ(openingHalf(e.score), c.opening) << c.name;
        EXPECT_EQ(endgameHalf(e.score), c.endgame) << c.name;
        EXPECT_EQ(e.whitePassedFiles, c.whitePassed) << c.name;
        EXPECT_EQ(e.blackPassedFiles, c.blackPassed) << c.name;
        EXPECT_EQ(e.whiteDrawFactor, c.whiteDraw) << c.name;
        EXPECT_EQ(e.blackDrawFactor, c.blackDraw) << c.name;
        EXPECT_EQ(e.whiteLightPawns, c.whiteLight) << c.name;
        EXPECT_EQ(e.whiteDarkPawns, c.whiteDark) << c.name;
        EXPECT_EQ(e.blackLightPawns, c.blackLight) << c.name;
        EXPECT_EQ(e.blackDarkPawns, c.blackDark) << c.name;
    }
}

TEST(PawnStructure, StartPositionCountsAndShelter) {
    const PawnEntry e = entryOf(startPosition());
    EXPECT_EQ(e.whiteFileCount, 8);
    EXPECT_EQ(e.blackFileCount, 8);
    EXPECT_EQ(e.openFileCount, 0);
    EXPECT_EQ(e.whiteShelter, 10 * 65536);  // an intact shield counts 10, not 0
    EXPECT_EQ(e.blackShelter, 10 * 65536);
}

TEST(PawnStructure, FileCounts) {
    const PawnEntry e = entryOf({{{H1, K}, {A8, k}, {D4, P}, {E3, P}, {F5, p}}});
    EXPECT_EQ(e.whiteFileCount, 2);
    EXPECT_EQ(e.blackFileCount, 1);
    EXPECT_EQ(e.openFileCount, 5);
}

// Every term is the mirror image of its twin: turning the board and exchanging
// the colours negates the score and swaps the two sides' fields.
TEST(PawnStructure, ColourMirrorNegatesEverything) {
    std::vector<Board> setups;
    for (const StructureCase& c : structureCases()) setups.push_back(c.setup);
    setups.push_back({{{G1, K}, {B8, k}, {A2, P}, {B3, P}, {C2, P}, {F2, P}, {G2, P}, {H3, P}, {G5, p}, {H6, p},
                       {B5, p}, {C7, p}, {E4, p}, {A7, p}}});
    setups.push_back({{{E1, K}, {E8, k}, {A1, R}, {H8, r}, {F2, P}, {G2, P}, {H2, P}, {B4, p}, {E5, P}, {F7, p}},
                      CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT});
    setups.push_back({{{D4, K}, {E6, k}, {D5, p}, {E5, P}, {C3, P}, {B2, P}, {G6, p}, {H7, p}}});
    for (const Board& s : setups) {
        const PawnEntry a = entryOf(s);
        const PawnEntry b = entryOf(mirrored(s));
        EXPECT_EQ(openingHalf(a.score), -openingHalf(b.score));
        EXPECT_EQ(endgameHalf(a.score), -endgameHalf(b.score));
        EXPECT_EQ(a.whiteShelter, b.blackShelter);
        EXPECT_EQ(a.blackShelter, b.whiteShelter);
        EXPECT_EQ(a.whitePassedFiles, b.blackPassedFiles);
        EXPECT_EQ(a.whiteDrawFactor, b.blackDrawFactor);
        EXPECT_EQ(a.whiteFileCount, b.blackFileCount);
        EXPECT_EQ(a.openFileCount, b.openFileCount);
        EXPECT_EQ(a.whiteLightPawns + a.whiteDarkPawns, b.blackLightPawns + b.blackDarkPawns);
    }
}

TEST(PawnStructure, CastlingRightsAndWeighting) {
    // Only the castling rights differ: 5 in the opening per right.
    const Board without{{{E1, K}, {E8, k}, {A1, R}, {H1, R}, {A8, r}, {H8, r}, {D4, P}}};
    Board with = without;
    with.castling = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT;
    EXPECT_EQ(openingHalf(entryOf(with).score) - openingHalf(entryOf(without).score), 5);
    EXPECT_EQ(endgameHalf(entryOf(with).score), endgameHalf(entryOf(without).score));

    // Each half is weighted separately with an arithmetic shift: (-15,-23) at 512 is (-8,-12).
    const int saved = evalSettings.pawnsWeighting;
    evalSettings.pawnsWeighting = 512;
    const PawnEntry half = entryOf({{{E1, K}, {E8, k}, {A2, P}}});
    evalSettings.pawnsWeighting = saved;
    EXPECT_EQ(openingHalf(half.score), -8);
    EXPECT_EQ(endgameHalf(half.score), -12);
}

TEST(KingShelter, Values) {
    struct Case {
        const char* name;
        std::vector<PlacedPiece> pieces;
        Square king;
        int white;
    };
    const Case cases[] = {
        // f2 only: e and d empty (55 + 30), no diagonal pawn (4), no enemy pawns (5 + 10 + 10)
        {"bare centre", {{E1, K}, {E8, k}, {F2, P}, {G2, P}, {H2, P}}, E1, 114},
        {"intact kingside", {{E1, K}, {E8, k}, {F2, P}, {G2, P}, {H2, P}}, G1, 35},
        {"empty queenside", {{E1, K}, {E8, k}, {F2, P}, {G2, P}, {H2, P}}, C1, 146},
        // g3 costs 15; the g4 pawn stands right in front of it, so its 20 is halved
        {"advanced g-pawn, blocked enemy", {{G1, K}, {E8, k}, {F2, P}, {G3, P}, {H2, P}, {G4, p}}, G1, 40},
        // pawns behind the king do not shelter it
        {"pawns behind the king", {{G3, K}, {E8, k}, {F2, P}, {G2, P}, {H2, P}}, G3, 148},
        {"start position", {{E1, K}, {E8, k}, {D2, P}, {E2, P}, {F2, P}, {D7, p}, {E7, p}, {F7, p}}, E1, 10},
    };
    for (const Case& c : cases) {
        const Position& pos = place({c.pieces});
        EXPECT_EQ(kingShelter<WHITE>(pos, c.king), c.white) << c.name;
        Board mirror = mirrored({c.pieces});
        EXPECT_EQ(kingShelter<BLACK>(place(mirror), c.king ^ 56), c.white) << c.name;
    }
}

TEST(KingShelter, CastlingSquaresCount) {
    Board s{{{E1, K}, {E8, k}, {A1, R}, {H1, R}, {F2, P}, {G2, P}, {H2, P}}};
    EXPECT_EQ(entryOf(s).whiteShelter, 114 * 65536);
    s.castling = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG;
    EXPECT_EQ(entryOf(s).whiteShelter, (35 + 5) * 65536);  // g1 plus the cost of getting there
    s.castling = CASTLE_WHITE_LONG;
    EXPECT_EQ(entryOf(s).whiteShelter, 114 * 65536);  // c1 (146 + 5) is worse than staying
}

namespace {

PawnSlot& slotOf(const Position& pos) { return pawnHash.entries[pos.current->pawnKey & pawnHash.indexMask]; }

uint64_t slotWord(const Position& pos, int word) { return slotOf(pos).words[word]; }

// The slot's fields as they lie in the table.
PawnEntry slotFields(const Position& pos) {
    PawnEntry fields;
    std::memcpy(static_cast<void*>(&fields), slotOf(pos).words, sizeof fields);
    return fields;
}

}  // namespace

TEST(PawnHash, StoresTheKeyMixedWithTheDataWords) {
    const Position& pos = place({{{H1, K}, {A8, k}, {E5, P}, {D3, P}, {D6, p}, {F6, p}}});
    PawnEntry e;
    evaluatePawns(pos, e);
    EXPECT_EQ(e.keyMix, pos.current->pawnKey);
    EXPECT_EQ(slotWord(pos, 0), pos.current->pawnKey ^ slotWord(pos, 1) ^ slotWord(pos, 2) ^ slotWord(pos, 3));

    PawnEntry hit;
    probePawnHash(pos, hit);
    EXPECT_EQ(std::memcmp(&hit, &e, sizeof e), 0);
}

TEST(PawnHash, CorruptedOrForeignSlotIsRecomputed) {
    const Position& pos = place({{{H1, K}, {A8, k}, {D5, P}, {E5, P}}});
    PawnEntry fresh;
    evaluatePawns(pos, fresh);
    PawnSlot& slot = slotOf(pos);

    // A torn write: the score (the upper half of the last word) no longer
    // matches the check word.
    slot.words[3] += uint64_t(1000) << 32;
    PawnEntry copy;
    probePawnHash(pos, copy);
    EXPECT_EQ(copy.keyMix, pos.current->pawnKey);
    EXPECT_EQ(copy.score, fresh.score);
    EXPECT_EQ(slotFields(pos).score, fresh.score) << "the slot was not rewritten";

    slot.words[0] ^= 0x10;  // an entry of another pawn structure in the same slot
    probePawnHash(pos, copy);
    EXPECT_EQ(copy.score, fresh.score);
    EXPECT_EQ(copy.whitePassedFiles, 0x18);
}

TEST(PawnHash, SizesAreCappedAndRoundedDown) {
    struct Case {
        int megabytes;
        size_t entries;
    };
    const Case cases[] = {{8, 262144}, {3, 65536}, {1, 32768}, {1024, 1024u * 32768}, {5000, 1024u * 32768},
                          {1023, 512u * 32768}, {0, 32768}, {-7, 32768}};
    for (const Case& c : cases) EXPECT_EQ(pawnHashEntriesFor(c.megabytes), c.entries) << c.megabytes;

    EXPECT_EQ(resizePawnHash(3), 2);
    EXPECT_EQ(pawnHash.entryCount, 65536u);
    EXPECT_EQ(pawnHash.indexMask, 65535u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pawnHash.entries) % 64, 0u);
    EXPECT_EQ(resizePawnHash(8), 8);
    EXPECT_EQ(pawnHash.entryCount, 262144u);
}

namespace {

void* allocateAtMost64Kilobytes(size_t bytes) { return bytes <= 65536 ? allocateZeroed(bytes) : nullptr; }
void* allocateNothing(size_t) { return nullptr; }

}  // namespace

TEST(PawnHash, FailedAllocationKeepsASmallerTable) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(installPawnTable(262144, UINT64_MAX, allocateAtMost64Kilobytes), 2048u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string PawnsHash: not enough memory, using 64 KB\n");
    EXPECT_EQ(pawnHash.indexMask, 2047u);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(installPawnTable(262144, UINT64_MAX, allocateNothing), PAWN_FALLBACK_ENTRIES);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string PawnsHash: not enough memory, using 32 KB\n");
    EXPECT_EQ(pawnHash.entries, pawnHash.fallback);

    // The small table still works.
    const Position& pos = place({{{H1, K}, {A8, k}, {D5, P}, {E5, P}}});
    PawnEntry copy;
    probePawnHash(pos, copy);
    EXPECT_EQ(copy.whitePassedFiles, 0x18);

    EXPECT_EQ(resizePawnHash(8), 8);
    EXPECT_NE(pawnHash.entries, pawnHash.fallback);
}

TEST(PawnHash, ClearZeroesEverySlot) {
    const Position& pos = place({{{H1, K}, {A8, k}, {D5, P}, {E5, P}}});
    PawnEntry e;
    evaluatePawns(pos, e);
    clearPawnHash();
    const auto* bytes = reinterpret_cast<const unsigned char*>(pawnHash.entries);
    size_t nonZero = 0;
    for (size_t i = 0; i < pawnHash.entryCount * sizeof(PawnSlot); ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}
