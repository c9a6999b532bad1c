#include "eval/gain.h"

#include <algorithm>

#include "core/move.h"

namespace tarvesk {

void updateGain(Position& position, uint32_t move) {
    const PlyState& now = position.current[0];
    if (now.captured) return;
    const PlyState& before = position.current[-1];
    int gain = now.positionalValue - before.positionalValue;
    if (position.sideToMove == WHITE) gain = -gain;  // Black made the move
    // Values beyond the table's range (tablebase scores) are held at its edge.
    gain = std::clamp(gain, int(INT16_MIN), int(INT16_MAX));
    int16_t& entry = position.tables->gains[position.board[moveTo(move)]][movePath(move)];
    entry = gain >= entry ? int16_t(gain) : int16_t(std::max(entry - 1, int(INT16_MIN)));
}

}  // namespace tarvesk
