// The parallel search through the engine binary: the commands a search
// answers while it runs ("stop", "isready", "ponderhit", "ucinewgame",
// "quit", the end of input), now read by the monitor thread, on one and on
// four threads; and many short searches stopped at random moments, each of
// which must send exactly one "bestmove". Deadlines only guard against a
// hang; nothing here measures how fast the engine answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.h"
#include "core/fen.h"
#include "e2e/engine_process.h"
#include "e2e/search_output.h"

using namespace tarvesk;
using namespace tarvesk::e2e;

namespace {

const std::string START = START_POSITION_FEN;
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

std::string threadOptions(int threads) {
    return "setoption name VirezidMode value true\nsetoption name VirezidCPUsSizings value " +
           std::to_string(threads) + "\n";
}

// The lines after the banner without the option replies and "readyok".
std::vector<std::string> searchLines(const ProcessResult& result, int& readyoks) {
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.output.rfind(ENGINE_BANNER, 0), 0u);
    std::vector<std::string> lines;
    readyoks = 0;
    for (const std::string& line : linesOf(result.output.substr(std::string(ENGINE_BANNER).size()))) {
        if (line == "readyok")
            ++readyoks;
        else if (line.rfind("info string Optional", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

struct ControlCase {
    const char* name;
    std::string fen;
    std::string commands;  // after the thread options and the position
    int bestmoves;
    int readyoks;
};

const ControlCase CONTROL_CASES[] = {
    {"StopEndsInfinite", START, "go infinite\nstop\n", 1, 0},
    {"IsreadyDuringSearch", KIWIPETE, "go infinite\nisready\nisready\nstop\n", 1, 2},
    {"PonderhitReleasesPonderSearch", START, "go ponder depth 8\nisready\nponderhit\n", 1, 1},
    {"StopEndsPonderSearch", KIWIPETE, "go ponder wtime 9000 btime 9000\nstop\n", 1, 0},
    {"MoveTimeEnds", KIWIPETE, "go movetime 200\n", 1, 0},
    {"ClockSearchEnds", START, "go wtime 3000 btime 3000 winc 30 binc 30\n", 1, 0},
    {"DepthEnds", KIWIPETE, "go depth 10\n", 1, 0},
    {"EndOfInputStopsInfinite", START, "go infinite\n", 1, 0},
    {"PositionDuringSearchIsIgnored", START, "go infinite\nposition fen " + KIWIPETE + "\nstop\n", 1, 0},
    {"NewGameDuringSearchStopsIt", KIWIPETE, "go infinite\nucinewgame\nisready\n", 1, 1},
    {"QuitDuringSearch", KIWIPETE, "go infinite\nquit\n", 0, 0},
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ParallelControl : public ::testing::TestWithParam<std::tuple<ControlCase, int>> {};

// Exactly the expected "bestmove" lines, every "readyok", a sound search and
// a clean exit.
TEST_P(ParallelControl, AnswersAsTheSingleThreadedSearch) {
    const auto& [c, threads] = GetParam();
    const ProcessResult result =
        runEngine(threadOptions(threads) + "position fen " + c.fen + "\n" + c.commands);
    int readyoks = 0;
    const std::vector<std::string> lines = searchLines(result, readyoks);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readyoks, c.readyoks);
    EXPECT_EQ(countLinesStartingWith(lines, "bestmove"), c.bestmoves);
    if (c.bestmoves) expectSoundSearch(lines, c.fen);
}

INSTANTIATE_TEST_SUITE_P(Commands, ParallelControl,
                         ::testing::Combine(::testing::ValuesIn(CONTROL_CASES), ::testing::Values(1, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// The options set twice while idle, then searches: the second count is the
// one in use, and the searches answer as usual.
TEST(ParallelOptions, CountSetTwiceThenSearches) {
    const ProcessResult result = runEngine(threadOptions(6) + "setoption name VirezidCPUsSizings value 2\n" +
                                           "position startpos\ngo depth 9\nisready\n");
    int readyoks = 0;
    const std::vector<std::string> lines = searchLines(result, readyoks);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("info string Optional VirezidCPUsSizings 6\n"
                                 "info string Optional VirezidCPUsSizings 2\n"),
              std::string::npos);
    EXPECT_EQ(readyoks, 1);
    expectSoundSearch(lines, START);
}

// ---- Many short searches, each stopped at a random moment.

constexpr int64_t HANG_GUARD = 60'000'000;

int searchesWithRandomStops() {
    const char* count = std::getenv("TARVESK_STOP_SEARCHES");
    return count ? std::atoi(count) : 100;
}

// Reads lines up to and with the one that begins with the word; false when
// the engine ended or hung first.
bool readUntil(ChildProcess& engine, const char* word, std::vector<std::string>& lines) {
    std::string line;
    const int64_t deadline = monotonicMicros() + HANG_GUARD;
    while (engine.readLine(line, deadline) == ReadStatus::LINE) {
        lines.push_back(line);
        if (line.rfind(word, 0) == 0) return true;
    }
    return false;
}

// After each "stop" exactly one "bestmove" comes, and none after it: the
// "readyok" to the "isready" sent after it is the very next line.
TEST(ParallelStops, EverySearchSendsOneBestMove) {
    ChildProcess engine;
    ASSERT_TRUE(engine.start(TARVESK_BINARY));
    std::vector<std::string> banner;
    ASSERT_TRUE(readUntil(engine, "VantelBases", banner));
    ASSERT_TRUE(engine.writeLine("setoption name VirezidMode value true"));
    ASSERT_TRUE(engine.writeLine("setoption name VirezidCPUsSizings value 4"));
    std::mt19937 random(77);
    const std::string fens[] = {START, KIWIPETE};
    const int count = searchesWithRandomStops();
    for (int i = 0; i < count; ++i) {
        const std::string& fen = fens[i % 2];
        ASSERT_TRUE(engine.writeLine("position fen " + fen));
        ASSERT_TRUE(engine.writeLine(i % 3 == 2 ? "go depth 30" : "go infinite"));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ASSERT_TRUE(engine.writeLine("stop"));
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines)) << "search " << i;
        ASSERT_TRUE(engine.writeLine("isready"));
        std::vector<std::string> after;
        ASSERT_TRUE(readUntil(engine, "readyok", after)) << "search " << i;
        ASSERT_EQ(after, std::vector<std::string>{"readyok"}) << "search " << i;
        std::vector<std::string> search;
        for (const std::string& line : lines)
            if (line.rfind("info string Optional", 0) != 0) search.push_back(line);
        expectSoundSearch(search, fen);
        if (::testing::Test::HasFailure()) break;
    }
    engine.writeLine("quit");
    engine.finish(5000);
}

}  // namespace
