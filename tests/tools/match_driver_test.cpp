// The match driver against scripted engines (tests/tools/fake_engine.sh):
// every adjudication and every kind of failure, with the result line, the
// summary and the exit code. The scripted engines answer at once, so the
// clocks never matter except where a case makes an engine slow or silent.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string FAKE = TARVESK_DATA_DIR "/../tools/fake_engine.sh";
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct MatchRun {
    std::string output;
    int exitCode = -1;
};

// A scratch file that is removed with the object.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text = "") {
        char name[] = "/tmp/tarvesk-match-test-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        std::ofstream(path) << text;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string read() const {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

MatchRun runMatch(const std::string& arguments) {
    // The shell's own timeout only guards against a hung driver.
    const std::string command = "timeout 120 " TARVESK_MATCH_BINARY " " + arguments + " 2>&1";
    MatchRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, count);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string engine(const std::string& answers) { return "\"" + FAKE + " " + answers + "\""; }

struct MatchCase {
    const char* name;
    const char* fen;
    const char* white;  // answers of engine1, which plays White in game 1
    const char* black;
    const char* flags;
    const char* resultLine;
    const char* faultLine;
    int exitCode;
};

constexpr const char* CLEAN = "  time forfeits 0, illegal moves 0, crashes 0, stalls 0, protocol errors 0\n";

const MatchCase CASES[] = {
    {"checkmate", START, "f2f3 g2g4", "e7e5 d8h4", "", "0-1, checkmate\n", CLEAN, 0},
    {"stalemate", "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "f1f7", "", "", "1/2-1/2, stalemate\n", CLEAN, 0},
    {"threefold repetition", START, "g1f3 f3g1 g1f3 f3g1", "g8f6 f6g8 g8f6 f6g8", "",
     "1/2-1/2, threefold repetition\n", CLEAN, 0},
    // The FEN's halfmove clock of 98: two more quiet plies.
    {"fifty-move rule", "7k/8/8/8/8/8/8/KR6 w - - 98 60", "b1b2", "h8h7", "", "1/2-1/2, fifty-move rule\n",
     CLEAN, 0},
    {"insufficient material", "7k/8/8/8/8/8/1r6/K7 w - - 0 1", "a1b2", "", "",
     "1/2-1/2, insufficient material\n", CLEAN, 0},
    {"illegal move", START, "e2e5", "", "", "0-1, illegal move by engine1 (white): \"e2e5\"\n",
     "  time forfeits 0, illegal moves 1, crashes 0, stalls 0, protocol errors 0\n", 1},
    {"castling through check is illegal", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", "", "",
     "0-1, illegal move by engine1 (white): \"e1g1\"\n",
     "  time forfeits 0, illegal moves 1, crashes 0, stalls 0, protocol errors 0\n", 1},
    {"crash", START, "e2e4", "crash", "", "1-0, crash by engine2 (black): output ended while waiting for \"bestmove\"\n",
     "  time forfeits 0, illegal moves 0, crashes 1, stalls 0, protocol errors 0\n", 1},
    // Half a second's answer on a 0.2 s clock; the wide margin keeps it a
    // forfeit rather than a stall however slow the machine.
    {"time forfeit", START, "slow=0.5:e2e4", "", "--tc 0.2 --margin 30000",
     "0-1, time forfeit by engine1 (white): ", "  time forfeits 1, illegal moves 0, crashes 0, stalls 0, "
                                               "protocol errors 0\n", 1},
    {"stall", START, "e2e4", "hang", "--tc 0.2 --margin 200", "1-0, stall by engine2 (black): no \"bestmove\" in time\n",
     "  time forfeits 0, illegal moves 0, crashes 0, stalls 1, protocol errors 0\n", 1},
    {"second bestmove", START, "twice=e2e4", "", "",
     "0-1, protocol error by engine1 (white): \"bestmove e2e4\" while waiting for \"readyok\"\n",
     "  time forfeits 0, illegal moves 0, crashes 0, stalls 0, protocol errors 1\n", 1},
};

TEST(MatchDriver, AdjudicationsAndFaults) {
    for (const MatchCase& c : CASES) {
        SCOPED_TRACE(c.name);
        TempFile openings(std::string(c.fen) + "\n");
        const std::string flags = *c.flags ? c.flags : "--tc 30";
        const MatchRun run = runMatch("--engine1 " + engine(c.white) + " --engine2 " + engine(c.black) +
                                 " --openings " + openings.path + " --games 1 " + flags);
        EXPECT_NE(run.output.find("game 1 opening 1: engine1 (white) - engine2 (black) " + std::string(c.resultLine)),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.faultLine), std::string::npos) << run.output;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    }
}

