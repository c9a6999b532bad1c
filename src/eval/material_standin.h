// Stand-in for the material table until it lands: the declarations the
// evaluation calls, with a placeholder body.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

constexpr uint8_t PF_BLACK_PIECES = 0x01;
constexpr uint8_t PF_WHITE_PIECES = 0x02;
constexpr uint8_t ENDING_QUEENS = 4;
constexpr uint8_t ENDING_ROOKS = 8;
constexpr uint8_t ENDING_SAME_BISHOPS = 12;
constexpr uint8_t ENDING_OPPOSITE_BISHOPS = 16;
constexpr uint8_t ENDING_KNIGHTS = 20;
constexpr uint8_t ENDING_KNIGHT_BISHOP = 24;
constexpr uint8_t ENDING_SINGLE_PAWN = 28;
constexpr uint8_t PF_WHITE_LONE_MINOR = 0x20;
constexpr uint8_t PF_BLACK_LONE_MINOR = 0x40;
constexpr uint8_t PF_BISHOP_KNIGHT_MATE = 0x80;

struct MaterialEntry {
    int16_t value;
    uint8_t evalScale;
    uint8_t pieceFlags;
};

void buildMaterialTable();
int lookupMaterial(Position& position, int& evalScale);

}  // namespace tarvesk
