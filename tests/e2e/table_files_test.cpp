// Damaged and odd table files through the engine binary, as a GUI meets
// them: generated KQK, KRK and KPK files (both kinds) copied into a scratch
// directory and spoilt there. Whatever is wrong with a file, the engine
// says so in one "info string" line, never waits on it, never puts a raw
// control character on the output, and every search ends with its
// "bestmove". Each run has a deadline, so a hang fails the test instead of
// holding it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e/engine_steps.h"
#include "e2e/search_output.h"
#include "tablebase/generated_endings.h"

using namespace tarvesk;
using namespace tarvesk::e2e;
using namespace tarvesk::testing;

namespace {

constexpr int RUN_DEADLINE_SECONDS = 30;
constexpr int QUICK_VARIANTS = 6;
constexpr int SLOW_VARIANTS = 200;
constexpr uint32_t VARIANT_SEED = 20250101;

// Decided by the KRK file (White, with the rook, to move), and three more
// roots that reach every other file: KKR, KQK with KKQ, KPK with its
// promotions.
const char* const KRK_ROOT = "8/8/8/4k3/8/8/R7/1K6 w - - 0 1";
const char* const OTHER_ROOTS[] = {"8/8/8/4k3/8/8/R7/1K6 b - - 0 1", "8/8/8/4k3/8/8/Q7/1K6 w - - 0 1",
                                   "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"};

// A copy of the generated files in a directory of its own, with an absolute path.
struct TableCopy {
    ScratchDirectory scratch;
    std::string path;
    TableCopy() {
        path = std::filesystem::absolute(scratch.path()).string();
        for (const auto& entry : std::filesystem::directory_iterator(quickEndings().absolutePath()))
            std::filesystem::copy_file(entry.path(), path + "/" + entry.path().filename().string());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    void makePipe(const std::string& name) const {
        std::filesystem::remove(file(name));
        ASSERT_EQ(mkfifo(file(name).c_str(), 0600), 0) << name;
    }
};

std::string buttonsFor(const std::string& directory) {
    return "setoption name VantelTotalBaseDirectory value " + directory +
           "\nsetoption name RegisterVantelTotalBases\nsetoption name VantelTripleBaseDirectory value " + directory +
           "\nsetoption name LoadVantelTripleBases\n";
}

std::string searchOf(const char* fen) { return std::string("position fen ") + fen + "\ngo depth 6\n"; }

size_t linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// The lines about a file the engine cannot use.
std::vector<std::string> fileNotices(const std::vector<std::string>& lines) {
    std::vector<std::string> notices;
    for (const std::string& line : lines)
        if (line.find(" unusable: ") != std::string::npos || line.find(" passed over: ") != std::string::npos ||
            line.rfind("FOPEN failed ", 0) == 0 || line.rfind("DATA failed ", 0) == 0 || line.rfind("No file ", 0) == 0)
            notices.push_back(line);
    return notices;
}

struct OddFileCase {
    const char* name;
    std::function<void(const TableCopy&)> spoil;
    std::string notice;  // the one line about it, after the directory and "/"
    const char* totalBase;  // whose line it is: "VantelTotalBase", "VantelTripleBase"
    bool decided;        // the KRK root is still answered from the TotalBases
};

const OddFileCase ODD_FILE_CASES[] = {
    {"a code longer than 24 bits",
     [](const TableCopy& t) {
         std::vector<uint8_t> data = readBytes(t.file("COMP.KRK"));
         data[12] = 25;  // KRK is one block at offset 0: the length of its first code
         writeBytes(t.file("COMP.KRK"), data);
     },
     "COMP.KRK unusable: damaged block", "VantelTotalBase", false},
    {"a data file that is a named pipe", [](const TableCopy& t) { t.makePipe("COMP.KRK"); },
     "COMP.KRK unusable: cannot be opened", "VantelTotalBase", false},
    {"an index file that is a named pipe", [](const TableCopy& t) { t.makePipe("zUROD.KRK"); },
     "zUROD.KRK passed over: not a regular file", "VantelTotalBase", false},
    {"a TripleBase that is a named pipe", [](const TableCopy& t) { t.makePipe("TRIPLE.Kwr"); },
     "TRIPLE.Kwr passed over: not a regular file", "VantelTripleBase", true},
    {"a line feed in a name",
     [](const TableCopy& t) { writeBytes(t.file("TRIPLE.Kx\nbestmove a1a1"), {1, 0}); },
     "TRIPLE.Kx\\x0abestmove a1a1 unusable: not a material name", "VantelTripleBase", true},
};

// Two searches of the KRK root: one line about the file over both, no
// protocol line from a name, both best moves out.
TEST(TableFilesEngine, AnOddFileGetsOneLineAndTheGamesGoOn) {
    for (const OddFileCase& c : ODD_FILE_CASES) {
        TableCopy tables;
        c.spoil(tables);
        const ProcessResult result = runEngineSteps({buttonsFor(tables.path) + searchOf(KRK_ROOT), searchOf(KRK_ROOT)},
                                                    RUN_DEADLINE_SECONDS);
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        const std::vector<std::string> lines = linesOf(result.output);
        EXPECT_EQ(fileNotices(lines),
                  std::vector<std::string>{"info string " + std::string(c.totalBase) + " " + tables.path + "/" + c.notice})
            << c.name << "\n" << result.output;
        EXPECT_EQ(linesStartingWith(lines, "bestmove "), 2u) << c.name;
        EXPECT_EQ(linesStartingWith(lines, "bestmove a1a1"), 0u) << c.name;
        EXPECT_EQ(linesStartingWith(lines, "info depth 0 "), c.decided ? 2u : 0u) << c.name;
    }
}

// A directory mended after a bad start: the second press of the button
// registers it anew, and the root is answered from the mended files.
TEST(TableFilesEngine, ASecondPressOfTheTotalBaseButtonReplacesTheFirst) {
    TableCopy broken, mended;
    std::filesystem::remove(broken.file("COMP.KRK"));
    const std::string press = "setoption name RegisterVantelTotalBases\n";
    const ProcessResult result =
        runEngineSteps({"setoption name VantelTotalBaseDirectory value " + broken.path + "\n" + press + searchOf(KRK_ROOT),
                        "setoption name VantelTotalBaseDirectory value " + mended.path + "\n" + press + searchOf(KRK_ROOT)},
                       RUN_DEADLINE_SECONDS);
    ASSERT_FALSE(result.timedOut);
    const std::vector<std::string> lines = linesOf(result.output);
    EXPECT_EQ(fileNotices(lines),
              std::vector<std::string>{"info string VantelTotalBase " + broken.path + "/COMP.KRK unusable: cannot be opened"});
    const auto second = std::find(lines.begin(), lines.end(), "info string Optional VantelTotalBaseDirectory " + mended.path);
    ASSERT_NE(second, lines.end());
    EXPECT_EQ(linesStartingWith(std::vector<std::string>(lines.begin(), second), "info depth 0 "), 0u);
    EXPECT_EQ(linesStartingWith(std::vector<std::string>(second, lines.end()), "info depth 0 "), 1u) << result.output;
    EXPECT_EQ(linesStartingWith(lines, "bestmove "), 2u);
}

// ---- random damage: flipped bytes, cut files, named pipes ----

enum class Damage { FLIPPED_BYTES, CUT, PIPE };

struct VariantOutcome {
    bool hung = false;
    bool exited = false;  // ended with another code than 0, or lost a best move
    size_t notices = 0;
};

// Spoils one file of the copy, chosen by the random source, and says how.
std::string spoil(const TableCopy& tables, std::mt19937& random) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tables.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::string name = names[random() % names.size()];
    const Damage damage = Damage(random() % 3);
    std::vector<uint8_t> bytes = readBytes(tables.file(name));
    char what[128];
    if (damage == Damage::PIPE || bytes.empty()) {
        tables.makePipe(name);
        std::snprintf(what, sizeof what, "%s: a named pipe", name.c_str());
    } else if (damage == Damage::CUT) {
        const size_t length = random() % bytes.size();
        bytes.resize(length);
        writeBytes(tables.file(name), bytes);
        std::snprintf(what, sizeof what, "%s: cut to %zu bytes", name.c_str(), length);
    } else {
        // Headers and code tables are where one byte does the most: half the
        // flips fall into the first 64 bytes.
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            const size_t span = random() % 2 ? std::min<size_t>(bytes.size(), 64) : bytes.size();
            bytes[random() % span] ^= uint8_t(1 + random() % 255);
        }
        writeBytes(tables.file(name), bytes);
        std::snprintf(what, sizeof what, "%s: %d bytes flipped", name.c_str(), flips);
    }
    return what;
}

