// The Syzygy tables at the root: the moves the filter keeps in won, drawn
// and lost roots against the library's own answer, the fifty-move count and
// option, and the roots the tables do not answer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/move.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/root.h"
#include "search/syzygy_search.h"
#include "search/values.h"
#include "support/syzygy_support.h"
#include "support/test_data.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

using SyzygyRootTest = SyzygyTest;

// The root as the drivers have it before the filter: set up, evaluated,
// with its legal moves in the root list.
Position& preparedRoot(const std::string& fen) {
    static Position& p = newRecord(0, 0);
    setUpFen(p, fen.c_str());
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    buildRootMoves(p, 0, false);
    return p;
}

std::set<std::string> rootList() {
    std::set<std::string> moves;
    for (int i = 0; i < rootSearch.moveCount; ++i) {
        char text[MOVE_TEXT_SIZE];
        moves.insert(moveToText(rootSearch.moves[i].move, text));
    }
    EXPECT_EQ(rootSearch.moves[rootSearch.moveCount].move, 0u);
    return moves;
}

std::string firstRootMove() {
    char text[MOVE_TEXT_SIZE];
    return moveToText(rootSearch.moves[0].move, text);
}

struct RootCase {
    const char* fen;
    bool fiftyMoveRule;
    const char* kept;   // the moves the library lists for the root's result
    const char* first;  // the moves that may come first (the quickest win, the slowest loss), or "" 
    int result;
};

// The moves as `fathom --path=tests/data/syzygy FEN` lists them: WinningMoves
// for a won root, DrawingMoves for a drawn one (a cursed win among them),
// every move (LosingMoves) for a lost one; the first move of its line.
const RootCase ROOT_CASES[] = {
    // KQK: four queen moves give the queen away or stalemate.
    {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", true,
     "a1a2 b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a2 b1b2 b1e4 b1b5 b1f5 b1b6 b1g6 b1b7 b1h7 b1b8", "b1e4", 1},
    // KQKQ won by one capture; twelve moves draw, twelve lose.
    {"8/8/8/3q1k2/3Q4/8/8/K7 w - - 0 1", true, "d4d5", "d4d5", 1},
    // KQKQ drawn, nine queen moves lose.
    {"8/3q4/8/5k2/1Q6/8/4K3/8 w - - 0 1", true,
     "e2e1 e2f1 e2f2 e2e3 e2f3 b4b1 b4e1 b4b2 b4d2 b4a3 b4b3 b4c3 b4c4 b4h4 b4a5 b4c5 b4b6 b4b8 b4f8", "", 0},
    // KQKQ lost whatever White plays.
    {"5Q2/8/8/5K2/8/2k5/5q2/8 w - - 0 1", true, "f5e4 f5g4 f5e5 f5g5 f5e6 f5g6", "", -1},
    // KRKR drawn with Black to move; two rook moves lose.
    {"5K2/8/1r6/6R1/8/8/1k6/8 b - - 0 1", true,
     "b2a1 b2b1 b2c1 b2a2 b2c2 b2a3 b2b3 b2c3 b6b3 b6b4 b6a6 b6c6 b6d6 b6e6 b6f6 b6h6 b6b7 b6b8", "", 0},
    // KPK: the queen and the rook promotions win, the knight and the bishop do not.
    {"8/4P3/3K4/8/8/k7/8/8 w - - 0 1", true, "d6c5 d6d5 d6e5 d6c6 d6e6 d6c7 d6d7 e7e8q e7e8r", "", 1},
    {"8/8/8/2k4K/8/8/6p1/8 b - - 0 1", true, "c5b4 c5c4 c5d4 c5b5 c5d5 c5b6 c5c6 c5d6 g2g1q g2g1r", "", 1},
    // KQK after 89 reversible plies: only the quickest queen move still wins in time.
    {"8/8/8/8/8/2k5/8/KQ6 w - - 89 1", true, "b1e4", "b1e4", 1},
    // After 90 every win is cursed: with the rule a draw, every move holds it...
    {"8/8/8/8/8/2k5/8/KQ6 w - - 90 1", true,
     "a1a2 b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a2 b1b2 b1e4 b1b5 b1f5 b1b6 b1g6 b1b7 b1h7 b1b8 b1c2 b1b3 b1d3 b1b4", "",
     0},
    // ... without it the winning moves of a fresh count win.
    {"8/8/8/8/8/2k5/8/KQ6 w - - 90 1", false,
     "a1a2 b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a2 b1b2 b1e4 b1b5 b1f5 b1b6 b1g6 b1b7 b1h7 b1b8", "b1e4", 1},
    // The bare king after 90: two moves reach the fifty-move draw (a blessed
    // loss), the third loses in time; without the rule all lose, the slowest first.
    {"8/8/8/8/8/2k5/8/KQ6 b - - 90 1", true, "c3c4 c3d4", "", 0},
    {"8/8/8/8/8/2k5/8/KQ6 b - - 90 1", false, "c3d2 c3c4 c3d4", "c3c4 c3d4", -1},
};

