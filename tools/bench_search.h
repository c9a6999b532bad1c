// tarvesk-dev bench [DEPTH] [FILE] [THREADS]: the search benchmark and the
// engine's signature.
//
// Searches every position of FILE (default tests/data/bench.epd, from the
// current directory or else beside the build directory the program is in;
// one FEN a line, anything after a ';' ignored) as "go depth DEPTH" would (default
// depth 13), each after a new game (every table cleared) with the default
// options, and prints per position "position N nodes X", then as its last
// line "bench NODES NPS". The engine's own lines are not shown. The node total
// depends on nothing but the engine's code, so it is the same on every run
// and on the 32-bit build.
//
// With THREADS (1 to 16) the search runs as with "VirezidMode" on and
// "VirezidCPUsSizings" THREADS: the parallel search, whose node count
// changes from run to run. Before its last line it then prints
// "threads N seconds S" with the wall time of all the searches.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/epd.h"
#include "search/driver.h"
#include "search/search_state.h"
#include "smp/pool.h"
#include "smp/thread_records.h"
#include "search/time_control.h"
#include "uci/go_command.h"
#include "uci/options.h"
#include "uci/position_command.h"
#include "uci/startup.h"

namespace tarvesk::bench {

constexpr int DEFAULT_DEPTH = 13;
constexpr const char* DEFAULT_FILE = "tests/data/bench.epd";

// The FENs of the file's lines (the perft counts of a line, if any, are not used).
inline std::vector<std::string> readFens(const std::string& path) {
    std::vector<EpdLine> lines;
    std::vector<std::string> fens;
    if (!readEpdFile(path, lines)) return fens;
    for (const EpdLine& line : lines)
        if (!line.fen.empty()) fens.push_back(line.fen);
    return fens;
}

// The default file from the current directory, or else from the project the
// program was built from.
inline std::string defaultFile() {
    if (std::ifstream(DEFAULT_FILE)) return DEFAULT_FILE;
    return std::string(TARVESK_PROJECT_DIR) + "/" + DEFAULT_FILE;
}

// Standard output goes to /dev/null while the engine searches.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietOutput() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_;
};

// One position after a new game: the nodes its search took.
// A go command's search of the root as it stands: the limits of the line,
// then the search.
inline void runGo(const char* go) {
    SearchLimits limits;
    parseGoCommand(rootPosition, go, limits);
    startSearch(rootPosition, limits);
}

inline uint64_t searchPosition(const std::string& fen, int depth) {
    Position& root = rootPosition;
    const std::string go = "go depth " + std::to_string(depth);
    QuietOutput quiet;
    resetToStartPosition(root, true);
    loadFen(root, fen.c_str());
    checkAndEvaluate(root);
    runGo(go.c_str());
    return smpSettings.virezidMode ? threadRecordNodes() : uint64_t(root.nodes);
}

// The parallel search with the given thread count, or the plain one with 0.
inline void setThreads(int threads) {
    smpSettings.virezidMode = threads > 0;
    smpSettings.threadCount = std::max(threads, 1);
    if (threads > 0)
        restartThreads();
    else
        endThreads();
}

// What the threads did: split points made, helped at and cut off, the share
// of the threads' time spent waiting, and the share of the nodes spent on
// split-point moves that a stop cut short.
inline void printParallelStats(int threads, double seconds, uint64_t nodes) {
    uint64_t splits = 0, helps = 0, cutoffs = 0, idle = 0, aborted = 0;
    for (const ThreadStats& stats : threadPool.stats) {
        splits += stats.splits;
        helps += stats.helps;
        cutoffs += stats.cutoffs;
        idle += stats.idleMicros;
        aborted += stats.abortedNodes;
    }
    const double threadSeconds = seconds * threads;
    std::printf("splits %llu helps %llu cutoffs %llu idle %.1f%% aborted %.1f%%\n",
                static_cast<unsigned long long>(splits), static_cast<unsigned long long>(helps),
                static_cast<unsigned long long>(cutoffs), threadSeconds > 0 ? 100.0 * double(idle) / 1e6 / threadSeconds : 0.0,
                nodes ? 100.0 * double(aborted) / double(nodes) : 0.0);
    std::printf("threads %d seconds %.3f\n", threads, seconds);
}