VariantOutcome runVariant(std::mt19937& random, std::string& what) {
    TableCopy tables;
    what = spoil(tables, random);
    std::vector<std::string> steps = {buttonsFor(tables.path) + searchOf(KRK_ROOT)};
    for (const char* fen : OTHER_ROOTS) steps.push_back(searchOf(fen));
    const ProcessResult result = runEngineSteps(steps, RUN_DEADLINE_SECONDS);
    const std::vector<std::string> lines = linesOf(result.output);
    VariantOutcome outcome;
    outcome.hung = result.timedOut;
    outcome.exited = !result.timedOut && (result.exitCode != 0 || linesStartingWith(lines, "bestmove ") != steps.size());
    outcome.notices = fileNotices(lines).size();
    return outcome;
}

void runVariants(int count) {
    std::mt19937 random(VARIANT_SEED);
    int hangs = 0, exits = 0, noticed = 0;
    for (int i = 0; i < count; ++i) {
        std::string what;
        const VariantOutcome outcome = runVariant(random, what);
        EXPECT_FALSE(outcome.hung) << "variant " << i << ", " << what;
        EXPECT_FALSE(outcome.exited) << "variant " << i << ", " << what;
        hangs += outcome.hung;
        exits += outcome.exited;
        noticed += outcome.notices > 0;
    }
    std::printf("%d damaged variants: %d exits, %d hangs, %d with a line about the damage\n", count, exits, hangs,
                noticed);
}

TEST(TableFilesEngine, AHandfulOfDamagedVariants) { runVariants(QUICK_VARIANTS); }

TEST(TableFilesSlow, TwoHundredDamagedVariants) {
    if (!slowTestsRun()) GTEST_SKIP() << "slow: run with ctest -L slow";
    runVariants(SLOW_VARIANTS);
}

}  // namespace
