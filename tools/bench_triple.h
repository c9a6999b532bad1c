// tarvesk-dev bench-triple DIR [DEPTH]: TripleBase speed.
//
// Loads the TripleBases of DIR, then prints the probes per second of the
// stored values alone ("triple probes") and of searchTripleBase with its
// captures and evasions ("triple searches"), over random legal positions of
// every loaded file with more than one value (White to move, set up anew for
// every 256 probes, so that the tables are not all in the cache; only the
// probes are timed). Then the search benchmark
// (tests/data/bench.epd at DEPTH, default 7) without and with the files
// loaded: "bench without NODES NPS" and, last, "bench with NODES NPS".
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_search.h"
#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/fen.h"
#include "smp/thread_records.h"
#include "tablebase/triple_search.h"
#include "tablebase/triplebase.h"
#include "tablebase/triplebase_index.h"

namespace tarvesk::benchTriple {

constexpr int BATCH = 256;
constexpr int BATCHES_PER_FILE = 40;

// A random position of the record's number on the board, White to move;
// false when the number is no legal position (or holds a blocked pair).
inline bool placeNumber(Position& p, const TripleBaseRecord& r, uint64_t number) {
    SlotPlacement placement;
    if (!triplePlacementOf(r.layout, number, placement)) return false;
    std::memset(p.board, 0, sizeof p.board);
    clearPlyStack(p);
    Bitboard used = bitOf(placement.whiteKing) | bitOf(placement.blackKing);
    if (placement.whiteKing == placement.blackKing) return false;
    p.board[placement.whiteKing] = WHITE_KING;
    p.board[placement.blackKing] = BLACK_KING;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        const uint8_t code = r.layout.slotCode[s];
        if (code == TB_EMPTY) continue;
        const Square square = placement.slotSquare[s];
        if (code == TB_PAIR || (used & bitOf(square))) return false;
        used |= bitOf(square);
        uint8_t piece = code & 7;
        if (piece == TB_BISHOP) piece = isDarkSquare(square) ? WHITE_DARK_BISHOP : WHITE_LIGHT_BISHOP;
        p.board[square] = uint8_t(piece | (code & TB_OTHER_SIDE));
    }
    p.sideToMove = WHITE;
    rebuildFromBoard(p);
    computeAttacks(p);
    return p.current->checkersOfBlackKing == 0;
}

inline uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

struct Rate {
    uint64_t probes = 0;
    double seconds = 0;
};

inline void printRate(const char* what, const Rate& rate) {
    std::printf("%s: %llu in %.3f s, %.0f per second\n", what, static_cast<unsigned long long>(rate.probes),
                rate.seconds, rate.seconds > 0 ? double(rate.probes) / rate.seconds : 0.0);
}

inline void measureProbes(std::vector<Position*>& positions, Rate& stored, Rate& searched) {
    uint64_t random = 0x9E3779B97F4A7C15ULL;
    int sink = 0;
    for (int id = 0; id < tripleBases.count; ++id) {
        const TripleBaseRecord& r = tripleBases.records[id];
        if (r.valueCodes[1] == 0) continue;
        for (int batch = 0; batch < 2 * BATCHES_PER_FILE; ++batch) {
            for (Position* p : positions)
                while (!placeNumber(*p, r, nextRandom(random) % r.positionCount)) {
                }
            const bool search = batch & 1;
            Rate& rate = search ? searched : stored;
            const auto start = std::chrono::steady_clock::now();
            for (Position* p : positions) {
                int result = 0;
                rate.probes += search ? searchTripleBase(*p, result) : probeTripleBase(*p, result);
                sink += result;
            }
            rate.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    if (sink == 1 << 30) std::printf("\n");  // keeps the results in use
}

inline void benchSearch(const char* what, const std::vector<std::string>& fens, int depth) {
    uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& fen : fens) total += bench::searchPosition(fen, depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench %s %llu %.0f\n", what, static_cast<unsigned long long>(total),
                seconds > 0 ? double(total) / seconds : 0.0);
    std::fflush(stdout);
}

inline int run(int argc, char** argv) {
    if (argc < 3) return 2;
    const int depth = argc >= 4 ? std::atoi(argv[3]) : 7;
    if (depth < 1 || depth > 60) return 2;
    const std::vector<std::string> fens = bench::readFens(bench::defaultFile());
    searchHooks = SearchHooks{};
    setOptionDefaults();
    benchSearch("without", fens, depth);
    {
        bench::QuietOutput quiet;
        loadTripleBases(argv[2]);
    }
    std::printf("%d TripleBases loaded from %s\n", tripleBases.count, argv[2]);
    std::vector<Position*> positions;
    for (int i = 0; i < BATCH; ++i) {
        positions.push_back(new Position);
        createPositionRecord(*positions.back(), threadRecords.thread[0].tables, 0, 0);
    }
    Rate stored, searched;
    measureProbes(positions, stored, searched);
    printRate("triple probes", stored);
    printRate("triple searches", searched);
    benchSearch("with", fens, depth);
    return 0;
}

}  // namespace tarvesk::benchTriple
