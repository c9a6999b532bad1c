// tarvesk-dev bench-syzygy PATH [DEPTH] [FILE]: Syzygy speed.
//
// Loads the Syzygy tables of DIR (a ':'-separated path as the option takes
// it), then prints the win/draw/loss probes per second over random legal
// positions of every WDL table found ("syzygy probes", one thread; then
// "syzygy probes on 4 threads", four threads probing at once through the
// probe lock, their total rate; only the probes are timed, set up anew for
// every 256 probes). Then the search benchmark (the positions of FILE,
// default tests/data/bench.epd, at DEPTH, default 7) without and with the
// tables: "bench without NODES NPS" and, last, "bench with NODES NPS". Where
// no table applies the node counts are equal.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_search.h"
#include "bench_triple.h"
#include "core/attack_info.h"
#include "core/bitboard.h"
#include "platform/files.h"
#include "smp/thread_records.h"
#include "tablebase/syzygy.h"

namespace tarvesk::benchSyzygy {

constexpr int BATCH = 256;
constexpr int BATCHES_PER_TABLE = 20;
constexpr int PROBING_THREADS = 4;

// The material of every WDL table of the path's directories ("KQRvKP").
inline std::vector<std::string> wdlMaterials(const std::string& path) {
    std::vector<std::string> materials;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(':', start), path.size());
        std::vector<DirectoryEntry> entries;
        listDirectory(path.substr(start, end - start).c_str(), entries);
        for (const DirectoryEntry& entry : entries) {
            const std::string name = entry.name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rtbw") == 0)
                materials.push_back(name.substr(0, name.size() - 5));
        }
        start = end + 1;
    }
    return materials;
}

inline uint8_t pieceOfLetter(char letter, Square square) {
    switch (letter) {
        case 'K': return WHITE_KING;
        case 'Q': return WHITE_QUEEN;
        case 'R': return WHITE_ROOK;
        case 'B': return isDarkSquare(square) ? WHITE_DARK_BISHOP : WHITE_LIGHT_BISHOP;
        case 'N': return WHITE_KNIGHT;
        default: return WHITE_PAWN;
    }
}

// A random legal position of the material (White the first side), either
// side to move; false when the placement is no legal position.
inline bool placeMaterial(Position& p, const std::string& material, uint64_t& random) {
    std::memset(p.board, 0, sizeof p.board);
    clearPlyStack(p);
    Bitboard used = 0;
    uint8_t colour = 0;
    for (const char letter : material) {
        if (letter == 'v') {
            colour = 8;
            continue;
        }
        Square square;
        do square = Square(benchTriple::nextRandom(random) % 64);
        while ((used & bitOf(square)) || (letter == 'P' && (rankOf(square) == 0 || rankOf(square) == 7)));
        used |= bitOf(square);
        p.board[square] = uint8_t(pieceOfLetter(letter, square) | colour);
    }
    p.sideToMove = (benchTriple::nextRandom(random) & 1) ? WHITE : BLACK;
    rebuildFromBoard(p);
    computeAttacks(p);
    const PlyState& st = *p.current;
    if (squareDistance(p.whiteKingSquare, p.blackKingSquare) < 2) return false;
    return p.sideToMove == WHITE ? st.checkersOfBlackKing == 0 : st.checkersOfWhiteKing == 0;
}

// Probes random positions of every table; each batch is placed first, then
// only its probes are timed.
inline benchTriple::Rate measureProbes(const std::vector<std::string>& materials, uint64_t seed) {
    std::vector<Position*> positions;
    for (int i = 0; i < BATCH; ++i) {
        positions.push_back(new Position);
        createPositionRecord(*positions.back(), threadRecords.thread[0].tables, 0, 0);
    }
    benchTriple::Rate rate;
    uint64_t random = seed;
    int sink = 0;
    for (const std::string& material : materials)
        for (int batch = 0; batch < BATCHES_PER_TABLE; ++batch) {
            for (Position* p : positions)
                while (!placeMaterial(*p, material, random)) {
                }
            const auto start = std::chrono::steady_clock::now();
            for (Position* p : positions) {
                int result = 0;
                rate.probes += probeSyzygyWdl(*p, result);
                sink += result;
            }
            rate.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    if (sink == 1 << 30) std::printf("\n");  // keeps the results in use
    return rate;
}

inline int run(int argc, char** argv) {
    if (argc < 3) return 2;
    const int depth = argc >= 4 ? std::atoi(argv[3]) : 7;
    if (depth < 1 || depth > 60) return 2;
    if (!syzygyAvailable()) {
        std::fprintf(stderr, "this build has no Syzygy library\n");
        return 1;
    }
    const std::vector<std::string> fens = bench::readFens(argc >= 5 ? argv[4] : bench::defaultFile());
    if (fens.empty()) return 2;
    searchHooks = SearchHooks{};
    setOptionDefaults();
    benchTriple::benchSearch("without", fens, depth);
    {
        bench::QuietOutput quiet;
        loadSyzygyTables(argv[2]);
    }
    const std::vector<std::string> materials = wdlMaterials(argv[2]);
    std::printf("%d WDL and %d DTZ tables loaded from %s, up to %d men\n", syzygyTables.wdlCount,
                syzygyTables.dtzCount, argv[2], syzygyTables.largestMen);
    benchTriple::printRate("syzygy probes", measureProbes(materials, 0x9E3779B97F4A7C15ULL));
    // Four threads at once: their probes in total over the longest thread's time.
    std::vector<benchTriple::Rate> rates(PROBING_THREADS);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < PROBING_THREADS; ++t)
            threads.emplace_back([&, t] { rates[t] = measureProbes(materials, 0x2545F4914F6CDD1DULL * (t + 1)); });
        for (std::thread& thread : threads) thread.join();
    }
    benchTriple::Rate together;
    for (const benchTriple::Rate& rate : rates) {
        together.probes += rate.probes;
        together.seconds = std::max(together.seconds, rate.seconds);
    }
    benchTriple::printRate("syzygy probes on 4 threads", together);
    benchTriple::benchSearch("with", fens, depth);
    return 0;
}

}  // namespace tarvesk::benchSyzygy
