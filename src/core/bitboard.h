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

// The files beside a file (one or two of them), without the file itself.
constexpr Bitboard adjacentFiles(int file) {
    return (file > 0 ? fileMask(file - 1) : 0) | (file < 7 ? fileMask(file + 1) : 0);
}

// A rank counted from Us's own first rank (0..7).
template <Color Us>
constexpr Bitboard relativeRankMask(int relativeRank) {
    return rankMask(Side<Us>::relativeRank(relativeRank));
}

// Every square a pawn of Us on one of the given squares attacks.
template <Color Us>
constexpr Bitboard pawnAttackSet(Bitboard pawns) {
    using S = Side<Us>;
    return S::shift(pawns & ~FILE_A, S::CAPTURE_WEST) | S::shift(pawns & ~FILE_H, S::CAPTURE_EAST);
}

// Files and ranks between two squares.
constexpr int fileDistance(Square a, Square b) {
    return fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a);
}
constexpr int rankDistance(Square a, Square b) {
    return rankOf(a) > rankOf(b) ? rankOf(a) - rankOf(b) : rankOf(b) - rankOf(a);
}

// King steps between two squares: the larger of the file and rank distances.
constexpr int squareDistance(Square a, Square b) {
    const int files = fileDistance(a, b), ranks = rankDistance(a, b);
    return files > ranks ? files : ranks;
}

}  // namespace tarvesk
