// tarvesk-tbgen as a user runs it: every ending of three men in one
// command, a run killed in the middle of an ending and started again, and
// --verify over good and damaged files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tablebase/generated_endings.h"
#include "tablebase/triplebase.h"
#include "tablebase/totalbase_support.h"
#include "tbgen/generator.h"
#include "tbgen/men_run.h"
#include "tbgen/triple_writer.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// The endings of three men in the order a run solves them.
const char* const THREE_MAN_ENDINGS[] = {"KQK", "KRK", "KBK", "KNK", "KPK"};

struct GeneratorRun {
    int exitCode = -1;
    std::string output;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts tarvesk-tbgen with the arguments, its output going to `log`.
pid_t startGenerator(const std::vector<std::string>& arguments, const std::string& log) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(TARVESK_TBGEN_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARVESK_TBGEN_BINARY, argv.data());
    _exit(127);
}

int exitCodeOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GeneratorRun runGenerator(const std::vector<std::string>& arguments) {
    ScratchDirectory logs;
    const std::string log = logs.file("log");
    GeneratorRun run;
    run.exitCode = exitCodeOf(startGenerator(arguments, log));
    run.output = fileText(log);
    return run;
}

std::set<std::string> filesOf(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// Every file of the three-man endings: both TotalBase files and the
// TripleBase of each side to move, and the bare kings' TripleBase.
std::set<std::string> threeManFiles() {
    std::set<std::string> names{"TRIPLE.K"};
    for (const char* table : QUICK_TABLES) {
        names.insert(std::string("zUROD.") + table);
        names.insert(std::string("COMP.") + table);
        names.insert(tbgen::tripleFileName(table));
    }
    return names;
}

// The directory holds exactly the three-man files, each with the bytes of
// the generator's in-process solve.
void expectThreeManFiles(const std::string& directory) {
    ASSERT_EQ(filesOf(directory), threeManFiles());
    const GeneratedEndings& reference = quickEndings();
    for (const std::string& name : threeManFiles())
        EXPECT_TRUE(readBytes(directory + "/" + name) == readBytes(reference.directory.file(name))) << name;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TableGeneratorRun, MenThreeWritesExactlyTheEndingsOfThreeMen) {
    ScratchDirectory dir;
    const GeneratorRun first = runGenerator({"--threads", "2", "--men", "3", dir.path()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    expectThreeManFiles(dir.path());
    uint64_t bytes = 0;
    for (const std::string& name : threeManFiles()) bytes += readBytes(dir.file(name)).size();
    const std::vector<std::string> lines = linesOf(first.output);
    ASSERT_EQ(lines.size(), 9u) << first.output;
    EXPECT_EQ(lines[0].rfind("5 endings of 3 to 3 men: 0 complete in " + dir.path() + ", 5 to solve (", 0), 0u);
    EXPECT_EQ(lines[1].rfind("disk: about ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("memory: about ", 0), 0u);
    for (int k = 0; k < 5; ++k) {
        const std::string start = "ending " + std::to_string(k + 1) + " of 5: " + THREE_MAN_ENDINGS[k] + " solved, ";
        EXPECT_EQ(lines[size_t(3 + k)].rfind(start, 0), 0u) << lines[size_t(3 + k)];
        EXPECT_NE(lines[size_t(3 + k)].find(" positions per second); about "), std::string::npos);
    }
    EXPECT_EQ(lines[8].rfind("summary: 5 endings (5 solved in this run, 0 complete before), 31 files, " +
                                 std::to_string(bytes) + " bytes, ",
                             0),
              0u)
        << lines[8];

    // Over a finished directory nothing is solved again.
    const GeneratorRun second = runGenerator({"--men", "3", dir.path()});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    for (const char* ending : THREE_MAN_ENDINGS)
        EXPECT_NE(second.output.find(std::string(": ") + ending + " complete on disk\n"), std::string::npos);
    EXPECT_NE(second.output.find("summary: 5 endings (0 solved in this run, 5 complete before), 31 files, "),
              std::string::npos);
    expectThreeManFiles(dir.path());
}

// Killed as soon as the first file of KPK (the last ending) is on disk, in
// the middle of writing that ending. However late the kill came on a busy
// machine, the directory is then put in the state of a kill in the middle
// of KKP's files (one of them gone, a partial file left), and a file of an
// earlier ending is damaged besides. The next run solves what is not whole
// and ends with the bytes of an uninterrupted run.
TEST(TableGeneratorRun, KilledRunStartedAgainEndsWithTheSameBytes) {
    ScratchDirectory dir, logs;
    const pid_t child = startGenerator({"--threads", "1", "--men", "3", dir.path()}, logs.file("log"));
    const auto start = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(dir.file("COMP.KPK")) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove(dir.file("zUROD.KKP"));
    writeBytes(dir.file("zUROD.KKP.part"), {0xCA, 0x7F});
    std::filesystem::resize_file(dir.file("COMP.KRK"), 100);
    const GeneratorRun resumed = runGenerator({"--threads", "2", "--men", "3", dir.path()});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("ending 2 of 5: KRK solved"), std::string::npos) << resumed.output;
    EXPECT_NE(resumed.output.find("ending 5 of 5: KPK solved"), std::string::npos) << resumed.output;
    expectThreeManFiles(dir.path());
}

// The run stops before it writes anything when the disk has less free than
// the estimate of what it writes.
TEST(TableGeneratorRun, DiskShortfallStopsTheRun) {
    tbgen::RunPlan plan;
    plan.bytesToWrite = 12'300'000'000;
    EXPECT_EQ(tbgen::diskShortfall(plan, 5'000'000'000, "tb"),
              "not enough disk space in tb: the run needs about 12.3 GB more and 5.0 GB are free; "
              "free some space or choose another directory");
    EXPECT_EQ(tbgen::diskShortfall(plan, 12'300'000'000, "tb"), "");
    EXPECT_EQ(tbgen::diskShortfall(tbgen::RunPlan{}, 0, "tb"), "");
}

// A copy of the three-man files with one damage done to it.
struct Damage {
    const char* what;
    const char* file;  // the file that must be named
    void (*apply)(const std::string& directory);
};

void flipCompressedByte(const std::string& directory) {
    std::vector<uint8_t> data = readBytes(directory + "/COMP.KQK");
    data[data.size() / 2] ^= 0x55;
    writeBytes(directory + "/COMP.KQK", data);
}

// One lost position of KKR one move longer than it is, in a file that is
// otherwise sound.
void lengthenOneLoss(const std::string& directory) {
    tbgen::Table table = quickEndings().table("KKR");
    for (uint8_t& byte : table.bytes)
        if (byte >= 5) {
            ++byte;
            break;
        }
    std::string error;
    ASSERT_TRUE(tbgen::Generator::writeTable(table, directory, 65536, 1, error)) << error;
}

void claimEveryKkqPositionWon(const std::string& directory) {
    writeBytes(directory + "/TRIPLE.Kbq", {TRIPLE_WON, 0});
}

void cutTripleBaseShort(const std::string& directory) {
    std::filesystem::resize_file(directory + "/TRIPLE.Kbp", 40);
}

TEST(TableGeneratorRun, VerifyPassesGoodFilesAndNamesDamagedOnes) {
    const std::string good = quickEndings().directory.path();
    const GeneratorRun clean = runGenerator({"--threads", "2", "--verify", good});
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_NE(clean.output.find("\n31 passed, 0 failed\n"), std::string::npos) << clean.output;
    for (const std::string& name : threeManFiles())
        EXPECT_NE(clean.output.find("ok " + name + "\n"), std::string::npos) << name;

    const Damage damages[] = {
        {"a flipped byte in a compressed block", "COMP.KQK", flipCompressedByte},
        {"a loss one move too long", "COMP.KKR", lengthenOneLoss},
        {"a TripleBase claiming every position won", "TRIPLE.Kbq", claimEveryKkqPositionWon},
        {"a TripleBase cut short", "TRIPLE.Kbp", cutTripleBaseShort},
    };
    for (const Damage& damage : damages) {
        ScratchDirectory dir;
        for (const std::string& name : threeManFiles())
            std::filesystem::copy_file(good + "/" + name, dir.file(name));
        damage.apply(dir.path());
        const GeneratorRun run = runGenerator({"--threads", "2", "--verify", dir.path()});
        EXPECT_EQ(run.exitCode, 1) << damage.what << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string("FAILED ") + damage.file + ": "), std::string::npos)
            << damage.what << "\n" << run.output;
        EXPECT_NE(run.output.find("ok zUROD.KNK\n"), std::string::npos) << damage.what << "\n" << run.output;
    }
}

}  // namespace
