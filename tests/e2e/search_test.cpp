// Searches through the engine binary: what "go" prints, how a search ends,
// and that every move it names is legal where it is played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fen.h"
#include "e2e/engine_process.h"
#include "e2e/engine_steps.h"
#include "e2e/search_output.h"
#include "support/test_data.h"

using namespace tarvesk;
using namespace tarvesk::e2e;

namespace {

const std::string START = START_POSITION_FEN;
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

std::string positionLine(const std::string& fen) { return "position fen " + fen + "\n"; }

// The searches of one engine run, one step per search; the run must end normally.
std::vector<std::vector<std::string>> searchesFor(const std::vector<std::string>& steps) {
    const ProcessResult result = runEngineSteps(steps);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.rfind(ENGINE_BANNER, 0), 0u);
    return searchesOf(result.output.substr(std::string(ENGINE_BANNER).size()));
}

TEST(Search, StartPositionAtEachDepthReportsSoundly) {
    std::vector<std::string> steps;
    const int depths[] = {1, 2, 3, 4, 6, 9};
    for (int depth : depths) steps.push_back("position startpos\ngo depth " + std::to_string(depth) + "\n");
    const auto searches = searchesFor(steps);
    ASSERT_EQ(searches.size(), std::size(depths));
    for (size_t i = 0; i < searches.size(); ++i) {
        SCOPED_TRACE("depth " + std::to_string(depths[i]));
        expectSoundSearch(searches[i], START);
        PvReport pv;
        ASSERT_TRUE(finalPv(searches[i], pv));
        EXPECT_EQ(pv.depth, depths[i]);
    }
}

TEST(Search, BenchPositionsReportSoundly) {
    const std::vector<std::string> fens = benchFens();
    ASSERT_FALSE(fens.empty());
    std::vector<std::string> steps;
    for (const std::string& fen : fens) steps.push_back("ucinewgame\n" + positionLine(fen) + "go depth 5\n");
    const auto searches = searchesFor(steps);
    ASSERT_EQ(searches.size(), fens.size());
    for (size_t i = 0; i < fens.size(); ++i) {
        SCOPED_TRACE(fens[i]);
        expectSoundSearch(searches[i], fens[i]);
    }
}

// Mate in N is found with its distance and a move that keeps the mate.
TEST(Search, MatesAreScoredByTheirDistance) {
    struct MateCase {
        const char* fen;
        int mateIn;  // negative: the side to move is mated
    };
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
        {"7k/8/5K2/8/8/8/8/1R6 w - - 0 1", 2},
        {"7r/8/8/8/8/2k5/8/K7 b - - 0 1", 2},
        {"k7/8/8/K7/8/8/8/1R6 w - - 0 1", 3},
        {"k7/2R5/8/8/2K5/8/8/8 w - - 0 1", 3},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", -1},
        {"8/8/8/8/8/1k6/3r4/K7 w - - 0 1", -1},
    };
    for (const MateCase& c : cases) {
        SCOPED_TRACE(c.fen);
        const int moves = c.mateIn > 0 ? c.mateIn : -c.mateIn;
        // The position is what the case says.
        Position& p = testPosition(c.fen);
        if (c.mateIn > 0) {
            ASSERT_TRUE(forcesMateWithin(p, moves));
            ASSERT_FALSE(forcesMateWithin(p, moves - 1));
        } else {
            ASSERT_TRUE(isMatedWithin(p, moves));
            ASSERT_FALSE(isMatedWithin(p, moves - 1));
        }
        const auto searches = searchesFor({positionLine(c.fen) + "go depth 8\n"});
        ASSERT_EQ(searches.size(), 1u);
        expectSoundSearch(searches[0], c.fen);
        PvReport pv;
        ASSERT_TRUE(finalPv(searches[0], pv));
        EXPECT_TRUE(pv.mate);
        EXPECT_EQ(pv.score, c.mateIn);
        std::string best, ponder, explanation;
        ASSERT_TRUE(parseBestMove(searches[0], best, ponder));
        Position& after = testPosition(c.fen);
        ASSERT_TRUE(playLegalMoves(after, {best}, explanation));
        if (c.mateIn > 0) {
            EXPECT_TRUE(isMatedWithin(after, moves - 1)) << best << " lets the mate go";
        }
    }
}

// A root without legal moves sends no line but "bestmove NULL".
TEST(Search, RootWithoutMovesGivesBestmoveNull) {
    const char* fens[] = {
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                  // stalemated
    };
    for (const char* fen : fens) {
        const ProcessResult result = runEngineSteps({positionLine(fen) + "go depth 5\n", "go infinite\nstop\n"});
        EXPECT_EQ(result.output, std::string(ENGINE_BANNER) + "bestmove NULL\nbestmove NULL\n") << fen;
    }
}

// Lines end where the game would: three plies before the fifty-move rule
// (which castling does not reset) and at a third occurrence of a position
// counting the game's moves. Every line of each search is checked.
TEST(Search, LinesEndWhereTheGameEnds) {
    struct Case {
        std::string position;
        size_t longest;
    };
    const Case cases[] = {
        {"position fen 8/8/4k3/8/8/4K3/8/R7 w - - 97 80\ngo depth 10\n", 3},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 98 80\ngo depth 8 searchmoves e1g1\n", 2},
        {"position fen 8/8/4k3/8/8/4K3/8/R7 w - - 0 1 moves a1a2 e6e5 a2a1 e5e6 a1a2 e6e5 a2a1\n"
         "go depth 10 searchmoves e5e6\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const auto searches = searchesFor({c.position});
        ASSERT_EQ(searches.size(), 1u);
        int lines = 0;
        for (const std::string& line : searches[0]) {
            PvReport pv;
            if (!parsePvLine(line, pv)) continue;
            ++lines;
            EXPECT_LE(pv.moves.size(), c.longest) << line;
        }
        EXPECT_GT(lines, 0);
    }
}

// The evaluation noise is seeded anew at every start: two runs with
// "RandomCount" search different trees, while two runs without it search
// the same one.
TEST(Search, NoiseDiffersFromRunToRun) {
    // The node count and the score, depth and line of the last PV line (the
    // times and speeds differ anyway).
    const auto nodesAndScore = [](const std::string& options) {
        const auto searches = searchesFor({options + "position startpos\ngo depth 8\n"});
        if (searches.size() != 1 || searches[0].size() < 3) return std::string("no search");
        const std::string& line = searches[0][searches[0].size() - 3];
        const size_t nodes = line.find(" nodes "), speed = line.find(" nps "), score = line.find(" score ");
        if (nodes == std::string::npos || speed == std::string::npos || score == std::string::npos) return line;
        return line.substr(nodes, speed - nodes) + line.substr(score);
    };
    const std::string noise = "setoption name RandomCount value 8\nsetoption name RandomBits value 3\n";
    EXPECT_NE(nodesAndScore(noise), nodesAndScore(noise));
    EXPECT_EQ(nodesAndScore(""), nodesAndScore(""));
}

}  // namespace