// 1. f3 e5 2. g4 d5 3. h3 Qh4#: White foresees both of Black's first
// replies, so each ponder search goes on after "ponderhit".
TEST(MatchDriver, PonderhitOnTheForeseenReply) {
    TempFile log;
    const MatchRun run = runMatch("--engine1 " + engine("--log " + log.path + " f2f3/e7e5 g2g4/d7d5 h2h3") +
                             " --engine2 " + engine("e7e5 d7d5 d8h4") + " --ponder1 --tc 30 --games 1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("0-1, checkmate"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  engine1 pondering: 2 ponderhits, 0 ponder searches stopped\n"), std::string::npos)
        << run.output;
    const std::string expected =
        "uci\n"
        "setoption name Ponder value true\n"
        "isready\n"
        "ucinewgame\n"
        "isready\n"
        "position startpos\n"
        "go wtime 30000 btime 30000 winc 0 binc 0\n"
        "isready\n"
        "position startpos moves f2f3 e7e5\n"
        "go ponder wtime ";
    const std::string text = log.read();
    ASSERT_EQ(text.substr(0, expected.size()), expected) << text;
    EXPECT_NE(text.find("ponderhit\nisready\nposition startpos moves f2f3 e7e5 g2g4 d7d5\ngo ponder"),
              std::string::npos)
        << text;
    // h2h3 comes without a move to ponder on: nothing runs when the game ends.
    const std::string end = "ponderhit\nisready\nquit\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

TEST(MatchDriver, WrongPonderMoveIsStoppedAndSearchedAfresh) {
    TempFile log;
    const MatchRun run = runMatch("--engine1 " + engine("--log " + log.path + " f2f3/d7d5 g2g4") + " --engine2 " +
                             engine("e7e5 d8h4") + " --ponder1 --tc 30 --games 1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string text = log.read();
    EXPECT_NE(text.find("position startpos moves f2f3 d7d5\ngo ponder wtime "), std::string::npos) << text;
    EXPECT_NE(text.find("stop\nisready\nposition startpos moves f2f3 e7e5\ngo wtime "), std::string::npos) << text;
    EXPECT_NE(run.output.find("  engine1 pondering: 0 ponderhits, 1 ponder searches stopped\n"), std::string::npos)
        << run.output;
}

// A ponder search must not answer before "ponderhit" or "stop". Black
// answers only once White's early "bestmove" is in the pipe, so the driver
// sees it whichever way the processes are scheduled.
TEST(MatchDriver, BestmoveWhilePonderingIsAProtocolError) {
    TempFile signal;
    std::remove(signal.path.c_str());
    const MatchRun run = runMatch("--engine1 " + engine("f2f3/e7e5 early=g2g4:" + signal.path) + " --engine2 " +
                                  engine("after=" + signal.path + ":e7e5") + " --ponder1 --tc 30 --games 1");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("0-1, protocol error by engine1 (white): \"bestmove g2g4\" while pondering, before "
                              "\"ponderhit\" or \"stop\"\n"),
              std::string::npos)
        << run.output;
}

// Two games per position, colours swapped; the summary counts per engine
// and the game record has both games with their FEN.
TEST(MatchDriver, BothColoursSummaryAndGameRecord) {
    TempFile openings(std::string(START) + "\n# a comment\n\n7k/8/6K1/8/8/8/8/5Q2 w - - 0 1 ; stalemate in one\n");
    TempFile pgn;
    // Only the first position is played (two games); the second is read
    // and checked all the same.
    const MatchRun run = runMatch("--engine1 " + engine("f2f3 g2g4") + " --engine2 " + engine("e7e5 d8h4") +
                             " --openings " + openings.path + " --tc 30 --games 2 --concurrency 2 --pgn " +
                             pgn.path + " --name1 one --name2 two");
    EXPECT_EQ(run.exitCode, 1) << run.output;  // the illegal move
    EXPECT_NE(run.output.find("game 1 opening 1: one (white) - two (black) 0-1, checkmate\n"), std::string::npos)
        << run.output;
    // In game 2 "two" plays White with the answers e7e5, which is no move
    // for White.
    EXPECT_NE(run.output.find("game 2 opening 1: two (white) - one (black) 0-1, illegal move by two (white): "
                              "\"e7e5\"\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("  one (fake): 1 wins, 0 draws, 1 losses\n  two (fake): 1 wins, 0 draws, 1 losses\n"),
              std::string::npos)
        << run.output;
    const std::string record = pgn.read();
    EXPECT_NE(record.find("[White \"one\"]\n[Black \"two\"]\n[Result \"0-1\"]\n"), std::string::npos) << record;
    EXPECT_NE(record.find("1. f3 e5 2. g4 Qh4# {checkmate} 0-1\n"), std::string::npos) << record;
    EXPECT_NE(record.find("[Termination \"rules infraction\"]"), std::string::npos) << record;
}

TEST(MatchDriver, UsageErrorsExitWithTwo) {
    TempFile badOpenings("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n8/8/8/8/8/8/8/8 w - - 0 1\n");
    const std::string engines = " --engine1 " + engine("") + " --engine2 " + engine("");
    const MatchRun noClock = runMatch(engines);
    EXPECT_EQ(noClock.exitCode, 2);
    EXPECT_EQ(noClock.output.rfind("usage: tarvesk-match", 0), 0u) << noClock.output;
    EXPECT_EQ(runMatch(engines + " --tc 1+x").exitCode, 2);
    EXPECT_EQ(runMatch(engines + " --tc 1 --option1 novalue").exitCode, 2);
    const MatchRun bad = runMatch(engines + " --tc 1 --openings " + badOpenings.path);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("line 2 is not a playable position"), std::string::npos) << bad.output;
}

}  // namespace
