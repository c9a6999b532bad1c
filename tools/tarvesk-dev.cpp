// Developer tool: perft and its benchmark on the engine's own code.
//
//   tarvesk-dev perft DEPTH [--divide] [FEN]   leaf count, last line "nodes N";
//                                              --divide first lists "e2e4: N" per root move
//   tarvesk-dev bench-perft [DEPTH]            perft of the start position (default depth 6)
//                                              with time and leaves per second
//   tarvesk-dev eval [FEN]                     material value, evalScale, positional value and
//                                              flags of the position; last line "eval N", the
//                                              full-window static value for the side to move
//   tarvesk-dev perft-epd FILE [--line N] [--max-nodes N]
//                                              checks every "FEN ;D1 n ;D2 n ..." line (or line N)
//                                              at every listed depth up to N leaves;
//                                              last line "N passed, M failed"
// The FEN may be one argument or several words. Exit code 0 on success, 1 on
// a mismatch, 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/move.h"
#include "core/perft.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "uci/position_command.h"
#include "uci/startup.h"

using namespace tarvesk;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tarvesk-dev perft DEPTH [--divide] [FEN]\n"
                 "       tarvesk-dev bench-perft [DEPTH]\n"
                 "       tarvesk-dev perft-epd FILE [--line N] [--max-nodes N]\n"
                 "       tarvesk-dev eval [FEN]\n");
    return 2;
}

// Loads a FEN into the root with the position command's checks and evaluation.
void setUpRoot(const char* fen) {
    loadFen(rootPosition, fen);
    checkAndEvaluate(rootPosition);
}

int parseDepth(const char* text) {
    const int depth = std::atoi(text);
    return depth >= 1 && depth <= 20 ? depth : 0;
}

// The words from argv[first] on (but --divide) as one FEN; the start position when there are none.
std::string fenFromWords(int argc, char** argv, int first) {
    std::string fen;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--divide") == 0) continue;
        if (!fen.empty()) fen += ' ';
        fen += argv[i];
    }
    return fen.empty() ? START_POSITION_FEN : fen;
}

int perftCommand(int argc, char** argv) {
    if (argc < 3) return usage();
    const int depth = parseDepth(argv[2]);
    if (!depth) return usage();
    bool divide = false;
    for (int i = 3; i < argc; ++i)
        if (std::strcmp(argv[i], "--divide") == 0) divide = true;
    setUpRoot(fenFromWords(argc, argv, 3).c_str());
    uint64_t nodes;
    if (divide)
        nodes = perftDivide(rootPosition, depth, [](uint32_t move, uint64_t leaves) {
            char text[MOVE_TEXT_SIZE];
            std::printf("%s: %llu\n", moveToText(move, text), static_cast<unsigned long long>(leaves));
        });
    else
        nodes = perft(rootPosition, depth);
    std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
    return 0;
}

int benchPerft(int argc, char** argv) {
    const int depth = argc >= 3 ? parseDepth(argv[2]) : 6;
    if (!depth) return usage();
    setUpRoot(START_POSITION_FEN);
    const auto start = std::chrono::steady_clock::now();
    const uint64_t nodes = perft(rootPosition, depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("depth %d\nseconds %.3f\nleaves per second %.0f\nnodes %llu\n", depth, seconds,
                seconds > 0 ? double(nodes) / seconds : 0.0, static_cast<unsigned long long>(nodes));
    return 0;
}

// Checks one "FEN ;D1 n ;D2 n ..." line; returns the number of failed depths.
int checkEpdLine(const std::string& line, int lineNumber, uint64_t maxNodes, int& passed) {
    const size_t firstField = line.find(';');
    if (firstField == std::string::npos) return 0;
    const std::string fen = line.substr(0, firstField);
    int failed = 0;
    for (size_t at = firstField; at != std::string::npos; at = line.find(';', at + 1)) {
        int depth = 0;
        unsigned long long expected = 0;
        if (std::sscanf(line.c_str() + at, ";D%d %llu", &depth, &expected) != 2 || expected > maxNodes) continue;
        setUpRoot(fen.c_str());
        const uint64_t got = perft(rootPosition, depth);
        const bool ok = got == expected;
        std::printf("line %d depth %d expected %llu got %llu %s\n", lineNumber, depth, expected,
                    static_cast<unsigned long long>(got), ok ? "ok" : "FAIL");
        std::fflush(stdout);
        (ok ? passed : failed) += 1;
    }
    return failed;
}

int perftEpd(int argc, char** argv) {
    if (argc < 3) return usage();
    int onlyLine = 0;
    uint64_t maxNodes = UINT64_MAX;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--line") == 0) onlyLine = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--max-nodes") == 0) maxNodes = std::strtoull(argv[i + 1], nullptr, 10);
        else return usage();
    }
    std::ifstream file(argv[2]);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    int passed = 0, failed = 0, lineNumber = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNumber;
        if (onlyLine == 0 || onlyLine == lineNumber) failed += checkEpdLine(line, lineNumber, maxNodes, passed);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}

// Evaluates one position with the full window and prints what the
// evaluation found; the value for the side to move comes last.
int evalCommand(int argc, char** argv) {
    Position& p = rootPosition;
    setUpRoot(fenFromWords(argc, argv, 2).c_str());
    clearEvalCache();
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    const PlyState& st = *p.current;
    int evalScale = EVAL_SCALE_NEUTRAL;
    const int material = lookupMaterial(p, evalScale);
    std::printf("material %d\n", material);
    std::printf("evalScale %d\n", evalScale);
    std::printf("positional %d\n", st.positionalValue);
    std::printf("pieceFlags 0x%02x\n", st.pieceFlags);
    std::printf("valueSpecial %d\n", st.valueSpecial);
    std::printf("valueFinal %d\n", st.valueFinal);
    std::printf("eval %d\n", st.staticValue);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    initializeEngine();
    if (std::strcmp(argv[1], "perft") == 0) return perftCommand(argc, argv);
    if (std::strcmp(argv[1], "bench-perft") == 0) return benchPerft(argc, argv);
    if (std::strcmp(argv[1], "perft-epd") == 0) return perftEpd(argc, argv);
    if (std::strcmp(argv[1], "eval") == 0) return evalCommand(argc, argv);
    return usage();
}
