// Loading Syzygy tables: what the engine says about a path, and the files it
// keeps away from the library (which trusts every file it opens): cut,
// damaged and odd files leave their directory out with a line each, and
// nothing hangs or crashes. Then the win/draw/loss probe itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/board_setup.h"
#include "support/syzygy_support.h"
#include "tablebase/totalbase_support.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

using SyzygyLoadTest = SyzygyTest;

const std::string NONE_FOUND = "info string Syzygy no tables found\n";

// A directory with KQvK's two files as the project has them.
void copyKqk(const ScratchDirectory& dir) {
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz"})
        writeBytes(dir.file(name), readBytes(syzygyDataDirectory() + "/" + name));
}

// KQK with the queen's side to move: a win.
Position& kqk() { return setBoard({{A1, WHITE_KING}, {B1, WHITE_QUEEN}, {C3, BLACK_KING}}, WHITE); }

bool probesKqk() {
    int result = 0;
    return probeSyzygyWdl(kqk(), result) && result == 1;
}

TEST_F(SyzygyLoadTest, CountsTheTablesAndTheMostMen) {
    EXPECT_EQ(loadSyzygy(syzygyDataDirectory()), "info string Syzygy 8 WDL and 7 DTZ tables found, up to 4 men\n");
    EXPECT_EQ(syzygyTables.largestMen, 4);
    EXPECT_EQ(syzygyTables.probeMen, 4);
    EXPECT_TRUE(probesKqk());
    // The same tables in a second directory count once.
    ScratchDirectory dir;
    copyKqk(dir);
    EXPECT_EQ(loadSyzygy(dir.path() + ":" + syzygyDataDirectory()),
              "info string Syzygy 8 WDL and 7 DTZ tables found, up to 4 men\n");
    // A new path replaces the set; an empty one switches the tables off.
    EXPECT_EQ(loadSyzygy(dir.path()), "info string Syzygy 1 WDL and 1 DTZ tables found, up to 3 men\n");
    EXPECT_TRUE(probesKqk());
    EXPECT_EQ(loadSyzygy(""), "info string Syzygy off\n");
    EXPECT_EQ(syzygyTables.probeMen, 0);
    EXPECT_FALSE(probesKqk());
    // Loaded again after that.
    loadSyzygy(syzygyDataDirectory());
    EXPECT_TRUE(probesKqk());
}

TEST_F(SyzygyLoadTest, ProbeLimitBoundsTheMen) {
    loadSyzygy(syzygyDataDirectory());
    tablebaseSettings.syzygyProbeLimit = 3;
    updateSyzygyProbeMen();
    EXPECT_EQ(syzygyTables.probeMen, 3);
    tablebaseSettings.syzygyProbeLimit = 0;
    updateSyzygyProbeMen();
    EXPECT_EQ(syzygyTables.probeMen, 0);
}

TEST_F(SyzygyLoadTest, MissingDirectoryAndOtherFiles) {
    EXPECT_EQ(loadSyzygy("no-such-directory"), "info string Syzygy directory no-such-directory not found\n" + NONE_FOUND);
    // A file named as the path is no directory either.
    ScratchDirectory dir;
    copyKqk(dir);
    EXPECT_EQ(loadSyzygy(dir.file("KQvK.rtbw")),
              "info string Syzygy directory " + dir.file("KQvK.rtbw") + " not found\n" + NONE_FOUND);
    // Names the library never opens: other suffixes, lower case, too few or too many men.
    ScratchDirectory other;
    for (const char* name : {"notes.txt", "kqvk.rtbw", "KQvK.rtbx", "KvK.rtbw", "KQQQQQQvK.rtbw", "KQvKx.rtbw"})
        writeBytes(other.file(name), {1, 2, 3});
    EXPECT_EQ(loadSyzygy(other.path()), "info string Syzygy directory " + other.path() + " holds no tables\n" + NONE_FOUND);
    EXPECT_EQ(syzygyTables.largestMen, 0);
}

struct DamageCase {
    const char* what;
    const char* file;
    void (*damage)(const std::string& path);
    const char* reason;
};

void cutTo(const std::string& path, size_t size) {
    std::vector<uint8_t> bytes = readBytes(path);
    bytes.resize(std::min(bytes.size(), size));
    writeBytes(path, bytes);
}

