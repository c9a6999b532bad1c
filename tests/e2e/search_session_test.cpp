// Searches under the clock through the binary: ponder, ponderhit, stop and
// its races, infinite searches, empty and huge clocks, both time schemes.
// Deadlines here only guard against a hang; no test measures how fast the
// engine answers. A short quiet window shows that an infinite or ponder
// search holds its "bestmove" back.
// The stop races the search driver's own tests cover (stop at once, twice,
// after the end, quit, a new game) are not repeated here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "e2e/engine_process.h"

namespace tarvesk {
namespace {

constexpr int64_t HANG_GUARD = 60'000'000;
constexpr int64_t QUIET_WINDOW = 300'000;

bool startsWith(const std::string& line, const char* word) { return line.rfind(word, 0) == 0; }

int countLines(const std::string& output, const char* word) {
    int count = 0;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        if (output.compare(at, std::strlen(word), word) == 0) ++count;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

// The engine on pipes, talked to a line at a time.
class Session {
public:
    Session() { engine_.start(TARVESK_BINARY); }
    ~Session() {
        engine_.writeLine("quit");
        engine_.finish(5000);
    }
    void send(const std::string& line) { ASSERT_TRUE(engine_.writeLine(line)); }

    // Lines up to and with the first that begins with the word; empty
    // when the guard ran out or the engine ended first.
    std::vector<std::string> until(const char* word) {
        std::vector<std::string> lines;
        std::string line;
        const int64_t deadline = monotonicMicros() + HANG_GUARD;
        while (engine_.readLine(line, deadline) == ReadStatus::LINE) {
            lines.push_back(line);
            if (startsWith(line, word)) return lines;
        }
        return {};
    }

    // Whether a line beginning with the word comes within the quiet window.
    bool sendsWithin(const char* word) {
        std::string line;
        const int64_t deadline = monotonicMicros() + QUIET_WINDOW;
        while (engine_.readLine(line, deadline) == ReadStatus::LINE)
            if (startsWith(line, word)) return true;
        return false;
    }

private:
    ChildProcess engine_;
};

// The move of a "bestmove" line.
std::string bestMoveOf(const std::vector<std::string>& lines) {
    if (lines.empty()) return "";
    const std::string& last = lines.back();
    return last.substr(9, last.find(' ', 9) - 9);
}

TEST(SearchSession, InfiniteHoldsBestmoveUntilStop) {
    Session s;
    s.send("position startpos");
    s.send("go infinite");
    EXPECT_FALSE(s.sendsWithin("bestmove"));
    s.send("stop");
    EXPECT_FALSE(s.until("bestmove").empty());
    s.send("isready");
    const auto lines = s.until("readyok");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_FALSE(startsWith(line, "bestmove")) << line;
}

TEST(SearchSession, InfiniteSearchThatEndsByItselfWaitsForStop) {
    Session s;
    s.send("position startpos");
    s.send("go infinite depth 1");
    EXPECT_FALSE(s.sendsWithin("bestmove"));
    s.send("stop");
    EXPECT_FALSE(s.until("bestmove").empty());
}

TEST(SearchSession, PonderhitFinishesOnTheClock) {
    Session s;
    s.send("position startpos moves e2e4 e7e5");
    s.send("go ponder wtime 2000 btime 2000");
    EXPECT_FALSE(s.sendsWithin("bestmove"));
    s.send("ponderhit");
    const auto lines = s.until("bestmove");
    EXPECT_FALSE(lines.empty());
    EXPECT_NE(bestMoveOf(lines), "NULL");
}

TEST(SearchSession, PonderSearchEndsWithStop) {
    Session s;
    s.send("position startpos moves e2e4");
    s.send("go ponder wtime 2000 btime 2000 winc 100 binc 100");
    EXPECT_FALSE(s.sendsWithin("bestmove"));
    s.send("stop");
    EXPECT_FALSE(s.until("bestmove").empty());
}

// Clocks of the side to move that are empty, negative or missing, and
// clocks far beyond 32 bits: the engine answers with a move and goes on.
TEST(SearchSession, EmptyAndHugeClocks) {
    Session s;
    for (const char* go : {"go wtime 0 btime 0", "go wtime -500 btime 1000", "go wtime 0 btime 0 movestogo 1",
                           "go wtime 36000000 btime 36000000 movestogo 40 depth 2",
                           "go wtime 99999999999999999999 btime 1 winc 99999999999999 depth 2"}) {
        SCOPED_TRACE(go);
        s.send("position startpos");
        s.send(go);
        const auto lines = s.until("bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(bestMoveOf(lines), "NULL");
    }
    s.send("isready");
    EXPECT_FALSE(s.until("readyok").empty());
}

TEST(SearchSession, AlternativeSchemeAnswersOnItsClock) {
    Session s;
    s.send("setoption name AlternativeTimeUsage value true");
    s.send("position startpos");
    for (const char* go : {"go wtime 1000 btime 1000", "go wtime 1000 btime 1000 winc 100 binc 100",
                           "go wtime 3000 btime 3000 movestogo 5", "go wtime 0 btime 0"}) {
        SCOPED_TRACE(go);
        s.send(go);
        EXPECT_FALSE(s.until("bestmove").empty());
    }
}

struct RaceCase {
    const char* name;
    const char* input;
};

// "stop" and "ponderhit" at any moment, twice, or after the search ended:
// exactly one "bestmove" per "go", and the engine still answers.
const RaceCase RACES[] = {
    {"ponderhit then stop", "position startpos\ngo ponder wtime 100 btime 100\nponderhit\nstop\nisready\n"},
    {"ponderhit twice", "position startpos\ngo ponder wtime 100 btime 100\nponderhit\nponderhit\nisready\n"},
    {"stop then ponderhit", "position startpos\ngo ponder wtime 100 btime 100\nstop\nponderhit\nisready\n"},
    {"ponderhit with an empty clock", "position startpos\ngo ponder wtime 0 btime 0\nponderhit\nisready\n"},
};

TEST(SearchSession, OneBestmovePerGo) {
    for (const RaceCase& c : RACES) {
        SCOPED_TRACE(c.name);
        const auto result = e2e::runEngine(c.input);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(countLines(result.output, "bestmove"), 1) << result.output;
        EXPECT_EQ(countLines(result.output, "readyok"), 1) << result.output;
        EXPECT_EQ(result.exitCode, 0);
    }
}

}  // namespace
}  // namespace tarvesk