TEST_F(SyzygyRootTest, KeepsTheMovesThatHoldTheResult) {
    loadSyzygy(syzygyDataDirectory());
    for (const RootCase& c : ROOT_CASES) {
        SCOPED_TRACE(std::string(c.fen) + (c.fiftyMoveRule ? "" : " without the fifty-move rule"));
        tablebaseSettings.syzygyFiftyMoveRule = c.fiftyMoveRule;
        Position& root = preparedRoot(c.fen);
        filterRootMovesBySyzygy(root);
        EXPECT_EQ(rootList(), wordsOf(c.kept));
        if (c.first[0]) {
            EXPECT_TRUE(wordsOf(c.first).count(firstRootMove())) << firstRootMove();
        }
        ASSERT_TRUE(syzygyRoot.decided);
        EXPECT_EQ(syzygyRoot.result, c.result);
        // A won root is reported on the tablebase scale, a drawn one as 0.
        if (c.result > 0) {
            EXPECT_GT(syzygyRoot.value, TABLEBASE_VALUE_BOUND);
        } else if (c.result < 0) {
            EXPECT_LT(syzygyRoot.value, -TABLEBASE_VALUE_BOUND);
        } else {
            EXPECT_EQ(syzygyRoot.value, 0);
        }
    }
}

// A root the tables do not answer keeps its list and is not decided: castling
// rights, more men than the tables or the probe limit allow, no tables.
TEST_F(SyzygyRootTest, UnansweredRootKeepsItsList) {
    loadSyzygy(syzygyDataDirectory());
    const auto unchanged = [](const char* fen, const char* what) {
        SCOPED_TRACE(what);
        Position& root = preparedRoot(fen);
        const std::set<std::string> legal = rootList();
        filterRootMovesBySyzygy(root);
        EXPECT_EQ(rootList(), legal);
        EXPECT_FALSE(syzygyRoot.decided);
    };
    unchanged("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "castling");
    unchanged("3r4/5k2/8/8/8/8/6R1/K2Q4 w - - 0 1", "five men");
    tablebaseSettings.syzygyProbeLimit = 3;
    updateSyzygyProbeMen();
    unchanged("8/8/8/3q1k2/3Q4/8/8/K7 w - - 0 1", "over the probe limit");
    tablebaseSettings.syzygyProbeLimit = 7;
    updateSyzygyProbeMen();
    loadSyzygy("");
    unchanged("8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "no tables");
}

// A decided root shows its tablebase value unless the line already has a
// tablebase value or a mate; a drawn root shows 0, without a bound.
TEST_F(SyzygyRootTest, ShownLinesOfADecidedRoot) {
    loadSyzygy(syzygyDataDirectory());
    filterRootMovesBySyzygy(preparedRoot("8/8/8/8/8/2k5/8/KQ6 w - - 0 1"));
    const int won = syzygyRoot.value;
    const PvLine searched{1, 950, 900, 1000, 10};
    EXPECT_EQ(syzygyShownLine(searched).value, won);
    EXPECT_EQ(syzygyShownLine(searched).alpha, -VALUE_INFINITE);
    EXPECT_EQ(syzygyShownLine(searched).beta, VALUE_INFINITE);
    const PvLine mate{1, VALUE_INFINITE - 11, 900, VALUE_INFINITE, 10};
    EXPECT_EQ(syzygyShownLine(mate).value, mate.value);
    EXPECT_EQ(syzygyShownLine(mate).alpha, 900);
    filterRootMovesBySyzygy(preparedRoot("8/3q4/8/5k2/1Q6/8/4K3/8 w - - 0 1"));
    EXPECT_EQ(syzygyShownLine(searched).value, 0);
    filterRootMovesBySyzygy(preparedRoot("5Q2/8/8/5K2/8/2k5/5q2/8 w - - 0 1"));
    EXPECT_EQ(syzygyShownLine(searched).value, syzygyRoot.value);
    EXPECT_LT(syzygyRoot.value, -TABLEBASE_VALUE_BOUND);
    filterRootMovesBySyzygy(preparedRoot("3r4/5k2/8/8/8/8/6R1/K2Q4 w - - 0 1"));
    EXPECT_EQ(syzygyShownLine(searched).value, searched.value);
}

}  // namespace
