// The engine binary driven through pipes; its output is compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "e2e/engine_process.h"

using tarvesk::e2e::ENGINE_BANNER;
using tarvesk::e2e::runEngine;

namespace {

// Runs scripts of engine commands and compares everything the engine prints, and its exit code,
// with a fixed expectation. Each row of the case table pairs an input text with the output due
// after the banner. Small helpers build the inputs whose exact length matters, and the long
// replies are constants that rows share. A single parameterized test hands each row's input to the
// engine in one piece and checks the result, so a new behaviour is covered by adding a row and no
// further test code.
struct ScriptCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // The whole input, line ends included. A script may leave out "quit": the engine then ends at
    // the end of its input.
    std::string input;
    // Leaves out the banner, which the test puts in front; an empty text therefore means that the
    // banner is the only output.
    std::string expectedAfterBanner;
    // 0 after "quit" or the end of input, 1 when an unknown go word ends the engine.
    int exitCode;
};

// The string constructor takes the count first, the reverse of the order here; swapped arguments
// would still compile through implicit conversions and give a wrong text. A count of 0 gives an
// empty string.
std::string repeated(char c, size_t count) { return std::string(count, c); }

// Compared byte for byte, so the order of the options, their ranges and their defaults are all
// part of the expectation: a changed default in the engine must be changed here too. The ranges
// also explain replies in the table, such as MaterialWeighting 9999 answered with its maximum
// 2048. It must stay above the table, which copies it while the file's constants are initialized
// from top to bottom.
const std::string UCI_ANSWER =
    "id name Tarvesk B44\n"
    "id author the Tarvesk developers\n"
    "id copyright Tarvesk is free to study, use and share\n"
    "id dedication to everyone who plays over the board for the joy of it\n"
    "option name Hash type spin min 1 max 65536 default 32\n"
    "option name PawnsHash type spin min 1 max 1024 default 8\n"
    "option name PVHash type spin min 1 max 1024 default 1\n"
    "option name VirezidMode type check default false\n"
    "option name VirezidCPUsSizings type spin min 1 max 16 default 1\n"
    "option name Threads type spin min 1 max 16 default 1\n"
    "option name Ponder type check default false\n"
    "option name VerifyNullMove type check default true\n"
    "option name AlternativeTimeUsage type check default false\n"
    "option name AllowInstantMoveFromHash type check default true\n"
    "option name BufferTime type spin min 0 max 10000 default 0\n"
    "option name OutputDelay type spin min 0 max 60000 default 0\n"
    "option name VantelTripleBaseDirectory type string default <empty>\n"
    "option name LoadVantelTripleBases type button\n"
    "option name VantelTotalBaseDirectory type string default <empty>\n"
    "option name RegisterVantelTotalBases type button\n"
    "option name VantelTotalBaseCacheSize type spin min 1 max 1024 default 1\n"
    "option name MultiPV type spin min 1 max 250 default 1\n"
    "option name MultiCentiPawnPV type spin min 1 max 65535 default 65535\n"
    "option name RandomCount type spin min 0 max 8 default 0\n"
    "option name RandomBits type spin min 1 max 3 default 1\n"
    "option name WhiteBishopPair type spin min 1 max 150 default 45\n"
    "option name WhitePawn type spin min 50 max 200 default 100\n"
    "option name WhiteKnight type spin min 150 max 500 default 300\n"
    "option name WhiteLightBishop type spin min 150 max 500 default 310\n"
    "option name WhiteDarkBishop type spin min 150 max 500 default 310\n"
    "option name WhiteRook type spin min 300 max 700 default 500\n"
    "option name WhiteQueen type spin min 500 max 1500 default 950\n"
    "option name BlackBishopPair type spin min 1 max 150 default 45\n"
    "option name BlackPawn type spin min 50 max 200 default 100\n"
    "option name BlackKnight type spin min 150 max 500 default 300\n"
    "option name BlackLightBishop type spin min 150 max 500 default 310\n"
    "option name BlackDarkBishop type spin min 150 max 500 default 310\n"
    "option name BlackRook type spin min 300 max 700 default 500\n"
    "option name BlackQueen type spin min 500 max 1500 default 950\n"
    "option name MaterialWeighting type spin min 512 max 2048 default 1024\n"
    "option name KingSafetyWeighting type spin min 512 max 2048 default 1024\n"
    "option name PawnsWeighting type spin min 512 max 2048 default 1024\n"
    "option name AlwaysAnalyze type check default false\n"
    "option name TryPVinAnalysis type check default true\n"
    "option name SendCurrmove type check default false\n"
    "option name DoHashFull type check default true\n"
    "option name TimeEasyFactor type spin min 10 max 100 default 15\n"
    "option name TimeEasyFactorPonder type spin min 10 max 100 default 33\n"
    "option name TimeBattleFactor type spin min 10 max 500 default 100\n"
    "option name TimeOrdinaryFactor type spin min 10 max 500 default 75\n"
    "option name TimeAbsolutePercent type spin min 10 max 100 default 25\n"
    "option name TimeDesiredMillis type spin min 10 max 1000 default 40\n"
    "option name TimeBookExitMoves type spin min 0 max 20 default 0\n"
    "option name ExtraExtendInCheck type check default false\n"
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin min 1 max 100 default 1\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin min 0 max 7 default 7\n"
    "uciok\n";

