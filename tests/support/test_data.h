// Shared test helpers: position records of their own and the lines of the
// perft reference file.
#pragma once

#include <string>
#include <vector>

#include "common/epd.h"
#include "core/fen.h"
#include "core/position.h"
#include "smp/thread_records.h"
#include "uci/position_command.h"

namespace tarvesk::testing {

// A record with its own ply stack, made once per call and never freed (as
// the engine's own records are).
inline Position& newRecord(int threadIndex, int slotIndex) {
    auto* p = new Position;
    createPositionRecord(*p, threadRecords.thread[threadIndex].tables, threadIndex, slotIndex);
    return *p;
}

// Sets a position up from a FEN text as the position command does: the board
// built, checked and evaluated once. Returns the text after the FEN.
inline const char* setUpFen(Position& p, const char* fen) {
    const char* rest = loadFen(p, fen);
    checkAndEvaluate(p);
    return rest;
}

// The same after the board and the current record were filled by hand.
inline void setUpBoard(Position& p) {
    rebuildFromBoard(p);
    checkAndEvaluate(p);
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
