// The limits of the go command that are no clock, and the root moves a user
// asks for, through the engine binary: "nodes" and "mate" alone and beside
// other limits, with one thread and with several; searchmoves in timed
// searches and at roots the TotalBases decide; a timed root with one legal
// move. The scripts keep the input open until "bestmove", so a search that
// missed its limit would never end (the deadline then fails the test).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/engine_steps.h"
#include "e2e/search_output.h"
#include "tablebase/generated_endings.h"

using namespace tarvesk;
using namespace tarvesk::e2e;

namespace {

// Far more nodes than a poll interval (4096 White moves) lets through, far
// fewer than an unlimited search makes.
constexpr uint64_t NODE_SLACK = 40000;

const char* const THREADS_ON = "setoption name Threads value 4\n";

// White mates in two (1. Ra7 Kg8 2. Re8#, or 1. Re7 Kg8 2. Ra8#) and has
// no mate in one.
const std::string MATE_IN_TWO = "7k/8/8/8/8/8/8/R3R1K1 w - - 0 1";

// The lines of the one search, without the banner and the option replies.
std::vector<std::string> onlySearch(const ProcessResult& result) {
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.rfind(ENGINE_BANNER, 0), 0u);
    const auto searches = searchesOf(result.output.substr(std::string(ENGINE_BANNER).size()));
    EXPECT_EQ(searches.size(), 1u);
    std::vector<std::string> lines;
    if (searches.empty()) return lines;
    for (const std::string& line : searches[0])
        if (line.rfind("info string ", 0) != 0) lines.push_back(line);
    return lines;
}

// The two steps: the search, then "isready" once its best move is out.
std::vector<std::string> searchOf(const std::string& setup, const std::string& go) {
    return onlySearch(runEngineSteps({setup + go + "\n", "isready\n"}));
}

uint64_t nodesOf(const std::string& line) {
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (word == "nodes") {
            uint64_t nodes = 0;
            words >> nodes;
            return nodes;
        }
    return 0;
}

struct NodeCase {
    const char* name;
    std::string setup;
    std::string go;
    uint64_t nodes;
    // How far beyond the count the search may go: a single thread checks at
    // fixed counts of its own moves, so its total is the same on every run;
    // the monitor thread of several checks every millisecond, which a busy
    // machine can stretch.
    uint64_t slack;
};

const NodeCase NODE_CASES[] = {
    {"Alone", "position startpos\n", "go nodes 20000", 20000, NODE_SLACK},
    {"BesideSearchmoves", "position startpos\n", "go nodes 30000 searchmoves g1f3", 30000, NODE_SLACK},
    {"Threads", std::string(THREADS_ON) + "position startpos\n", "go nodes 300000", 300000, 300000},
    {"ThreadsKiwipete",
     std::string(THREADS_ON) + "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n",
     "go nodes 100000", 100000, 100000},
};

class NodeLimit : public ::testing::TestWithParam<NodeCase> {};

// The search ends by itself after about the nodes asked for: at least that
// many, and no more than the checks let through beyond.
TEST_P(NodeLimit, EndsNearTheCount) {
    const NodeCase& c = GetParam();
    const auto search = searchOf(c.setup, c.go);
    ASSERT_GE(search.size(), 3u);
    const uint64_t nodes = nodesOf(search[search.size() - 3]);
    EXPECT_GE(nodes, c.nodes);
    EXPECT_LE(nodes, c.nodes + c.slack);
    EXPECT_TRUE(malformedLines(search).empty());
}

