#include <gtest/gtest.h>

#include "search/margins.h"
#include "search/search_test_helpers.h"
#include "search/singular.h"

using namespace tarvesk;
using namespace tarvesk::testing;

class SingularTest : public SearchTest {};

namespace {

// White wins the queen with exd5 and loses it after any other move; with a
// second pawn on c4 cxd5 wins it as well, and exd5 is no longer singular.
constexpr const char* ONE_WINNING_MOVE = "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1";
constexpr const char* TWO_WINNING_MOVES = "4k3/8/8/3q4/2P1P3/8/8/4K3 w - - 0 1";

struct SingularCase {
    const char* name;
    const char* fen;
    const char* hashMove;  // nullptr: no hash move
    int depth;
    int height;   // plies above the root the node stands at
    int cutExtension;
    int pvExtension;
};

// A bound of 0 lies far above every move but the winning capture(s) and far
// below the captures.
const SingularCase CASES[] = {
    {"near the root the full extension", ONE_WINNING_MOVE, "e4d5", SINGULAR_DEPTH_MIN, 0, 4, 2},
    {"three plies up one half-ply less", ONE_WINNING_MOVE, "e4d5", SINGULAR_DEPTH_MIN, 3, 3, 2},
    {"five plies up two less", ONE_WINNING_MOVE, "e4d5", SINGULAR_DEPTH_MIN, 5, 2, 2},
    {"another move as good", TWO_WINNING_MOVES, "e4d5", SINGULAR_DEPTH_MIN, 0, 0, 0},
    {"too shallow", ONE_WINNING_MOVE, "e4d5", SINGULAR_DEPTH_MIN - 1, 0, 0, 0},
    {"no hash move", ONE_WINNING_MOVE, nullptr, SINGULAR_DEPTH_MIN, 0, 0, 0},
};

}  // namespace

TEST_F(SingularTest, ExtensionOfTheHashMove) {
    for (const SingularCase& c : CASES) {
        for (const bool pv : {false, true}) {
            clearHash();
            freshOrderingTables();
            Position& p = positionOf(c.fen);
            const uint32_t hashMove = c.hashMove ? moveOf(p, c.hashMove) : 0;
            p.height = uint8_t(c.height);
            bool stopped = true;
            const int extension = pv ? pvSingularExtension<WHITE>(p, 0, c.depth, hashMove, false, stopped)
                                     : singularExtension<WHITE>(p, 0, c.depth, hashMove, false, stopped);
            p.height = 0;
            EXPECT_EQ(extension, pv ? c.pvExtension : c.cutExtension) << c.name << (pv ? " (PV)" : " (cut)");
            EXPECT_FALSE(stopped && c.depth >= SINGULAR_DEPTH_MIN && hashMove) << c.name;
        }
    }
}

TEST_F(SingularTest, StoppedSearchGivesNoExtension) {
    Position& p = positionOf(ONE_WINNING_MOVE);
    const uint32_t hashMove = moveOf(p, "e4d5");
    p.stop = 1;
    bool stopped = false;
    EXPECT_EQ(singularExtension<WHITE>(p, 0, SINGULAR_DEPTH_MIN, hashMove, false, stopped), 0);
    EXPECT_TRUE(stopped);
    stopped = false;
    EXPECT_EQ(pvSingularExtension<WHITE>(p, 0, SINGULAR_DEPTH_MIN, hashMove, false, stopped), 0);
    EXPECT_TRUE(stopped);
    p.stop = 0;
}
