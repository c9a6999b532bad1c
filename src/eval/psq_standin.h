// Stand-in for the piece-square table until it lands.
#pragma once

#include "eval/score.h"

namespace tarvesk {

struct PieceSquareTables {
    PackedScore pieceSquareValue[16][64];
};

extern PieceSquareTables pieceSquareTables;

}  // namespace tarvesk