// A setoption line whose value is a directory name of the given length.
std::string directoryLine(size_t valueLength, const char* lineEnd) {
    // Everything before the value takes 46 characters, so a value of 5000 makes a line of 5046
    // before its line end.
    return "setoption name VantelTotalBaseDirectory value " + repeated('d', valueLength) + lineEnd;
}
// Such a line exactly `length` characters long, before its line end.
std::string directoryLineOfLength(size_t length, const char* lineEnd) {
    // Building the line with an empty value measures the fixed part, so the sum stays right if the
    // option name changes. For 65534 the value gets 65534 - 46 = 65488 letters. The length must be
    // at least 46: the subtraction is unsigned and would wrap to a huge count.
    return directoryLine(length - directoryLine(0, "").size(), lineEnd);
}
// One reply serves values of 5000 and of 65488 letters, as both are cut to 1023. Seeing it also
// proves that a long line was taken, since a dropped line brings no reply.
const std::string CUT_DIRECTORY_REPLY =
    "info string Optional VantelTotalBaseDirectory " + repeated('d', 1023) + "\n";

// Some expected values need working out. Hash 100 is 64+32+4, and its three highest bits keep
// 64+32 = 96. PawnsHash 3000 is first limited to 1024, already a power of two. "Hash value" with
// nothing after it counts as zero and is raised to the minimum 1. In "isready\r\r\n" only one CR
// is dropped, so that line is unknown and just the second "isready" answers. The 65534 limit
// leaves out the line end, LF or CR LF. A closing "isready" shows that the engine still listens,
// or, after a bad go word, that it no longer answers.
const ScriptCase SCRIPT_CASES[] = {
    {"BannerThenQuit", "quit\n", "", 0},
    {"UciAnswer", "uci\nquit\n", UCI_ANSWER, 0},
    {"IsReady", "isready\nquit\n", "readyok\n", 0},
    {"HashKeepsItsThreeHighestBits", "setoption name Hash value 100\nquit\n", "info string Optional Hash 96\n", 0},
    {"PawnsHashRoundsDownToAPowerOfTwo", "setoption name PawnsHash value 100\nsetoption name PawnsHash value 3000\n",
     "info string Optional PawnsHash 64\ninfo string Optional PawnsHash 1024\n", 0},
    {"MaterialOptionRebuildsAndReplies", "setoption name WhiteKnight value 320\nsetoption name MaterialWeighting value 9999\n",
     "info string Optional WhiteKnight 320\ninfo string Optional MaterialWeighting 2048\n", 0},
    {"SpinBelowRangeIsClamped", "setoption name MultiPV value 0\n", "info string Optional MultiPV 1\n", 0},
    {"SpinAboveRangeIsClamped", "setoption name RandomBits value 99999999999999999999\n",
     "info string Optional RandomBits 3\n", 0},
    {"SpinNotANumberIsZeroClamped", "setoption name WhitePawn value lots\n", "info string Optional WhitePawn 50\n",
     0},
    {"UnknownOption", "setoption name Hashes value 3\n", "info string Optional unknown: Hashes value 3\n", 0},
    {"OptionNamesAreCaseSensitive", "setoption name hash value 3\n", "info string Optional unknown: hash value 3\n",
     0},
    {"CheckWithCapitalTrueUnchanged", "setoption name Ponder value True\n", "info string Optional Ponder false\n", 0},
    {"CheckSetAndCleared", "setoption name Ponder value true\nsetoption name VerifyNullMove value false\n",
     "info string Optional Ponder true\ninfo string Optional VerifyNullMove false\n", 0},
    {"LongerNameIsItsOwnOption", "setoption name TimeEasyFactorPonder value 50\n",
     "info string Optional TimeEasyFactorPonder 50\n", 0},
    {"ButtonWithoutValue",
     "setoption name VantelTotalBaseDirectory value no-such-dir\nsetoption name RegisterVantelTotalBases\n",
     "info string Optional VantelTotalBaseDirectory no-such-dir\n"
     "info string Reading directory no-such-dir\ninfo string Directory no-such-dir not found\n"
     "info string Reading directory no-such-dir/3\ninfo string Directory no-such-dir/3 not found\n"
     "info string Reading directory no-such-dir/4\ninfo string Directory no-such-dir/4 not found\n"
     "info string Reading directory no-such-dir/5\ninfo string Directory no-such-dir/5 not found\n"
     "info string Reading directory no-such-dir/6\ninfo string Directory no-such-dir/6 not found\n"
     "info string Reading directory no-such-dir/Z\ninfo string Directory no-such-dir/Z not found\n"
     "info string 0 VantelTotalBases registered with 0 indici 0mb\n"
     "info string Button RegisterVantelTotalBases pushed, action worked false\n",
     0},
    // "<empty>", the default the option line shows, is the empty text; an
    // empty directory is no directory: nothing is scanned, not even "/3".
    {"EmptyDirectoryScansNothing",
     "setoption name VantelTotalBaseDirectory value <empty>\nsetoption name RegisterVantelTotalBases\n"
     "setoption name VantelTripleBaseDirectory value\nsetoption name LoadVantelTripleBases value true\n",
     "info string Optional VantelTotalBaseDirectory \n"
     "info string 0 VantelTotalBases registered with 0 indici 0mb\n"
     "info string Button RegisterVantelTotalBases pushed, action worked false\n"
     "info string Optional VantelTripleBaseDirectory \n"
     "info string 0 VantelTripleBases (1mb): 0 data 0+0 indici\n"
     "info string Button LoadVantelTripleBases pushed, action worked false\n",
     0},
    {"TotalBaseCacheSizeRoundsDownToAPowerOfTwo", "setoption name VantelTotalBaseCacheSize value 3\n",
     "TotalBaseCache is 2mb + (1mb)\ninfo string Optional VantelTotalBaseCacheSize 2\n", 0},
    {"SpinWithoutValueNoReply", "setoption name Hash 64\nsetoption name Hash value\nisready\n",
     "info string Optional Hash 1\nreadyok\n", 0},
    {"StringValue", "setoption name VantelTripleBaseDirectory value /data/triple bases\n",
     "info string Optional VantelTripleBaseDirectory /data/triple bases\n", 0},
    {"StringValueCutAt1023", directoryLine(5000, "\n"), CUT_DIRECTORY_REPLY, 0},
    {"QuitWithCrLf", "isready\r\nquit\r\nisready\n", "readyok\n", 0},
    {"CrOnlyBeforeLfIsDropped", "isready\r\r\nisready\n", "readyok\n", 0},
    {"HundredThousandCharacterLine", repeated('x', 100000) + "\nisready\nquit\n", "readyok\n", 0},
    {"OverlongCommandIsDroppedWhole", "uci" + repeated(' ', 70000) + "\nisready\n", "readyok\n", 0},
    {"LongestLineIsTaken", directoryLineOfLength(65534, "\n"), CUT_DIRECTORY_REPLY, 0},
    {"LongestLineWithCrIsTaken", directoryLineOfLength(65534, "\r\n"), CUT_DIRECTORY_REPLY, 0},
    {"LineOneByteTooLongIsDropped", directoryLineOfLength(65535, "\n") + "isready\n", "readyok\n", 0},
    {"EndOfInputWithoutQuit", "isready\n", "readyok\n", 0},
    {"LastLineWithoutLineFeed", "isready", "readyok\n", 0},
    {"EmptyInput", "", "", 0},
    {"UciWithTrailingBlankIgnored", "uci \n", "", 0},
    {"StopWhileIdleSilent", "stop\n", "", 0},
    {"UnknownLinesIgnored", "hello\n\nsetoption Hash value 3\nponderhit\nucinewgame\n", "", 0},
    // Only the two letters "go" are compared; the rest of the word is the first go word.
    {"GoWithUnknownWordEnds", "goats\nisready\n", "*** ERRORE ***\ngo string: ats", 1},
    {"GoUnknownWordEndsAfterNodes", "position startpos\ngo nodes 1000 tempo 3\nisready\n",
     "*** ERRORE ***\ngo string: tempo", 1},
    {"GoUnknownWordEndsAfterKnownWords", "go depth 3 mate 2 movesleft 4\n", "*** ERRORE ***\ngo string: movesleft", 1},
};

// Needs no members: it exists to give the test its row through GetParam, and its name ties the
// test body to the instantiation below.
class EngineScript : public ::testing::TestWithParam<ScriptCase> {};

// The checks are EXPECTs, so one failing run shows timeout, output and exit code together instead
// of stopping at the first mismatch.
TEST_P(EngineScript, OutputAndExitCode) {
    const ScriptCase& c = GetParam();
    // The input is handed over at once, with no waiting for replies between commands, so a row
    // can't depend on timing between them.
    auto result = runEngine(c.input);
    // Tells an engine that failed to end apart from one that ended with the wrong text.
    EXPECT_FALSE(result.timedOut);
    // Equality of the whole text, not a search in it: an extra line, another order or a missing
    // last line feed fails. The error texts, for instance, end without a line feed.
    EXPECT_EQ(result.output, ENGINE_BANNER + c.expectedAfterBanner);
    EXPECT_EQ(result.exitCode, c.exitCode);
}

// Without the naming function the tests would be numbered by their place in the table, and
// inserting a row would rename those after it. The function must return a std::string, hence the
// conversion.
INSTANTIATE_TEST_SUITE_P(Protocol, EngineScript, ::testing::ValuesIn(SCRIPT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