void flipByte(const std::string& path, size_t at) {
    std::vector<uint8_t> bytes = readBytes(path);
    bytes[at] ^= 0xFF;
    writeBytes(path, bytes);
}

void replaceByDirectory(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
}

void replaceByPipe(const std::string& path) {
    std::filesystem::remove(path);
    mkfifo(path.c_str(), 0600);
}

const DamageCase DAMAGE_CASES[] = {
    {"cut in a block", "KQvK.rtbw", [](const std::string& p) { cutTo(p, 100); }, "cut short or padded: its size is no table's"},
    {"cut to nothing", "KQvK.rtbz", [](const std::string& p) { cutTo(p, 0); }, "cut short or padded: its size is no table's"},
    {"one byte longer", "KQvK.rtbw",
     [](const std::string& p) {
         std::vector<uint8_t> bytes = readBytes(p);
         bytes.push_back(0);
         writeBytes(p, bytes);
     },
     "cut short or padded: its size is no table's"},
    {"flipped WDL header", "KQvK.rtbw", [](const std::string& p) { flipByte(p, 0); }, "damaged: no WDL table header"},
    {"flipped DTZ header", "KQvK.rtbz", [](const std::string& p) { flipByte(p, 3); }, "damaged: no DTZ table header"},
    {"a directory", "KQvK.rtbz", replaceByDirectory, "not a regular file"},
    // The library's open of a named pipe would wait for a writer for ever.
    {"a named pipe", "KQvK.rtbw", replaceByPipe, "not a regular file"},
};

TEST_F(SyzygyLoadTest, DamagedFilesLeaveTheirDirectoryOut) {
    for (const DamageCase& c : DAMAGE_CASES) {
        SCOPED_TRACE(c.what);
        ScratchDirectory bad;
        copyKqk(bad);
        c.damage(bad.file(c.file));
        const std::string lines = "info string Syzygy " + bad.file(c.file) + " unusable: " + c.reason +
                                  "\ninfo string Syzygy directory " + bad.path() + " left out: it holds unusable tables\n";
        EXPECT_EQ(loadSyzygy(bad.path()), lines + NONE_FOUND);
        EXPECT_EQ(syzygyTables.largestMen, 0);
        EXPECT_FALSE(probesKqk());
        // Beside a sound directory, that one loads and answers.
        EXPECT_EQ(loadSyzygy(bad.path() + ":" + syzygyDataDirectory()),
                  lines + "info string Syzygy 8 WDL and 7 DTZ tables found, up to 4 men\n");
        EXPECT_TRUE(probesKqk());
    }
}

struct WdlCase {
    const char* fen;
    bool fiftyMoveRule;
    bool answered;
    int result;
};

// Results for the side to move; positions with castling rights or without a
// table get none.
const WdlCase WDL_CASES[] = {
    {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", true, true, 1},
    {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", true, true, -1},
    {"8/8/8/8/8/2k5/2Q5/K7 b - - 0 1", true, true, 0},  // the king takes the queen
    {"8/8/8/3q1k2/3Q4/8/8/K7 w - - 0 1", true, true, 1},
    {"8/3q4/8/5k2/1Q6/8/4K3/8 w - - 0 1", true, true, 0},
    {"8/4P3/3K4/8/8/k7/8/8 w - - 0 1", false, true, 1},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", true, false, 0},   // castling rights
    {"8/8/8/8/8/2k5/8/KBN5 w - - 0 1", true, false, 0},   // KBNK is not in the set
};

TEST_F(SyzygyLoadTest, WinDrawLossProbes) {
    loadSyzygy(syzygyDataDirectory());
    static Position& p = newRecord(0, 1);
    for (const WdlCase& c : WDL_CASES) {
        SCOPED_TRACE(c.fen);
        tablebaseSettings.syzygyFiftyMoveRule = c.fiftyMoveRule;
        setUpFen(p, c.fen);
        int result = 99;
        EXPECT_EQ(probeSyzygyWdl(p, result), c.answered);
        if (c.answered) {
            EXPECT_EQ(result, c.result);
        }
    }
}

}  // namespace
