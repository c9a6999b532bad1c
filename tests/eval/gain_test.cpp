#include <gtest/gtest.h>

#include "core/move.h"
#include "eval/gain.h"
#include "search/history.h"
#include "support/board_setup.h"

using namespace tarvesk;
using tarvesk::testing::setBoard;

namespace {

// Sets the positional values of the previous and current records after a
// move to `to` (the piece already stands there) and runs the update.
int16_t gainAfter(Position& p, uint32_t move, int before, int after, uint8_t captured = 0) {
    p.current[1] = p.current[0];
    p.current[0].positionalValue = before;
    ++p.current;
    p.current->positionalValue = after;
    p.current->captured = captured;
    updateGain(p, move);
    --p.current;
    return p.tables->gains[p.board[moveTo(move)]][movePath(move)];
}

TEST(GainTable, KeepsTheLargestGainAndDecaysSlowly) {
    constexpr uint32_t NF3 = F3 | (G1 << 6);
    clearGainTable();
    // Black to move: White made the move, so the gain is the rise of the positional value.
    Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}, {F3, WHITE_KNIGHT}}, BLACK);
    struct Step {
        int before, after;
        uint8_t captured;
        int16_t expected;
    };
    const Step steps[] = {
        {10, 30, 0, 20},          // first gain is taken
        {10, 15, 0, 19},          // a smaller one decays the entry by 1
        {0, 40, 0, 40},           // a larger one replaces it
        {0, 90, BLACK_PAWN, 40},  // captures teach nothing
        {0, -30000, 0, 39},
        {30000, -30000, 0, 38},   // far below: still only a decay of 1
        {-30000, 30000, 0, 32767},  // a gain beyond 16 bits is held at the edge
    };
    for (const Step& s : steps) EXPECT_EQ(gainAfter(p, NF3 | CHECK_FLAG, s.before, s.after, s.captured), s.expected);
}

TEST(GainTable, BlackGainsWhenThePositionalValueFalls) {
    constexpr uint32_t NF6 = F6 | (G8 << 6);
    clearGainTable();
    Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}, {F6, BLACK_KNIGHT}}, WHITE);
    EXPECT_EQ(gainAfter(p, NF6, 10, -15, 0), 25);
    EXPECT_EQ(p.tables->gains[WHITE_KNIGHT][NF6], 0);
}

}  // namespace
