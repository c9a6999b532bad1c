// The tables in memory, found by the pieces on a board, and the final
// values of the positions they hold: the byte, how fast a won position
// mates and how long a lost one resists, with the en-passant captures that
// a double step allows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tbgen/board.h"
#include "tbgen/table.h"

namespace tarvesk::tbgen {

// The most moves a side needs, standing for "no move" in the searches below.
constexpr int NO_LEVEL = 1 << 20;

class TableSet {
public:
    // A new empty table (no bytes) of the side to move's and the other side's pieces.
    static std::unique_ptr<Table> newTable(const std::string& toMove, const std::string& other);

    // Takes a table in, found from then on by its pieces; returns it.
    Table* enter(std::unique_ptr<Table> table, const std::string& toMove, const std::string& other);

    // A table by its name ("KQKR", "KKQ"), or null.
    Table* find(const std::string& name) const;
    bool contains(const std::string& name) const { return find(name) != nullptr; }

    // Drops every table whose name is not in `keep`.
    void retainOnly(const std::vector<std::string>& keep);
    void clear();

    // The table and number of any legal board: units sorted into name order.
    const Table* locate(const Board& b, Color sideToMove, int64_t& number) const;

    // The final byte of a legal board in a solved ending (bare kings: drawn).
    uint8_t finalByte(const Board& b, Color sideToMove) const;

    // Moves the side to move of a won board (no en passant) needs to mate:
    // one more than the shortest loss it can move into.
    int winLevel(const Board& b, Color sideToMove) const;

    // The moves left before mate of a board lost for its side to move, with
    // the en-passant captures after a double step to pushedTo; -1 when the
    // board is not lost.
    int lostDistance(const Board& b, Color sideToMove, Square pushedTo) const;

    // Whether an en-passant capture wins for the side to move after a double
    // step to pushedTo, and then how fast the quickest of them mates.
    bool enPassantWin(const Board& b, Color sideToMove, Square pushedTo, int& level) const;

    bool hasEnPassant(const Board& b, Color sideToMove, Square pushedTo) const;

    // The slot squares of a board for a table whose units stand in the
    // board's order within each colour (the side to move's units first).
    static int64_t numberInOrder(const TotalBaseLayout& layout, const Board& b, Color sideToMove);
    // Their placement, which numberInOrder numbers; slotOfUnit[u] is the slot of unit u.
    static SlotPlacement placementInOrder(const Board& b, Color sideToMove, int slotOfUnit[UNITS_MAX]);

private:
    std::map<std::string, std::unique_ptr<Table>> tables_;
    std::vector<Table*> byMaterial_;
};

}  // namespace tarvesk::tbgen