inline int run(int argc, char** argv) {
    const int depth = argc >= 3 ? std::atoi(argv[2]) : DEFAULT_DEPTH;
    if (depth < 1 || depth > 60) {
        std::fprintf(stderr, "usage: tarvesk-dev bench [DEPTH 1..60] [FILE]\n");
        return 2;
    }
    const std::string path = argc >= 4 ? argv[3] : defaultFile();
    const int threads = argc >= 5 ? std::atoi(argv[4]) : 0;
    if (argc >= 5 && (threads < 1 || threads > THREAD_COUNT_MAX)) {
        std::fprintf(stderr, "usage: tarvesk-dev bench [DEPTH 1..60] [FILE] [THREADS 1..16]\n");
        return 2;
    }
    const std::vector<std::string> fens = readFens(path);
    if (fens.empty()) {
        std::fprintf(stderr, "no positions in %s\n", path.c_str());
        return 2;
    }
    searchHooks = SearchHooks{};  // the benchmark reads no commands
    setOptionDefaults();
    setThreads(threads);
    uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < fens.size(); ++i) {
        const uint64_t nodes = searchPosition(fens[i], depth);
        total += nodes;
        std::printf("position %zu nodes %llu\n", i + 1, static_cast<unsigned long long>(nodes));
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double nps = seconds > 0 ? double(total) / seconds : 0.0;
    if (threads > 0) printParallelStats(threads, seconds, total);
    setThreads(0);
    std::printf("bench %llu %llu\n", static_cast<unsigned long long>(total), static_cast<unsigned long long>(nps));
    return 0;
}

// tarvesk-dev bench-deep [FILE]: the second signature, which reaches the
// deep code that the plain benchmark's depth leaves out. Every position of
// FILE (default tests/data/bench-deep.epd) after a new game: "go depth 10"
// (the analysis search: its root verifies late moves step by step, and the
// singular tests run), then twice "go depth 10" with a clock of an hour
// (the game search, whose second run plays the instant move when the first
// settled the move; such a clock never limits searches this short). Prints
// "position N nodes A G I" per position, "instant moves K" (the number of
// third searches the instant move answered) and last "bench-deep NODES NPS".
constexpr int DEEP_DEPTH = 10;
constexpr const char* DEEP_FILE = "tests/data/bench-deep.epd";

// The nodes of one search of the root as it stands.
inline uint64_t searchAgain(const char* go) {
    QuietOutput quiet;
    runGo(go);
    return rootPosition.nodes;
}

inline int runDeep(int argc, char** argv) {
    std::string path = argc >= 3 ? argv[2] : DEEP_FILE;
    if (argc < 3 && !std::ifstream(path)) path = std::string(TARVESK_PROJECT_DIR) + "/" + DEEP_FILE;
    const std::vector<std::string> fens = readFens(path);
    if (fens.empty()) {
        std::fprintf(stderr, "no positions in %s\n", path.c_str());
        return 2;
    }
    searchHooks = SearchHooks{};
    setOptionDefaults();
    setThreads(0);
    char game[64];
    std::snprintf(game, sizeof game, "go depth %d wtime 3600000 btime 3600000", DEEP_DEPTH);
    uint64_t total = 0;
    int instantMoves = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < fens.size(); ++i) {
        const uint64_t analysis = searchPosition(fens[i], DEEP_DEPTH);
        const uint64_t first = searchAgain(game);
        const uint64_t second = searchAgain(game);
        // The driver forbids the next instant move after it played one.
        const bool instant = !searchCarry.instantMoveAllowed;
        instantMoves += instant;
        total += analysis + first + second;
        std::printf("position %zu nodes %llu %llu %llu%s\n", i + 1, static_cast<unsigned long long>(analysis),
                    static_cast<unsigned long long>(first), static_cast<unsigned long long>(second),
                    instant ? " instant" : "");
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double nps = seconds > 0 ? double(total) / seconds : 0.0;
    std::printf("instant moves %d\n", instantMoves);
    std::printf("bench-deep %llu %llu\n", static_cast<unsigned long long>(total), static_cast<unsigned long long>(nps));
    return 0;
}

}  // namespace tarvesk::bench
