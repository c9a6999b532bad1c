// Evaluation of positions with kings and pawns only.
//
// Combines the material value and the pawn-structure endgame score with a
// race between unstoppable passed pawns, recognises the rook-pawn draws and
// decides king and pawn against king exactly with the KPK bitbase. Writes
// staticValue (side to move's point of view) and the attack and check sets
// of the current PlyState; line blockers are empty without sliders.
#pragma once

#include "core/position.h"
#include "eval/pawns.h"

namespace tarvesk {

// Us is the side to move. materialValue is White's point of view; copy is
// the caller's pawn entry (recomputed here when it belongs to other pawns).
template <Color Us>
void evaluatePawnEnding(Position& position, int materialValue, int evalScale, const PawnEntry& copy);

// Chooses the routine by the side to move.
void evaluatePawnEnding(Position& position, int materialValue, int evalScale, const PawnEntry& copy);

}  // namespace tarvesk
