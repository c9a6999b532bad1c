/*
 * Checks move generation by counting leaves. A parameterized test sets up one listed position per
 * case and compares perft with the listed count at each depth under the limit, while a divide test
 * follows one position in detail. Both work on the single static record behind record(), so each
 * count is preceded by a fresh setup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/perft.h"
#include "uci/position_command.h"
#include "support/test_data.h"

using namespace tarvesk;

namespace {

constexpr uint64_t QUICK_LEAF_LIMIT = 10'000'000;
constexpr int EPD_LINES = 130;

Position& record() {
    static Position& p = tarvesk::testing::newRecord(0, 4);
    return p;
}

}  // namespace

// The parameter range below is a constant, so this fails when lines are added or removed without
// changing EPD_LINES.
TEST(PerftData, HasEveryLine) { EXPECT_EQ(tarvesk::testing::perftLines().size(), size_t(EPD_LINES)); }

class PerftLine : public ::testing::TestWithParam<int> {};

// Every listed depth of the line up to the quick limit; the deeper ones run
// in the slow suite (tarvesk-dev perft-epd).
TEST_P(PerftLine, MatchesTheListedCounts) {
    const std::vector<EpdLine> lines = tarvesk::testing::perftLines();
    // Stops the case before the index below could run past a shorter list.
    ASSERT_LT(size_t(GetParam()), lines.size());
    const EpdLine& line = lines[GetParam()];
    SCOPED_TRACE(line.fen);
    ASSERT_TRUE(line.wellFormed) << "line " << line.lineNumber;
    int checked = 0;
    for (const PerftCount& count : line.counts) {
        if (count.leaves > QUICK_LEAF_LIMIT) continue;
        Position& p = record();
        tarvesk::testing::setUpFen(p, line.fen.c_str());
        EXPECT_EQ(perft(p, count.depth), count.leaves) << "depth " << count.depth;
        ++checked;
    }
    // A line whose counts all exceed the limit would otherwise pass without one comparison.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(EpdLines, PerftLine, ::testing::Range(0, EPD_LINES));

TEST(PerftDivide, RootMovesAddUpAndPerftLeavesThePositionAlone) {
    Position& p = record();
    tarvesk::testing::setUpFen(p, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const uint64_t key = p.current->key;
    int rootMoves = 0;
    const uint64_t total = perftDivide(p, 2, [&](uint32_t, uint64_t) { ++rootMoves; });
    EXPECT_EQ(rootMoves, 48);
    EXPECT_EQ(total, 2039u);
    // Equal key and ply pointer show that the moves made while counting were taken back.
    EXPECT_EQ(p.current->key, key);
    EXPECT_EQ(p.current, p.plyStates + 1);
}
