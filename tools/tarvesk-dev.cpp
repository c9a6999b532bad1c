// Developer tool: perft, the evaluation of one position and the benchmarks,
// on the engine's own code.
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
//                                              at every listed depth up to N leaves; a line
//                                              that is not of that form fails;
//                                              last line "N passed, M failed"
//   tarvesk-dev bench-eval                     full evaluations per second over eight
//                                              middlegames, the evaluation cache kept out
//   tarvesk-dev bench-material [ROUNDS]        best and mean time of a full rebuild of the
//                                              material table over ROUNDS rebuilds (default 20)
//   tarvesk-dev bench-deep [FILE]              the second signature (bench_search.h)
//   tarvesk-dev bench-triple DIR [DEPTH]       TripleBase probes per second, and the search
//                                              benchmark without and with the files of DIR
//   tarvesk-dev bench-syzygy PATH [DEPTH] [FILE]
//                                              Syzygy probes per second, and the search
//                                              benchmark without and with the tables of PATH
// The FEN may be one argument or several words. Exit code 0 on success, 1 on
// a mismatch, 2 on a usage error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/epd.h"
#include "core/move.h"
#include "core/perft.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "smp/thread_records.h"
#include "uci/position_command.h"
#include "uci/startup.h"
#include "bench_search.h"
#include "bench_syzygy.h"
#include "bench_triple.h"

using namespace tarvesk;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tarvesk-dev perft DEPTH [--divide] [FEN]\n"
                 "       tarvesk-dev bench-perft [DEPTH]\n"
                 "       tarvesk-dev perft-epd FILE [--line N] [--max-nodes N]\n"
                 "       tarvesk-dev eval [FEN]\n"
                 "       tarvesk-dev bench-eval\n"
                 "       tarvesk-dev bench-material [ROUNDS]\n"
                 "       tarvesk-dev bench-triple DIR [DEPTH]\n"
                 "       tarvesk-dev bench-syzygy PATH [DEPTH] [FILE]\n");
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

// Checks the counts of one line up to maxNodes leaves; returns the number of
// failed depths. A line the reader refused counts as one failure, so that a
// damaged file cannot pass by checking less.
int checkEpdLine(const EpdLine& line, uint64_t maxNodes, int& passed) {
    if (!line.wellFormed) {
        std::printf("line %d malformed FAIL\n", line.lineNumber);
        return 1;
    }
    int failed = 0;
    for (const PerftCount& count : line.counts) {
        if (count.leaves > maxNodes) continue;
        setUpRoot(line.fen.c_str());
        const uint64_t got = perft(rootPosition, count.depth);
        const bool ok = got == count.leaves;
        std::printf("line %d depth %d expected %llu got %llu %s\n", line.lineNumber, count.depth,
                    static_cast<unsigned long long>(count.leaves), static_cast<unsigned long long>(got),
                    ok ? "ok" : "FAIL");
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
    std::vector<EpdLine> lines;
    if (!readEpdFile(argv[2], lines)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    int passed = 0, failed = 0;
    for (const EpdLine& line : lines)
        if (onlyLine == 0 || onlyLine == line.lineNumber) failed += checkEpdLine(line, maxNodes, passed);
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

// Middlegame positions for the evaluation benchmark.
constexpr const char* BENCH_EVAL_POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 11",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PNP1/PB2QPBP/R4RK1 w - - 0 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/2KR3R w - - 0 13",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "3r1rk1/p4ppp/2p1b3/q2pP3/2pP4/2P2N2/P1Q2PPP/R4RK1 b - - 0 18",
    "r2qr1k1/ppp2pp1/2np1n1p/2b1p3/2B1P1b1/2PP1N2/PP1N1PPP/R1BQR1K1 w - - 0 9",
};

// Full evaluations per second over the middlegame positions, with the
// evaluation cache kept from answering.
int benchEval() {
    constexpr int count = sizeof BENCH_EVAL_POSITIONS / sizeof BENCH_EVAL_POSITIONS[0];
    static Position positions[count];
    for (int i = 0; i < count; ++i) {
        createPositionRecord(positions[i], threadRecords.thread[0].tables, 0, 0);
        loadFen(positions[i], BENCH_EVAL_POSITIONS[i]);
        checkAndEvaluate(positions[i]);
    }
    constexpr int rounds = 200000;
    long long checksum = 0;
    uint64_t salt = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (Position& p : positions) {
            // A fresh upper key each time: the cache can never answer.
            const uint64_t key = p.current->key;
            p.current->key = key ^ (++salt << 16);
            evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
            p.current->key = key;
            checksum += p.current->staticValue;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double evaluations = double(rounds) * count;
    std::printf("%.0f full evaluations in %.3f s: %.0f per second (checksum %lld)\n", evaluations, seconds,
                evaluations / seconds, checksum);
    return 0;
}

// How long a full rebuild of the material table takes, best and mean of
// ROUNDS rebuilds (default 20).
int benchMaterial(int argc, char** argv) {
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 20;
    double best = 1e30, total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        buildMaterialTable();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        total += took.count();
    }
    // Touch the table so the work cannot be dropped.
    long checksum = 0;
    for (const MaterialEntry& e : materialTables.materialTable) checksum += e.value + e.evalScale + e.pieceFlags;
    std::printf("material table: %d entries, %d rounds, best %.2f ms, mean %.2f ms (checksum %ld)\n",
                MATERIAL_TABLE_SIZE, rounds, best, total / rounds, checksum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    initializeEngine();
    if (std::strcmp(argv[1], "bench") == 0) return bench::run(argc, argv);
    if (std::strcmp(argv[1], "bench-deep") == 0) return bench::runDeep(argc, argv);
    if (std::strcmp(argv[1], "perft") == 0) return perftCommand(argc, argv);
    if (std::strcmp(argv[1], "bench-perft") == 0) return benchPerft(argc, argv);
    if (std::strcmp(argv[1], "perft-epd") == 0) return perftEpd(argc, argv);
    if (std::strcmp(argv[1], "eval") == 0) return evalCommand(argc, argv);
    if (std::strcmp(argv[1], "bench-eval") == 0) return benchEval();
    if (std::strcmp(argv[1], "bench-material") == 0) return benchMaterial(argc, argv);
    if (std::strcmp(argv[1], "bench-triple") == 0) return benchTriple::run(argc, argv) == 0 ? 0 : usage();
    if (std::strcmp(argv[1], "bench-syzygy") == 0) {
        const int result = benchSyzygy::run(argc, argv);
        return result == 2 ? usage() : result;
    }
    return usage();
}
