// Bitboard primitives. Set loops take the lowest square and clear it with
// b &= b - 1 (see forEachSquare).
#pragma once

#include "core/types.h"

namespace tarvesk {

inline int popCount(Bitboard b) { return __builtin_popcountll(b); }

// Both scans are only ever applied to non-empty sets.
inline Square lowestSquare(Bitboard b) { return __builtin_ctzll(b); }
inline Square highestSquare(Bitboard b) { return 63 - __builtin_clzll(b); }

constexpr Bitboard bitOf(Square s) { return Bitboard(1) << s; }

// Calls f(square) for every set bit, lowest square first.
template <typename F>
inline void forEachSquare(Bitboard b, F&& f) {
    while (b) {
        f(lowestSquare(b));
        b &= b - 1;
    }
}

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard rankMask(int rank) { return RANK_1 << (8 * rank); }
constexpr Bitboard fileMask(int file) { return FILE_A << file; }

}  // namespace tarvesk
