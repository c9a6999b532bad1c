// Benchmark: how long a full rebuild of the material table takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "eval/material.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    double best = 1e30, total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        tarvesk::buildMaterialTable();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        total += took.count();
    }
    // Touch the table so the work cannot be dropped.
    long checksum = 0;
    for (const tarvesk::MaterialEntry& e : tarvesk::materialTables.materialTable) checksum += e.value + e.evalScale + e.pieceFlags;
    std::printf("material table: %d entries, %d rounds, best %.2f ms, mean %.2f ms (checksum %ld)\n",
                tarvesk::MATERIAL_TABLE_SIZE, rounds, best, total / rounds, checksum);
    return 0;
}