INSTANTIATE_TEST_SUITE_P(Scripts, NodeLimit, ::testing::ValuesIn(NODE_CASES),
                         [](const ::testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

// The first limit reached ends the search: a depth before many nodes, a few
// nodes before a deep depth.
TEST(NodeLimit, BesideADepth) {
    PvReport pv;
    ASSERT_TRUE(finalPv(searchOf("position startpos\n", "go depth 3 nodes 100000000"), pv));
    EXPECT_EQ(pv.depth, 3);
    const auto search = searchOf("position startpos\n", "go depth 40 nodes 5000");
    ASSERT_TRUE(finalPv(search, pv));
    EXPECT_LT(pv.depth, 40);
    EXPECT_LE(nodesOf(search[search.size() - 3]), 5000 + NODE_SLACK);
}

struct MateCase {
    const char* name;
    std::string setup;
    std::string go;
    int depth;  // the depth of the final line; 0 when not fixed
};

const MateCase MATE_CASES[] = {
    {"Found", "position fen " + MATE_IN_TWO + "\n", "go mate 2", 0},
    {"FoundWithinMore", "position fen " + MATE_IN_TWO + "\n", "go mate 5", 0},
    {"Threads", std::string(THREADS_ON) + "position fen " + MATE_IN_TWO + "\n", "go mate 2", 0},
    // A mate in two is not a mate in one: the search goes on to its depth.
    {"LongerMateSearchesOn", "position fen " + MATE_IN_TWO + "\n", "go mate 1 depth 9", 9},
};

class MateLimit : public ::testing::TestWithParam<MateCase> {};

// The search ends with the mate reported, and the best move is the mating one.
TEST_P(MateLimit, ReportsTheMate) {
    const MateCase& c = GetParam();
    const auto search = searchOf(c.setup, c.go);
    PvReport pv;
    ASSERT_TRUE(finalPv(search, pv));
    EXPECT_TRUE(pv.mate);
    EXPECT_EQ(pv.score, 2);
    if (c.depth) {
        EXPECT_EQ(pv.depth, c.depth);
    }
    std::string best, ponder, explanation;
    ASSERT_TRUE(parseBestMove(search, best, ponder));
    Position& position = testPosition(MATE_IN_TWO);
    ASSERT_FALSE(forcesMateWithin(position, 1));
    ASSERT_TRUE(playLegalMoves(position, {best}, explanation)) << explanation;
    EXPECT_TRUE(isMatedWithin(position, 1)) << best;
    expectSoundSearch(search, MATE_IN_TWO);
}

INSTANTIATE_TEST_SUITE_P(Scripts, MateLimit, ::testing::ValuesIn(MATE_CASES),
                         [](const ::testing::TestParamInfo<MateCase>& info) { return info.param.name; });

struct RootMovesCase {
    const char* name;
    std::string setup;
    std::string go;
    std::set<std::string> allowed;
};

const RootMovesCase ROOT_MOVES_CASES[] = {
    {"Clock", "position startpos\n", "go wtime 3000 btime 3000 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}},
    {"MoveTime", "position startpos\n", "go movetime 200 searchmoves b1a3", {"b1a3"}},
    {"ClockAlwaysAnalyze", "setoption name AlwaysAnalyze value true\nposition startpos\n",
     "go wtime 2000 btime 2000 searchmoves g2g4 f2f3", {"g2g4", "f2f3"}},
    {"ClockThreads", std::string(THREADS_ON) + "position startpos\n", "go wtime 2000 btime 2000 searchmoves h2h3",
     {"h2h3"}},
};

class UserRootMoves : public ::testing::TestWithParam<RootMovesCase> {};

// Every reported line and the best move start with one of the searchmoves.
TEST_P(UserRootMoves, OnlyTheSearchMoves) {
    const RootMovesCase& c = GetParam();
    const auto search = searchOf(c.setup, c.go);
    for (const std::string& line : search) {
        PvReport pv;
        if (parsePvLine(line, pv)) {
            EXPECT_TRUE(c.allowed.count(pv.moves[0])) << line;
        }
    }
    std::string best, ponder;
    ASSERT_TRUE(parseBestMove(search, best, ponder));
    EXPECT_TRUE(c.allowed.count(best)) << best;
}

INSTANTIATE_TEST_SUITE_P(Scripts, UserRootMoves, ::testing::ValuesIn(ROOT_MOVES_CASES),
                         [](const ::testing::TestParamInfo<RootMovesCase>& info) { return info.param.name; });

// The TotalBases decide a KQK root, but searchmoves name a move the tables
// would not play: the search chooses among the searchmoves instead, without
// the tables' "info depth 0" line. Without searchmoves the tables answer.
TEST(UserRootMoves, SearchmovesAtADecidedRoot) {
    const std::string directory = tarvesk::testing::quickEndings().absolutePath();
    const std::string setup = "setoption name VantelTotalBaseDirectory value " + directory +
                              "\nsetoption name RegisterVantelTotalBases\nposition fen 8/8/8/4k3/8/8/8/3QK3 w - - 0 1\n";
    for (const char* go : {"go wtime 5000 btime 5000 searchmoves e1f1", "go depth 5 searchmoves e1f1 e1e2"}) {
        SCOPED_TRACE(go);
        const auto search = searchOf(setup, go);
        EXPECT_EQ(countLinesStartingWith(search, "info depth 0"), 0);
        std::string best, ponder;
        ASSERT_TRUE(parseBestMove(search, best, ponder));
        EXPECT_TRUE(best == "e1f1" || best == "e1e2") << best;
    }
    EXPECT_EQ(countLinesStartingWith(searchOf(setup, "go wtime 5000 btime 5000"), "info depth 0"), 1);
}

// A timed search with one legal move plays it after a few plies, also on a
// long clock and with searchmoves that leave one move.
TEST(UserRootMoves, OneLegalMoveInATimedSearch) {
    struct Case {
        std::string setup, go, best;
    };
    const Case cases[] = {
        {"position fen 7k/8/8/8/8/8/6q1/K7 w - - 0 1\n", "go wtime 600000 btime 600000", "a1b1"},
        {"position startpos\n", "go wtime 600000 btime 600000 searchmoves g1h3", "g1h3"},
        {std::string(THREADS_ON) + "position fen 7k/8/8/8/8/8/6q1/K7 w - - 0 1\n", "go wtime 600000 btime 600000",
         "a1b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        const auto search = searchOf(c.setup, c.go);
        PvReport pv;
        ASSERT_TRUE(finalPv(search, pv));
        EXPECT_LE(pv.depth, 4);
        std::string best, ponder;
        ASSERT_TRUE(parseBestMove(search, best, ponder));
        EXPECT_EQ(best, c.best);
    }
}

}  // namespace
