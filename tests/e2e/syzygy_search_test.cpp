// Searches of the engine binary with the project's Syzygy tables: a capture
// into a won ending scores as a tablebase win and counts its hits, decided
// roots show the tablebase scale and play a move that holds the result, the
// fifty-move option decides a cursed win, and a bad path leaves the engine
// searching as before.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/engine_steps.h"
#include "e2e/search_output.h"
#include "support/syzygy_support.h"

using namespace tarvesk;
using namespace tarvesk::e2e;
using namespace tarvesk::testing;

namespace {

const std::string LOADED = "info string Syzygy 8 WDL and 7 DTZ tables found, up to 4 men";

std::string pathStep(const std::string& path) { return "setoption name SyzygyPath value " + path + "\n"; }

bool reportsTbHits(const std::vector<std::string>& search) {
    for (const std::string& line : search)
        if (line.find(" tbhits ") != std::string::npos) return true;
    return false;
}

bool hasLine(const std::string& output, const std::string& line) {
    for (const std::string& l : linesOf(output))
        if (l == line) return true;
    return false;
}

struct Searched {
    PvReport pv;
    std::string best;
    bool tbHits = false;
};

// Runs the steps (one "go" each) and reads every search's last line and move.
std::vector<Searched> runSearches(const std::vector<std::string>& steps, std::string* output = nullptr) {
    const ProcessResult result = runEngineSteps(steps);
    EXPECT_EQ(result.exitCode, 0);
    if (output) *output = result.output;
    std::vector<Searched> searched;
    for (const auto& search : searchesOf(result.output)) {
        Searched s;
        EXPECT_TRUE(finalPv(search, s.pv));
        std::string ponder;
        EXPECT_TRUE(parseBestMove(search, s.best, ponder));
        s.tbHits = reportsTbHits(search);
        searched.push_back(s);
    }
    EXPECT_EQ(searched.size(), steps.size());
    return searched;
}

class SyzygySearch : public SyzygyTest {};

// Five men, no table for them: the queen takes the rook into KQRK, which the
// search takes as a tablebase win. Without the tables the search finds a
// mate instead, and counts no hits.
TEST_F(SyzygySearch, CaptureIntoAWonEndingScoresIt) {
    const std::string root = "position fen 3r4/5k2/8/8/8/8/6R1/K2Q4 w - - 0 1\ngo depth 6\n";
    std::string output;
    const auto s = runSearches({pathStep(syzygyDataDirectory()) + root, pathStep("") + root}, &output);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(hasLine(output, LOADED));
    EXPECT_FALSE(s[0].pv.mate);
    EXPECT_GT(s[0].pv.score, 15000);
    EXPECT_TRUE(s[0].tbHits);
    EXPECT_EQ(s[0].best, "d1d8");
    EXPECT_TRUE(hasLine(output, "info string Syzygy off"));
    EXPECT_FALSE(s[1].tbHits);
    EXPECT_TRUE(s[1].pv.mate);
}

struct DecidedRoot {
    const char* fen;
    const char* go;
    const char* moves;  // the moves that hold the root's result
    int result;
};

// The roots of the filter's test, searched by both drivers: a fixed depth
// (the analysis driver) and a clock (the normal driver).
const DecidedRoot DECIDED_ROOTS[] = {
    {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 8",
     "a1a2 b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a2 b1b2 b1e4 b1b5 b1f5 b1b6 b1g6 b1b7 b1h7 b1b8", 1},
    {"8/8/8/3q1k2/3Q4/8/8/K7 w - - 0 1", "go wtime 3000 btime 3000", "d4d5", 1},
    {"8/3q4/8/5k2/1Q6/8/4K3/8 w - - 0 1", "go depth 8",
     "e2e1 e2f1 e2f2 e2e3 e2f3 b4b1 b4e1 b4b2 b4d2 b4a3 b4b3 b4c3 b4c4 b4h4 b4a5 b4c5 b4b6 b4b8 b4f8", 0},
    {"5K2/8/1r6/6R1/8/8/1k6/8 b - - 0 1", "go wtime 3000 btime 3000",
     "b2a1 b2b1 b2c1 b2a2 b2c2 b2a3 b2b3 b2c3 b6b3 b6b4 b6a6 b6c6 b6d6 b6e6 b6f6 b6h6 b6b7 b6b8", 0},
    {"5Q2/8/8/5K2/8/2k5/5q2/8 w - - 0 1", "go depth 8", "f5e4 f5g4 f5e5 f5g5 f5e6 f5g6", -1},
};

// A won root shows a tablebase win (or a mate), a drawn one 0, a lost one a
// tablebase loss (or being mated); the move played holds the result.
TEST_F(SyzygySearch, DecidedRootsShowTheTablebaseScale) {
    std::vector<std::string> steps;
    for (const DecidedRoot& root : DECIDED_ROOTS)
        steps.push_back((steps.empty() ? pathStep(syzygyDataDirectory()) : "") + "position fen " + root.fen + "\n" +
                        root.go + "\n");
    const auto s = runSearches(steps);
    ASSERT_EQ(s.size(), std::size(DECIDED_ROOTS));
    for (size_t i = 0; i < s.size(); ++i) {
        const DecidedRoot& root = DECIDED_ROOTS[i];
        SCOPED_TRACE(root.fen);
        EXPECT_TRUE(wordsOf(root.moves).count(s[i].best)) << s[i].best;
        if (root.result == 0) {
            EXPECT_EQ(s[i].pv.score, 0);
            EXPECT_FALSE(s[i].pv.mate);
        } else if (!s[i].pv.mate) {
            EXPECT_GT(root.result * s[i].pv.score, 15000);
        } else {
            EXPECT_GT(root.result * s[i].pv.score, 0);
        }
        EXPECT_EQ(s[i].pv.bound, "");
    }
}

// KQK after 90 reversible plies: every win takes longer than the fifty-move
// rule allows. With the rule the root is a draw; without it a win.
TEST_F(SyzygySearch, FiftyMoveOptionDecidesACursedWin) {
    const std::string root = "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 90 1\ngo depth 8\n";
    const auto s = runSearches({pathStep(syzygyDataDirectory()) + root,
                                "setoption name Syzygy50MoveRule value false\nucinewgame\n" + root});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].pv.score, 0);
    EXPECT_FALSE(s[0].pv.mate);
    EXPECT_TRUE(s[1].pv.mate || s[1].pv.score > 15000) << s[1].pv.score;
    EXPECT_TRUE(wordsOf("a1a2 b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a2 b1b2 b1e4 b1b5 b1f5 b1b6 b1g6 b1b7 b1h7 b1b8")
                    .count(s[1].best))
        << s[1].best;
}

// A path without usable tables: its lines, and the engine searches on.
TEST_F(SyzygySearch, BadPathLeavesTheSearchAsItWas) {
    std::string output;
    const std::string search = "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\ngo depth 5\n";
    const auto s = runSearches({pathStep("no-such-directory:" + std::string(TARVESK_DATA_DIR)) + search}, &output);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(hasLine(output, "info string Syzygy directory no-such-directory not found"));
    EXPECT_TRUE(hasLine(output, "info string Syzygy directory " + std::string(TARVESK_DATA_DIR) + " holds no tables"));
    EXPECT_TRUE(hasLine(output, "info string Syzygy no tables found"));
    EXPECT_FALSE(s[0].tbHits);
    EXPECT_LT(s[0].pv.score, 15000);
}

}  // namespace
