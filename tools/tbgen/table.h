// One TotalBase in memory, the meaning of its bytes, and the boards its
// numbers stand for.
//
// Bytes, for the side to move: 0 no legal position, 1 won, 2 drawn, 3 + n
// lost with n moves left before mate when both sides play best (counted on
// through captures and promotions into the smaller endings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/totalbase_index.h"
#include "tbgen/board.h"

namespace tarvesk::tbgen {

constexpr uint8_t WON = 1;
constexpr uint8_t DRAWN = 2;
constexpr uint8_t LOST_BASE = 3;

// The longest loss a file can hold: 3 + 247 = 250 (BLOCK_BYTE_MAX).
constexpr int LOSS_DISTANCE_MAX = 247;

struct Table {
    std::string name;  // "KQKR": the side to move has the queen, the other side the rook
    TotalBaseLayout layout;
    int unitCount = 0;
    std::vector<uint8_t> bytes;
    // The moves a won position needs to mate, 0 for the others; empty
    // unless read for the ending being solved (tbgen/win_levels.h).
    std::vector<uint8_t> winLevels;
};

struct TableSummary {
    uint64_t positions = 0, won = 0, drawn = 0, lost = 0;
    int longestLoss = -1;           // the largest n of a lost position
    uint64_t longestNumber = 0;     // one position with it
};

TableSummary summarize(const Table& table);

// The board of a table position in its own frame (the side to move is
// White); false when the number is no legal position.
bool decodeBoard(const Table& table, uint64_t number, Board& board);

// The board of the table's units at the placement (the side to move is
// White); false when two units share a square or Black is in check.
bool boardOfPlacement(const Table& table, const SlotPlacement& placement, Board& board);

}  // namespace tarvesk::tbgen
