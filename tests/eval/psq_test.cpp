/*
 * Checks the packed piece-square table, read straight from pieceSquareTables, where one integer
 * per piece code and square carries an opening and an endgame half. Fixed values pin single
 * squares, and the mirror test ties Black's rows to White's.
 */
#include <gtest/gtest.h>

#include "core/types.h"
#include "eval/psq.h"

using namespace tarvesk;

namespace {

const auto& psq = pieceSquareTables.pieceSquareValue;

struct Checkpoint {
    uint8_t code;
    Square square;
    int opening, endgame;
};

constexpr Checkpoint CHECKPOINTS[] = {
    {WHITE_PAWN, E4, 4, -12},          {WHITE_PAWN, D5, 6, -11},          {WHITE_PAWN, E2, 2, -13},
    {WHITE_KNIGHT, A1, -58, -22},      {WHITE_KNIGHT, E4, 20, 8},         {WHITE_KNIGHT, A8, -120, -15},
    {WHITE_KNIGHT, H8, -120, -15},     {WHITE_KING, G1, 49, -50},         {WHITE_KING, E4, -10, 22},
    {WHITE_DARK_BISHOP, C1, -11, -2},  {WHITE_DARK_BISHOP, D4, 15, 5},    {WHITE_ROOK, A1, -4, 0},
    {WHITE_ROOK, D7, 8, 1},            {WHITE_QUEEN, D1, -7, -7},         {WHITE_QUEEN, E4, 9, 5},
    {BLACK_KNIGHT, A1, 120, 15},       {BLACK_PAWN, E5, -4, 12},          {WHITE_PAWN, A1, 0, 0},
    {WHITE_PAWN, H8, 0, 0},
};

}  // namespace

TEST(PieceSquareTable, Checkpoints) {
    for (const Checkpoint& c : CHECKPOINTS) {
        SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " square " << c.square);
        EXPECT_EQ(openingHalf(psq[c.code][c.square]), c.opening);
        EXPECT_EQ(endgameHalf(psq[c.code][c.square]), c.endgame);
    }
}

TEST(PieceSquareTable, BlackRowsMirrorWhiteAndColourUnionsAreZero) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(psq[WHITE_PIECES][s], 0);
        EXPECT_EQ(psq[BLACK_PIECES][s], 0);
        EXPECT_EQ(psq[WHITE_LIGHT_BISHOP][s], psq[WHITE_DARK_BISHOP][s]);
        for (uint8_t code = WHITE_PAWN; code <= WHITE_QUEEN; ++code) {
            // Black's code is White's plus 8, and s ^ 56 flips the rank but keeps the file: the
            // black knight on a1 has (120, 15) because the white one on a8 has (-120, -15).
            EXPECT_EQ(openingHalf(psq[code + 8][s]), -openingHalf(psq[code][s ^ 56]));
            EXPECT_EQ(endgameHalf(psq[code + 8][s]), -endgameHalf(psq[code][s ^ 56]));
        }
    }
}

TEST(PieceSquareTable, PawnDoubleStepGainsTwoAndOne) {
    // The opening half is counted in units of 65536, so going from e2 (2, -13) to e4 (4, -12) adds
    // 2 * 65536 + 1.
    EXPECT_EQ(psq[WHITE_PAWN][E4] - psq[WHITE_PAWN][E2], 2 * 65536 + 1);
}
