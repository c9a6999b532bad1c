// Test helpers for the search: positions from FEN text on a record of their
// own, moves from their text, and the tables a search learns into put back
// to their new-game state.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/attack_info.h"
#include "core/make.h"
#include "core/move.h"
#include "core/movegen.h"
#include "core/perft.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/search_nodes.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "search/tt.h"
#include "support/board_setup.h"
#include "support/position_snapshot.h"
#include "support/test_data.h"

namespace tarvesk::testing {

// The position of the FEN text on the scratch record, checked and evaluated
// as the position command does it, with its key as the start of the key
// history (as the search driver leaves it).
inline Position& positionOf(const char* fen) {
    Position& p = scratchPosition();
    clearPlyStack(p);
    setUpFen(p, fen);
    p.keyHistory[p.keyHistoryCount] = p.current->key;
    p.stop = 0;
    p.nodes = 0;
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

// Calls f.template operator()<Us>() for the side to move: the way to reach
// the twin of a search routine, as in
// forSide(p, [&]<Color Us>() { return qsearch<Us>(p, beta, 0); }).
template <typename F>
inline auto forSide(const Position& p, F&& f) {
    return p.sideToMove == WHITE ? f.template operator()<WHITE>() : f.template operator()<BLACK>();
}

inline bool sideToMoveInCheck(const Position& p) {
    return (p.sideToMove == WHITE ? p.current->checkersOfWhiteKing : p.current->checkersOfBlackKing) != 0;
}

// Makes a legal move given by its text outside the search and evaluates the
// new position, as the search's child step does.
inline void play(Position& p, const char* text) {
    const uint32_t move = moveOf(p, text);
    makeMove(p, move);
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, move);
}

// The matching table entries of a key.
inline TtProbe entriesOf(uint64_t key) {
    TtProbe probe;
    probeHash(key, probe);
    return probe;
}

// The largest depth of a key's matching entries, 0 when there is none.
inline int deepestEntry(uint64_t key) {
    const TtProbe probe = entriesOf(key);
    int deepest = 0;
    for (int k = 0; k < probe.count; ++k)
        deepest = std::max({deepest, int(probe.entry[k].depthLower), int(probe.entry[k].depthUpper)});
    return deepest;
}

// What a search routine must put back: the board part, the current record
// and the key history. The record's killers may learn, and a null move
// keeps the record's piece flags in savedPieceFlags as its scratch.
inline PositionSnapshot searchSnapshot(const Position& p) {
    PositionSnapshot s = PositionSnapshot::of(p);
    s.state.killer1 = s.state.killer2 = 0;
    s.state.savedPieceFlags = 0;
    return s;
}

// Every test of the search starts from default settings, empty tables and
// no node limit, and leaves them so.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings = searchSettings;
        searchSettings = SEARCH_DEFAULTS;
        savedUntimed = timeControl.untimedSearch;
        timeControl.untimedSearch = false;
        nodeLimit.stopAtNodes = UINT64_MAX;
        clearHash();
        startNewSearch();
        freshOrderingTables();
    }
    void TearDown() override {
        searchSettings = savedSettings;
        timeControl.untimedSearch = savedUntimed;
        nodeLimit.stopAtNodes = UINT64_MAX;
        scratchPosition().stop = 0;
    }

private:
    SearchSettings savedSettings;
    bool savedUntimed = false;
};

}  // namespace tarvesk::testing
