// How searches start, hold and end through the engine binary: stop, isready,
// ponderhit and quit during a search, exactly one "bestmove" per "go", the
// limits of the go command, searchmoves, MultiPV and the instant move.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/fen.h"
#include "e2e/engine_process.h"
#include "e2e/engine_steps.h"
#include "e2e/search_output.h"

using namespace tarvesk;
using namespace tarvesk::e2e;

namespace {

const std::string START = START_POSITION_FEN;
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// White takes a queen for nothing; every other move is far worse.
const std::string FREE_QUEEN = "rnb1kbnr/pppppppp/8/8/3q4/4P3/PPPP1PPP/RNBQKBNR w KQkq - 0 1";

std::vector<std::string> outputLines(const ProcessResult& result) {
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.output.rfind(ENGINE_BANNER, 0), 0u);
    return linesOf(result.output.substr(std::string(ENGINE_BANNER).size()));
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
}

void expectLegalBestMove(const std::vector<std::string>& lines, const std::string& fen) {
    std::string best, ponder, explanation;
    ASSERT_TRUE(parseBestMove(lines, best, ponder));
    EXPECT_TRUE(playLegalMoves(testPosition(fen), {best}, explanation)) << explanation;
}

// Scripts written at once: the search reads what follows "go" while it runs.
struct ControlCase {
    const char* name;
    std::string script;
    int readyoks;
};

const ControlCase CONTROL_CASES[] = {
    {"StopEndsInfinite", "position startpos\ngo infinite\nstop\n", 0},
    {"SecondStopIsIgnored", "position startpos\ngo infinite\nstop\nstop\n", 0},
    {"StopRightAfterTheEnd", "position startpos\ngo depth 1\nstop\n", 0},
    {"IsreadyDuringSearch", "position startpos\ngo infinite\nisready\nstop\n", 1},
    {"IsreadyWhileInfiniteHoldsBestmove", "position startpos\ngo infinite depth 1\nisready\nstop\n", 1},
    {"PonderhitReleasesPonderSearch", "position startpos\ngo ponder depth 1\nisready\nponderhit\n", 1},
    {"StopEndsPonderSearch", "position startpos\ngo ponder wtime 9000 btime 9000\nstop\n", 0},
    {"MoveTimeEnds", "position startpos\ngo movetime 300\n", 0},
    {"ClockSearchEnds", "position startpos\ngo wtime 60000 btime 60000 winc 1000 binc 1000 movestogo 30\n", 0},
    {"EndOfInputStopsInfinite", "position startpos\ngo infinite\n", 0},
    // Without the clock of the side to move the search has no limit: the end
    // of input stops it as it stops an infinite one.
    {"EndOfInputStopsAGoWithoutTheOwnClock", "position startpos\ngo btime 100\n", 0},
    {"EndOfInputStopsAMateSearch", "position startpos\ngo mate 3\n", 0},
    {"PositionDuringSearchIsIgnored", "position startpos\ngo infinite\nposition fen " + KIWIPETE + "\nstop\n", 0},
};

class SearchControl : public ::testing::TestWithParam<ControlCase> {};

