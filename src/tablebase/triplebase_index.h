// TripleBase numbering: the number of a position inside one TripleBase, and
// its inverse.
//
// A TripleBase numbers its positions like a TotalBase (the same symmetries,
// king tables, slot sizes and combinations of identical pieces, see
// totalbase_index.h), except that each unit's square is first turned into a
// number of its own kind:
// - P: square - 8 (ranks 2..7 give 0..47); p: (6 - rank) * 8 + file (rank 7
//   gives 0..7, rank 2 gives 40..47); Z: square - 8 (ranks 2..6 give 0..39);
// - B, b: the dark squares 0..31 by increasing file + rank (ties by file),
//   a light square 32 + the number of its mirror image across the files;
// - N, R, Q and their other-side forms: quadrant order (a1 0, a2 1, b1 2,
//   b2 3, a3 4, ..., d4 15, a8 16, a7 17, ..., h1 32, ..., h8 48).
// Rank and file count from 0 here.
#pragma once

#include <array>
#include <cstdint>

#include "core/types.h"
#include "tablebase/totalbase_index.h"

namespace tarvesk {

namespace tripleDetail {

constexpr int pawnNumber(Square s) { return s >= 8 && s < 56 ? s - 8 : -1; }
constexpr int otherPawnNumber(Square s) { return s >= 8 && s < 56 ? (6 - rankOf(s)) * 8 + fileOf(s) : -1; }
constexpr int pairNumber(Square s) { return s >= 8 && s < 48 ? s - 8 : -1; }

constexpr int darkSquareNumber(Square s) {
    int number = 0;
    for (Square t = 0; t < 64; ++t) {
        if (!isDarkSquare(t)) continue;
        const int ts = fileOf(t) + rankOf(t), ss = fileOf(s) + rankOf(s);
        if (ts < ss || (ts == ss && fileOf(t) < fileOf(s))) ++number;
    }
    return number;
}

constexpr int bishopNumber(Square s) {
    return isDarkSquare(s) ? darkSquareNumber(s) : 32 + darkSquareNumber(mirrorFiles(s));
}

constexpr int quadrantNumber(Square s) {
    int number = 0, file = fileOf(s), rank = rankOf(s);
    if (file >= 4) number += 32, file = 7 - file;
    if (rank >= 4) number += 16, rank = 7 - rank;
    return number + (rank & 1) + 2 * (file & 1) + 4 * (rank >> 1) + 8 * (file >> 1);
}

// The five numberings by kind, with their inverses.
enum SquareKind { KIND_PAWN, KIND_OTHER_PAWN, KIND_PAIR, KIND_BISHOP, KIND_PIECE, SQUARE_KINDS };

struct SquareNumbers {
    int8_t number[SQUARE_KINDS][64];  // -1 where the kind cannot stand
    int8_t square[SQUARE_KINDS][64];  // the square of each number; -1 past the last
};

constexpr SquareNumbers buildSquareNumbers() {
    SquareNumbers t{};
    for (int k = 0; k < SQUARE_KINDS; ++k)
        for (int i = 0; i < 64; ++i) t.square[k][i] = -1;
    for (Square s = 0; s < 64; ++s) {
        const int numbers[SQUARE_KINDS] = {pawnNumber(s), otherPawnNumber(s), pairNumber(s), bishopNumber(s),
                                           quadrantNumber(s)};
        for (int k = 0; k < SQUARE_KINDS; ++k) {
            t.number[k][s] = int8_t(numbers[k]);
            if (numbers[k] >= 0) t.square[k][numbers[k]] = int8_t(s);
        }
    }
    return t;
}

constexpr SquareKind squareKindOf(uint8_t code) {
    switch (code) {
        case TB_PAWN: return KIND_PAWN;
        case TB_PAWN + TB_OTHER_SIDE: return KIND_OTHER_PAWN;
        case TB_PAIR: return KIND_PAIR;
        case TB_BISHOP:
        case TB_BISHOP + TB_OTHER_SIDE: return KIND_BISHOP;
        default: return KIND_PIECE;
    }
}

}  // namespace tripleDetail

inline constexpr tripleDetail::SquareNumbers tripleSquareNumbers = tripleDetail::buildSquareNumbers();

// The number of a unit with TotalBase code `code` on square s (already in the
// standard frame); -1 when the unit cannot stand there.
constexpr int tripleSquareNumber(uint8_t code, Square s) {
    return tripleSquareNumbers.number[tripleDetail::squareKindOf(code)][s & 63];
}

// The square of a unit's number; -1 for a number past the last.
constexpr int tripleSquareOf(uint8_t code, int number) {
    return tripleSquareNumbers.square[tripleDetail::squareKindOf(code)][number & 63];
}

// The position number inside a TripleBase with this layout (the slot sizes
// are those of a TotalBase of the same slot codes), or -1 when the position
// has none (a king pair without a king number, a unit on a square its kind
// cannot stand on, two identical units on one square).
int64_t tripleNumber(const TotalBaseLayout& layout, const SlotPlacement& placement);

// The inverse, in the standard frame (the side to move plays up the board
// as White, its king in whiteKing). False when the number is not below
// positionCount.
bool triplePlacementOf(const TotalBaseLayout& layout, uint64_t number, SlotPlacement& placement);

}  // namespace tarvesk
