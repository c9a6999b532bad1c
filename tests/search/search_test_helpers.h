// Test helpers for the search: positions from FEN text on a record of their
// own, moves from their text, and the tables a search learns into put back
// to their new-game state.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/move.h"
#include "core/movegen.h"
#include "core/perft.h"
#include "search/history.h"
#include "support/board_setup.h"
#include "support/test_data.h"

namespace tarvesk::testing {

// The position of the FEN text on the scratch record, checked and evaluated
// as the position command does it.
inline Position& positionOf(const char* fen) {
    Position& p = scratchPosition();
    clearPlyStack(p);
    setUpFen(p, fen);
    return p;
}

// The legal move of the side to move with the given text ("e7e8q", "e1g1"),
// or 0.
inline uint32_t moveOf(Position& p, const char* text) {
    uint32_t list[MAX_MOVES];
    legalMoves(p, list);
    char buffer[MOVE_TEXT_SIZE];
    for (const uint32_t* m = list; *m; ++m)
        if (std::strcmp(moveToText(*m, buffer), text) == 0) return moveId(*m);
    ADD_FAILURE() << "no legal move " << text;
    return 0;
}

inline std::string textOf(uint32_t move) {
    char buffer[MOVE_TEXT_SIZE];
    return moveToText(moveId(move), buffer);
}

// History back to its start value and the gain table to zero, for every thread.
inline void freshOrderingTables() {
    resetHistory();
    clearGainTable();
}

}  // namespace tarvesk::testing
