// tarvesk-dev bench [DEPTH] [FILE]: the search benchmark and the engine's
// signature.
//
// Searches every position of FILE (default tests/data/bench.epd, from the
// current directory or else beside the build directory the program is in;
// one FEN a line, anything after a ';' ignored) as "go depth DEPTH" would (default
// depth 13), each after a new game (every table cleared) with the default
// options, and prints per position "position N nodes X", then as its last
// line "bench NODES NPS". The engine's own lines are not shown. The node total
// depends on nothing but the engine's code, so it is the same on every run
// and on the 32-bit build.
#pragma once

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
inline uint64_t searchPosition(const std::string& fen, int depth) {
    Position& root = rootPosition;
    const std::string go = "go depth " + std::to_string(depth);
    QuietOutput quiet;
    resetToStartPosition(root, true);
    loadFen(root, fen.c_str());
    checkAndEvaluate(root);
    parseGoCommand(root, go.c_str());
    startSearch(root);
    return root.nodes;
}

inline int run(int argc, char** argv) {
    const int depth = argc >= 3 ? std::atoi(argv[2]) : DEFAULT_DEPTH;
    if (depth < 1 || depth > 60) {
        std::fprintf(stderr, "usage: tarvesk-dev bench [DEPTH 1..60] [FILE]\n");
        return 2;
    }
    const std::string path = argc >= 4 ? argv[3] : defaultFile();
    const std::vector<std::string> fens = readFens(path);
    if (fens.empty()) {
        std::fprintf(stderr, "no positions in %s\n", path.c_str());
        return 2;
    }
    searchHooks = SearchHooks{};  // the benchmark reads no commands
    setOptionDefaults();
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
    std::printf("bench %llu %llu\n", static_cast<unsigned long long>(total), static_cast<unsigned long long>(nps));
    return 0;
}

}  // namespace tarvesk::bench
