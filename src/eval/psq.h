// Piece-square table: the positional value of every piece code on every
// square, as a packed opening/endgame score from White's point of view.
//
// Black rows are the negated White rows of the rank-mirrored square, so the
// sum over the board (psqScore) is White's total minus Black's and is 0 in
// the start position. Built once at start-up, read-only afterwards.
#pragma once

#include "eval/score.h"

namespace tarvesk {

struct PieceSquareTables {
    PackedScore pieceSquareValue[16][64];  // [piece code][square]; rows 0 and 8 stay zero
};

extern PieceSquareTables pieceSquareTables;

// Fills all sixteen rows.
void initPieceSquareTables();

}  // namespace tarvesk
