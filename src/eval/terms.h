// The piece, king-safety, threat and passed-pawn terms of the full
// evaluation. While it walks the pieces it also writes the attack
// information of the current PlyState (attack sets, checkers, line blockers
// and line sources), the same sets the separate attack computation gives.
#pragma once

#include "core/position.h"
#include "eval/pawns.h"
#include "core/score.h"

namespace tarvesk {

// Positional score from White's point of view: the pawn entry's score plus
// the piece-square sum plus every piece term. The pawn entry is read only
// after the piece walk, so that the walk covers the wait for the pawn hash
// slot that the search's make asked for: unless `pawnsCurrent` (the entry
// belongs to the current pawn key already), `pawns` is filled from the pawn
// hash there.
PackedScore evaluatePieceTerms(Position& position, PawnEntry& pawns, bool pawnsCurrent);

// Danger to a king from `attackCount` enemy pieces with `attackUnits` units
// against it, with the king's shelter penalty, scaled by `weighting`/1024;
// without an enemy queen it shrinks by eighths per enemy rook, bishop and
// knight (`enemyMinorsAndRooks`). Subtracted from the opening half.
int kingDangerPenalty(int attackCount, int attackUnits, int shelter, int weighting, bool enemyHasQueen,
                      int enemyMinorsAndRooks);

}  // namespace tarvesk
