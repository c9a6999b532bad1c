/*
 * Checks the shared attack tables, the slider lookups that read them and the hash keys, using
 * squares worked out by hand and, for sliders, a slow ray walk. An occupancy goes through
 * occupancyOnly, which derives three rotated occupancies from the plain one, and the record then
 * goes to rookAttacks and bishopAttacks. The index and shift tests pin down the numbering this
 * rotation relies on, so a failure there usually explains slider failures further down. The key
 * tests draw random numbers from local copies of the thread seeds.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/attacks.h"

using namespace tarvesk;

namespace {

// A position record holding only an occupancy, enough for slider lookups.
const Position& occupancyOnly(Bitboard occupied) {
    // One static record serves every call, so a new call overwrites the position an earlier
    // reference points to. Fields not assigned below stay zero.
    static Position p;
    p.occupied = occupied;
    // The loop only ORs bits in, so without this reset the blockers of the previous occupancy
    // would stay in the rotated boards.
    p.occupiedFileMajor = p.occupiedAntiDiagonals = p.occupiedDiagonals = 0;
    forEachSquare(occupied, [&](Square s) {
        p.occupiedFileMajor |= attackTables.fileMajorBit[s];
        p.occupiedAntiDiagonals |= attackTables.antiDiagonalBit[s];
        p.occupiedDiagonals |= attackTables.diagonalBit[s];
    });
    return p;
}

// Attack set by walking each ray square by square.
Bitboard walkedAttacks(Square s, Bitboard occupied, const int (*directions)[2]) {
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        // The walk starts one step away from s, which keeps the slider's own square out of the
        // result even when it is set in occupied.
        int f = fileOf(s) + directions[d][0], r = rankOf(s) + directions[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            result |= bitOf(makeSquare(f, r));
            // The bit is added before this test, so the first blocker belongs to the attack set
            // whatever its colour: from a1 with a piece on a4 the file gives a2, a3 and a4.
            if (occupied & bitOf(makeSquare(f, r))) break;
            f += directions[d][0];
            r += directions[d][1];
        }
    }
    return result;
}

// Each pair is a file step and a rank step.
constexpr int ROOK_DIRECTIONS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BISHOP_DIRECTIONS[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

}  // namespace

TEST(RotatedIndex, Checkpoints) {
    struct Case {
        Square s;
        int fileMajor, antiDiagonal, diagonal;
    };
    // The file-major index is file * 8 + (7 - rank), counting from 0, so e4 gives 4 * 8 + 4 = 36.
    // The diagonal maps number whole lines one after another, starting from a1 for anti-diagonals
    // and from h1 for diagonals. Six diagonals with 21 squares precede the one from b1 to h7, and
    // e4 is three steps along it: 21 + 3 = 24.
    const Case cases[] = {{A1, 7, 0, 28}, {H1, 63, 35, 0}, {A8, 0, 28, 63}, {H8, 56, 63, 35},
                          {E4, 36, 32, 24}, {B1, 15, 2, 21}, {A2, 6, 1, 36}, {G1, 55, 27, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(fileMajorIndex(c.s), c.fileMajor) << c.s;
        EXPECT_EQ(antiDiagonalIndex(c.s), c.antiDiagonal) << c.s;
        EXPECT_EQ(diagonalIndex(c.s), c.diagonal) << c.s;
    }
}

TEST(RotatedIndex, EachMapIsAPermutation) {
    // Sixty-four squares can fill all 64 bits only if no two share an index; a duplicate would
    // leave a bit clear.
    Bitboard fileMajor = 0, anti = 0, diag = 0;
    for (Square s = 0; s < 64; ++s) {
        fileMajor |= bitOf(fileMajorIndex(s));
        anti |= bitOf(antiDiagonalIndex(s));
        diag |= bitOf(diagonalIndex(s));
    }
    EXPECT_EQ(fileMajor, ~Bitboard(0));
    EXPECT_EQ(anti, ~Bitboard(0));
    EXPECT_EQ(diag, ~Bitboard(0));
}

TEST(LineShift, StartsOfEachLine) {
    // Each shift is one more than the rotated index of the line's first square. Anti-diagonals of
    // length 1, 2 and 3 begin at indices 0, 1 and 3, which gives 1, 2 and 4.
    const int starts[15] = {1, 2, 4, 7, 11, 16, 22, 29, 37, 44, 50, 55, 59, 62, 64};
    for (int d = 0; d < 15; ++d) {
        // Here d is file plus rank. Beyond the long anti-diagonal the line begins on the eighth
        // rank, so d = 9 starts at file 2, rank 7, which is c8 with shift 44.
        const int file = d > 7 ? d - 7 : 0;
        EXPECT_EQ(attackTables.lineShift[LINE_ANTI_DIAGONAL][makeSquare(file, d - file)], starts[d]);
    }
    EXPECT_EQ(attackTables.lineShift[LINE_DIAGONAL][H1], 1);
    EXPECT_EQ(attackTables.lineShift[LINE_DIAGONAL][A8], 64);
    // The diagonal of e4 starts at b1 with index 21, hence 22. Its rank starts at 3 * 8 and its
    // file at 4 * 8, hence 25 and 33.
    EXPECT_EQ(attackTables.lineShift[LINE_DIAGONAL][E4], 22);
    EXPECT_EQ(attackTables.lineShift[LINE_RANK][E4], 25);
    EXPECT_EQ(attackTables.lineShift[LINE_FILE][E4], 33);
}

TEST(SliderAttacks, RookOnA1BlockedOnA4AndD1) {
    const Position& p = occupancyOnly(bitOf(A1) | bitOf(A4) | bitOf(D1));
    EXPECT_EQ(rookAttacks(A1, p), bitOf(B1) | bitOf(C1) | bitOf(D1) | bitOf(A2) | bitOf(A3) | bitOf(A4));
}

TEST(SliderAttacks, CornerSquareOnItsOneSquareDiagonalIsAlwaysEmpty) {
    // A line of one square has nothing to attack, so every pattern must map to zero. For a1 the
    // shift is 1, and the bits from there on belong to the neighbouring anti-diagonals, so they
    // can hold anything.
    for (int pattern = 0; pattern < 64; ++pattern) {
        EXPECT_EQ(attackTables.lineAttacks[LINE_ANTI_DIAGONAL][A1][pattern], 0u);
        EXPECT_EQ(attackTables.lineAttacks[LINE_ANTI_DIAGONAL][H8][pattern], 0u);
        EXPECT_EQ(attackTables.lineAttacks[LINE_DIAGONAL][H1][pattern], 0u);
        EXPECT_EQ(attackTables.lineAttacks[LINE_DIAGONAL][A8][pattern], 0u);
    }
}

TEST(SliderAttacks, AgreeWithRayWalksOnRandomOccupancies) {
    std::mt19937_64 random(20261220);
    for (int trial = 0; trial < 2000; ++trial) {
        // Combining two random words leaves about 16 occupied squares, and the third word cuts
        // that to about 8, so both crowded and open lines are tried.
        Bitboard occupied = random() & random();
        if (trial % 3 == 0) occupied &= random();
        const Position& p = occupancyOnly(occupied);
        for (Square s = 0; s < 64; ++s) {
            ASSERT_EQ(rookAttacks(s, p), walkedAttacks(s, occupied, ROOK_DIRECTIONS)) << s << " " << occupied;
            ASSERT_EQ(bishopAttacks(s, p), walkedAttacks(s, occupied, BISHOP_DIRECTIONS)) << s << " " << occupied;
        }
    }
}

TEST(SliderAttacks, EmptyBoardTables) {
    EXPECT_EQ(attackTables.rookEmptyAttacks[A1], (FILE_A | RANK_1) & ~bitOf(A1));
    // From d4 the long diagonal has 7 other squares and the anti-diagonal 6.
    EXPECT_EQ(popCount(attackTables.bishopEmptyAttacks[D4]), 13);
    EXPECT_EQ(attackTables.rookEmptyClear[E4] & bitOf(E4), bitOf(E4));
}

TEST(StepAttacks, KnightKingPawn) {
    EXPECT_EQ(attackTables.knightAttacks[A1], bitOf(B3) | bitOf(C2));
    EXPECT_EQ(popCount(attackTables.knightAttacks[E4]), 8);
    EXPECT_EQ(attackTables.kingAttacks[H8], bitOf(G8) | bitOf(G7) | bitOf(H7));
    // A pawn on the a-file has one capture square; the missing one must not wrap round to the
    // h-file.
    EXPECT_EQ(attackTables.pawnAttacks[WHITE][A2], bitOf(B3));
    EXPECT_EQ(attackTables.pawnAttacks[BLACK][E4], bitOf(D3) | bitOf(F3));
    EXPECT_EQ(attackTables.pawnAttacks[WHITE][E8], 0u);
    EXPECT_EQ(attackTables.pawnAttacks[BLACK][E1], 0u);
}

TEST(LineType, Kinds) {
    EXPECT_EQ(attackTables.lineType[A1][A1], LINE_NONE);
    EXPECT_EQ(attackTables.lineType[A1][H8], LINE_DIAGONAL);
    EXPECT_EQ(attackTables.lineType[H1][A8], LINE_ANTI_DIAGONAL);
    EXPECT_EQ(attackTables.lineType[A1][H1], LINE_RANK);
    EXPECT_EQ(attackTables.lineType[E1][E8], LINE_FILE);
    EXPECT_EQ(attackTables.lineType[E1][F3], LINE_NONE);
}

TEST(CheckMasks, Interpose) {
    EXPECT_EQ(attackTables.interposeMask[E1][F3], bitOf(F3));  // knight: the checker only
    EXPECT_EQ(attackTables.interposeMask[E1][E2], bitOf(E2));  // adjacent: the checker only
    // The first index is the king and the second the checker. The mask leaves out the king's
    // square and includes the checker's, so one mask covers both blocking and capturing.
    EXPECT_EQ(attackTables.interposeMask[E1][E4], bitOf(E2) | bitOf(E3) | bitOf(E4));
    EXPECT_EQ(attackTables.interposeMask[A1][D4], bitOf(B2) | bitOf(C3) | bitOf(D4));
    EXPECT_EQ(attackTables.interposeMask[E4][E4], bitOf(E4));
}

TEST(CheckMasks, KingEscape) {
    // Rook two squares away on the rank: both rank neighbours are covered.
    EXPECT_EQ(attackTables.kingEscapeMask[E4][C4], attackTables.kingAttacks[E4] & ~(bitOf(D4) | bitOf(F4)));
    // Rook adjacent on the rank: the far neighbour is covered, the rook's square stays.
    EXPECT_EQ(attackTables.kingEscapeMask[E4][D4], attackTables.kingAttacks[E4] & ~bitOf(F4));
    // A knight's hop lies on no common line, so this mask removes none of the king's steps.
    EXPECT_EQ(attackTables.kingEscapeMask[E4][F6], attackTables.kingAttacks[E4]);
    EXPECT_EQ(attackTables.kingEscapeMask[E4][E4], 0u);
}

TEST(PawnMasks, PassedAndFileAhead) {
    // The mask covers the pawn's own file and its neighbours, strictly ahead of the pawn; on the
    // a-file below it shrinks to two files.
    EXPECT_EQ(attackTables.passedMask[WHITE][E7], bitOf(D8) | bitOf(E8) | bitOf(F8));
    EXPECT_EQ(attackTables.passedMask[BLACK][A2], bitOf(A1) | bitOf(B1));
    EXPECT_EQ(attackTables.fileAhead[WHITE][C5], bitOf(C6) | bitOf(C7) | bitOf(C8));
    EXPECT_EQ(attackTables.fileAhead[BLACK][C1], 0u);
}

TEST(Keys, CastleKeysAreXorsOfSingleRights) {
    EXPECT_EQ(hashKeys.castleKey[0], 0u);
    // The index is a set of four right bits, so 15 combines 1, 2, 4 and 8, and 6 combines 2 and 4.
    EXPECT_EQ(hashKeys.castleKey[15],
              hashKeys.castleKey[1] ^ hashKeys.castleKey[2] ^ hashKeys.castleKey[4] ^ hashKeys.castleKey[8]);
    EXPECT_EQ(hashKeys.castleKey[6], hashKeys.castleKey[2] ^ hashKeys.castleKey[4]);
}

TEST(Keys, FixedGeneratorValues) {
    // Values of the fixed generator, worked out independently; the 32-bit and
    // the 64-bit builds run this same test.
    EXPECT_EQ(hashKeys.whiteToMoveKey, 0x1220AB8C8D92BD3DULL);
}

TEST(Keys, ThreadRandomIsDeterministicPerThread) {
    initKeys();
    // Each thread's generator starts from its own seed and advances its own state.
    uint64_t thread0 = hashKeys.threadRandomSeed[0], thread1 = hashKeys.threadRandomSeed[1];
    EXPECT_EQ(threadRandom(thread0), 0x26A6A7FCu);
    const uint64_t before = thread1;
    threadRandom(thread0);
    EXPECT_EQ(thread1, before);  // threads never disturb each other
    // The draws advanced the local copy, so the stored seed still holds the starting state to
    // compare with.
    EXPECT_NE(thread0, hashKeys.threadRandomSeed[0]);
}