// One "bestmove", legal in the start position, and every "readyok" before it.
TEST_P(SearchControl, OneLegalBestMove) {
    const ControlCase& c = GetParam();
    const ProcessResult result = runEngine(c.script);
    const std::vector<std::string> lines = outputLines(result);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(countLinesStartingWith(lines, "bestmove"), 1);
    EXPECT_EQ(countLinesStartingWith(lines, "readyok"), c.readyoks);
    if (c.readyoks) {
        EXPECT_LT(indexOf(lines, "readyok"), indexOf(lines, "bestmove"));
    }
    expectLegalBestMove(lines, START);
    EXPECT_EQ(malformedLines(lines), std::vector<std::string>(c.readyoks, "readyok"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, SearchControl, ::testing::ValuesIn(CONTROL_CASES),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

TEST(SearchControl, QuitDuringSearchEndsWithoutBestmove) {
    const ProcessResult result = runEngine("position startpos\ngo infinite\nquit\n");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.find("bestmove"), std::string::npos);
}

// A "stop" or a second "go" sent after "bestmove" does not bring another one.
TEST(SearchControl, OneBestmovePerGo) {
    const ProcessResult result =
        runEngineSteps({"position startpos\ngo depth 3\n", "stop\nstop\ngo depth 2\n", "stop\nisready\n"});
    const std::vector<std::string> lines = outputLines(result);
    EXPECT_EQ(countLinesStartingWith(lines, "bestmove"), 2);
    EXPECT_EQ(lines.back(), "readyok");
}

// "ucinewgame" during a search stops it; the new game starts after "bestmove".
TEST(SearchControl, NewGameDuringSearchResetsAfterBestmove) {
    const auto searches = searchesOf(
        runEngineSteps({"position fen " + KIWIPETE + "\ngo infinite\nucinewgame\n", "go depth 2\n"}).output);
    ASSERT_EQ(searches.size(), 2u);
    expectLegalBestMove(searches[0], KIWIPETE);
    PvReport pv;
    ASSERT_TRUE(finalPv(searches[1], pv));
    std::string explanation;
    EXPECT_TRUE(playLegalMoves(testPosition(START), pv.moves, explanation)) << explanation;
}

TEST(SearchControl, SearchMovesLimitTheRootMoves) {
    const std::set<std::string> allowed{"a2a3", "h2h4"};
    const auto searches = searchesOf(runEngine("position startpos\ngo depth 4 searchmoves a2a3 h2h4\n").output);
    ASSERT_EQ(searches.size(), 1u);
    for (const std::string& line : searches[0]) {
        PvReport pv;
        if (parsePvLine(line, pv)) {
            EXPECT_TRUE(allowed.count(pv.moves[0])) << line;
        }
    }
    std::string best, ponder;
    ASSERT_TRUE(parseBestMove(searches[0], best, ponder));
    EXPECT_TRUE(allowed.count(best)) << best;
}

// Searchmoves of which none is legal leave every move to the search.
TEST(SearchControl, SearchMovesNoneLegalSearchesAll) {
    const auto searches = searchesOf(runEngine("position startpos\ngo depth 3 searchmoves e2e5 a7a6\n").output);
    ASSERT_EQ(searches.size(), 1u);
    expectLegalBestMove(searches[0], START);
}

// The lines of the last report of each depth: multipv 1..3, best first.
TEST(SearchControl, MultiPvThreeLinesOrderedByValue) {
    const auto searches =
        searchesOf(runEngine("setoption name MultiPV value 3\nposition startpos\ngo depth 6\n").output);
    ASSERT_EQ(searches.size(), 1u);
    std::vector<std::vector<PvReport>> reports;  // consecutive PV lines sent together
    for (const std::string& line : searches[0]) {
        PvReport pv;
        if (!parsePvLine(line, pv)) continue;
        if (pv.multipv == 1) reports.emplace_back();
        ASSERT_FALSE(reports.empty());
        reports.back().push_back(pv);
    }
    for (int depth = 2; depth <= 6; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const auto last = std::find_if(reports.rbegin(), reports.rend(),
                                       [&](const std::vector<PvReport>& r) { return r[0].depth == depth; });
        ASSERT_NE(last, reports.rend());
        ASSERT_EQ(last->size(), 3u);
        std::set<std::string> firstMoves;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ((*last)[i].multipv, i + 1);
            EXPECT_EQ((*last)[i].depth, depth);
            if (i > 0) {
                EXPECT_GE((*last)[i - 1].score, (*last)[i].score);
            }
            firstMoves.insert((*last)[i].moves[0]);
        }
        EXPECT_EQ(firstMoves.size(), 3u);
    }
}

// With a window of 50 centipawns only the winning capture makes a line.
TEST(SearchControl, MultiPvWindowDropsFarWorseLines) {
    const auto searches = searchesOf(runEngine("setoption name MultiPV value 3\nsetoption name MultiCentiPawnPV value "
                                               "50\nposition fen " + FREE_QUEEN + "\ngo depth 6\n")
                                         .output);
    ASSERT_EQ(searches.size(), 1u);
    const std::vector<std::string>& lines = searches[0];
    EXPECT_EQ(countLinesStartingWith(lines, "info multipv 2"), 0);
    std::string best, ponder;
    ASSERT_TRUE(parseBestMove(lines, best, ponder));
    EXPECT_EQ(best, "e3d4");
}

// After a search nine plies deep the same position may be answered from the
// table without iterations (the exact root entry is deep enough and no other
// move comes within 50), once a search under a clock has been made in the
// game; the search after that iterates again, and so does the first after
// "ucinewgame".
TEST(SearchControl, InstantMoveFromTheTable) {
    const std::string position = "position fen " + FREE_QUEEN + "\n";
    const std::string clock = position + "go wtime 100000 btime 100000\n";
    const auto searches =
        searchesOf(runEngineSteps({clock, position + "go depth 9\n", clock, clock, "ucinewgame\n" + clock}).output);
    ASSERT_EQ(searches.size(), 5u);
    const bool iterates[] = {true, true, false, true, true};
    for (size_t i = 0; i < searches.size(); ++i) {
        SCOPED_TRACE("search " + std::to_string(i + 1));
        std::string best, ponder;
        ASSERT_TRUE(parseBestMove(searches[i], best, ponder));
        EXPECT_EQ(best, "e3d4");
        EXPECT_EQ(countLinesStartingWith(searches[i], "info depth") > 0, iterates[i]);
    }
}

}  // namespace
