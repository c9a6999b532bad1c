// Move ordering and picking: the staged move picker of the zero-window and
// PV nodes, the ordering of evasions, the pseudo-legality test for moves
// taken from the tables, and the history and killer updates.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

// True when the move can be played in the position as far as piece
// placement and movement go, its kind included (a move word from a table
// after a key collision can be anything). The mover's own king is not
// tested: the searches find that after making the move.
template <Color Us> bool isPseudoLegal(const Position& position, uint32_t move);
// The same for the side to move.
bool isPseudoLegal(const Position& position, uint32_t move);

}  // namespace tarvesk
