// PackedScore: an opening and an endgame value in one signed 32-bit word,
// opening * 65536 + endgame, both halves signed 16-bit. Adding packed scores
// adds both halves; adding a plain integer changes the endgame half only.
#pragma once

#include <cstdint>

namespace tarvesk {

using PackedScore = int32_t;

constexpr PackedScore packScore(int opening, int endgame) {
    return PackedScore(uint32_t(opening) * 65536u + uint32_t(endgame));
}

// The endgame half is the low 16 bits read as signed.
constexpr int endgameHalf(PackedScore s) { return int16_t(uint16_t(uint32_t(s) & 0xFFFF)); }

// The opening half; the added bit 15 undoes the borrow that a negative
// endgame half takes from the upper half.
constexpr int openingHalf(PackedScore s) { return (s >> 16) + ((s >> 15) & 1); }

}  // namespace tarvesk
