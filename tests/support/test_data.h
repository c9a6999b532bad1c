// Shared test helpers: position records of their own and the lines of the
// perft reference file.
#pragma once

#include <string>
#include <vector>

#include "common/epd.h"
#include "core/position.h"

namespace tarvesk::testing {

// A record with its own ply stack, made once per call and never freed (as
// the engine's own records are).
inline Position& newRecord(int threadIndex, int slotIndex) {
    auto* p = new Position;
    createPositionRecord(*p, threadIndex, slotIndex);
    return *p;
}

// Every non-blank line of the perft reference file ("FEN ;D1 n ;D2 n ..."),
// read by the same reader as the developer tool's; none when the file is
// missing.
inline std::vector<EpdLine> perftLines() {
    std::vector<EpdLine> lines;
    readEpdFile(std::string(TARVESK_DATA_DIR) + "/perft.epd", lines);
    return lines;
}

// The FEN part of every line of the perft reference file.
inline std::vector<std::string> perftFens() {
    std::vector<std::string> fens;
    for (const EpdLine& line : perftLines()) fens.push_back(line.fen);
    return fens;
}

}  // namespace tarvesk::testing
