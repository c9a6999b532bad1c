#include "search/history.h"

#include <algorithm>
#include <cstring>

namespace tarvesk {

OrderingTables orderingTables;

void resetHistory() {
    for (auto& thread : orderingTables.historyTable)
        for (auto& piece : thread)
            for (auto& entry : piece) entry = HISTORY_START_VALUE;
}

void updateGain(Position& position, uint32_t move) {
    const PlyState& now = position.current[0];
    if (now.captured) return;
    const PlyState& before = position.current[-1];
    int gain = now.positionalValue - before.positionalValue;
    if (position.sideToMove == WHITE) gain = -gain;  // Black made the move
    // Values beyond the table's range (tablebase scores) are held at its edge.
    gain = std::clamp(gain, int(INT16_MIN), int(INT16_MAX));
    int16_t& entry = orderingTables.gainTable[position.threadIndex][position.board[move & 63]][move & 0xFFF];
    entry = gain >= entry ? int16_t(gain) : int16_t(std::max(entry - 1, int(INT16_MIN)));
}

void clearGainTable() { std::memset(orderingTables.gainTable, 0, sizeof orderingTables.gainTable); }

}  // namespace tarvesk
