/*
 * Checks that setBoard takes a bishop's light or dark code from its square, so the mismatched
 * codes given for c1 and c8 are replaced.
 */
#include <gtest/gtest.h>

#include "core/bitboard.h"
#include "support/board_setup.h"

using namespace tarvesk;
using tarvesk::testing::setBoard;

TEST(BoardSetup, BishopCodesFollowSquareColour) {
    const Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}, {C1, WHITE_LIGHT_BISHOP}, {C8, BLACK_DARK_BISHOP}});
    EXPECT_EQ(p.board[C1], WHITE_DARK_BISHOP);
    EXPECT_EQ(p.board[C8], BLACK_LIGHT_BISHOP);
    EXPECT_EQ(p.whiteKingSquare, E1);
    EXPECT_EQ(popCount(p.occupied), 4);
}
