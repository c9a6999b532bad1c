// The tables make and the rebuild keep running sums of: the piece-square
// values behind psqScore and the material increments behind the material
// word. The core owns them as plain data; the evaluation fills the
// piece-square table at start-up (eval/psq.h) and reads the material word
// through its material table (eval/material.h).
#pragma once

#include <cstdint>

#include "core/score.h"

namespace tarvesk {

// Piece-square table: the positional value of every piece code on every
// square, as a packed opening/endgame score from White's point of view.
// Black rows are the negated White rows of the rank-mirrored square, so the
// sum over the board (psqScore) is White's total minus Black's and is 0 in
// the start position. Filled once at start-up, read-only afterwards.
struct PieceSquareTables {
    PackedScore pieceSquareValue[16][64];  // [piece code][square]; rows 0 and 8 stay zero
};

extern PieceSquareTables pieceSquareTables;

// The material word of a position: bits 8..30 index the material table, the
// low 8 bits sum the phase weights, bit 31 marks piece counts the table
// cannot index. Make and unmake keep it by adding and subtracting the fixed
// increments below.
constexpr uint32_t MATERIAL_OUTSIDE_TABLE = 0x80000000u;

// Per piece code: index weight * 256 + phase weight.
constexpr int32_t materialIncrement[16] = {
    0,        1327104, 147457, 0, 9217,  18433, 1027, 262,  // White: -, P, N, K, B(light), B(dark), R, Q
    0,       11943936, 442369, 0, 36865, 73729, 3075, 518,  // Black
};

constexpr int materialIndexOf(uint32_t materialWord) { return int((materialWord >> 8) & 0x7FFFF); }
constexpr int materialPhaseOf(uint32_t materialWord) { return int(materialWord & 0xFF); }

}  // namespace tarvesk
