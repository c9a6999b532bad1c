// TotalBase numbering: the piece codes, the board symmetries, the king
// tables and the number of a position inside one TotalBase, and its inverse.
//
// A TotalBase holds one byte for every placement of its units (up to four
// pieces besides the kings, a blocked pawn pair counting as one unit) with
// its own side to move. The numbering first brings the board into a
// standard frame: without pawns one of eight symmetries puts the other
// king into the triangle a1-d1-d4; with pawns the board is mirrored left to
// right when the other king stands on files e..h, and turned upside down
// when Black is to move, so that the side to move always plays up the
// board. Then the king pair gives the high part of the number and the slots
// the rest, identical pieces counted once as a combination.
#pragma once

#include <array>
#include <cstdint>

#include "core/types.h"

namespace tarvesk {

// TotalBase piece codes: upper case for the side to move, lower case (+ 8)
// for the other side; TB_PAIR is a White pawn with a Black pawn directly in
// front of it, standing on the White pawn's square.
constexpr uint8_t TB_EMPTY = 0;
constexpr uint8_t TB_PAWN = 1;
constexpr uint8_t TB_KNIGHT = 2;
constexpr uint8_t TB_BISHOP = 4;
constexpr uint8_t TB_ROOK = 6;
constexpr uint8_t TB_QUEEN = 7;
constexpr uint8_t TB_PAIR = 8;
constexpr uint8_t TB_OTHER_SIDE = 8;  // added to a code for the side not to move

constexpr int TOTALBASE_SLOTS = 4;
constexpr int PLAIN_KING_PAIRS = 462;
constexpr int PAWN_KING_PAIRS = 1806;

// The TotalBase code of a board piece (bishops of both square colours share
// one); kings and empty squares give TB_EMPTY.
constexpr uint8_t totalBaseCode(uint8_t boardCode) {
    constexpr uint8_t CODES[16] = {0, 1, 2, 0, 4, 4, 6, 7, 0, 9, 10, 0, 12, 12, 14, 15};
    return CODES[boardCode & 15];
}

constexpr bool isPawnCode(uint8_t code) { return code == TB_PAWN || code == TB_PAWN + TB_OTHER_SIDE || code == TB_PAIR; }

// Placements of one unit: 48 for a pawn (ranks 2..7), 40 for a blocked pair
// (the White pawn on ranks 2..6), 64 for a piece, 1 for an empty slot.
constexpr int32_t placementsOf(uint8_t code) {
    if (code == TB_EMPTY) return 1;
    if (code == TB_PAIR) return 40;
    if (isPawnCode(code)) return 48;
    return 64;
}

// What the numbering needs to know about one TotalBase.
struct TotalBaseLayout {
    int32_t slotSize[TOTALBASE_SLOTS];  // placements per slot after the identical-piece rule
    uint8_t slotCode[TOTALBASE_SLOTS];  // in the order of the file name
    uint8_t slotRun[TOTALBASE_SLOTS];   // identical pieces from this slot on (0 inside such a run)
    bool hasPawns;
    uint64_t product;        // slotSize[0] * slotSize[1] * slotSize[2] * slotSize[3]
    uint64_t positionCount;  // product * 1806 with pawns, product * 462 without
};

// The layout of the slot codes in name order. Identical pieces stand next to
// each other and share one combination: two in slots s, s + 1 give C(n, 2)
// and 1; three give C(n, 3), 1, 1; four C(n, 4), 1, 1, 1.
TotalBaseLayout layoutOf(const uint8_t slotCode[TOTALBASE_SLOTS]);

constexpr Square mirrorFiles(Square s) { return rankOf(s) * 8 + 7 - fileOf(s); }
constexpr Square mirrorRanks(Square s) { return (7 - rankOf(s)) * 8 + fileOf(s); }
constexpr Square transpose(Square s) { return fileOf(s) * 8 + rankOf(s); }

// Board transform t (0..7): mirrorFiles if bit 2, then mirrorRanks if bit 1,
// then transpose if bit 0.
constexpr Square transformSquare(int t, Square s) {
    if (t & 4) s = mirrorFiles(s);
    if (t & 2) s = mirrorRanks(s);
    if (t & 1) s = transpose(s);
    return s;
}

// [t][s]: transformSquare(t, s).
inline constexpr auto squareTransforms = [] {
    std::array<std::array<uint8_t, 64>, 8> table{};
    for (int t = 0; t < 8; ++t)
        for (Square s = 0; s < 64; ++s) table[t][s] = uint8_t(transformSquare(t, s));
    return table;
}();

namespace indexDetail {

constexpr bool kingsTouch(Square a, Square b) {
    const int files = fileOf(a) - fileOf(b), ranks = rankOf(a) - rankOf(b);
    return files >= -1 && files <= 1 && ranks >= -1 && ranks <= 1;
}

constexpr bool inTriangle(Square s) { return fileOf(s) <= 3 && rankOf(s) <= fileOf(s); }
constexpr bool onLongDiagonal(Square s) { return fileOf(s) == rankOf(s); }

constexpr bool plainPairValid(Square other, Square own) {
    if (!inTriangle(other) || kingsTouch(other, own)) return false;
    return !onLongDiagonal(other) || fileOf(own) >= rankOf(own);
}

constexpr bool pawnPairValid(Square other, Square own) { return fileOf(other) <= 3 && !kingsTouch(other, own); }

using KingTable = std::array<std::array<int16_t, 64>, 64>;

template <bool (*Valid)(Square, Square)>
constexpr KingTable numberKingPairs() {
    KingTable table{};
    int16_t next = 0;
    for (Square other = 0; other < 64; ++other)
        for (Square own = 0; own < 64; ++own) table[other][own] = Valid(other, own) ? next++ : int16_t(-1);
    return table;
}

// The other king (bits 0-5) and own king (bits 6-11) of every king number.
template <int Count>
constexpr std::array<uint16_t, Count> kingPairsOf(const KingTable& table) {
    std::array<uint16_t, Count> pairs{};
    for (Square other = 0; other < 64; ++other)
        for (Square own = 0; own < 64; ++own)
            if (table[other][own] >= 0) pairs[table[other][own]] = uint16_t(other | own << 6);
    return pairs;
}

constexpr uint8_t transformOf(Square own, Square other) {
    int t = 0;
    if (fileOf(other) >= 4) t |= 4;
    other = transformSquare(t, other);
    own = transformSquare(t, own);
    if (rankOf(other) >= 4) t |= 2;
    other = transformSquare(t & 2, other);
    own = transformSquare(t & 2, own);
    if (fileOf(other) < rankOf(other) || (onLongDiagonal(other) && fileOf(own) < rankOf(own))) t |= 1;
    return uint8_t(t);
}

}  // namespace indexDetail

// [other][own]: the king number of a position without pawns (462 values) or
// with pawns (1806 values) in the standard frame; -1 when the pair has none.
inline constexpr indexDetail::KingTable kingIndexPlain =
    indexDetail::numberKingPairs<indexDetail::plainPairValid>();
inline constexpr indexDetail::KingTable kingIndexPawns =
    indexDetail::numberKingPairs<indexDetail::pawnPairValid>();
// The king pairs back from their numbers: other king in bits 0-5, own in 6-11.
inline constexpr auto plainKingPairs = indexDetail::kingPairsOf<PLAIN_KING_PAIRS>(kingIndexPlain);
inline constexpr auto pawnKingPairs = indexDetail::kingPairsOf<PAWN_KING_PAIRS>(kingIndexPawns);

// [own][other]: the transform that brings the other king into a1-d1-d4
// (and, with it on the long diagonal, the own king on or below it).
inline constexpr auto transformFor = [] {
    std::array<std::array<uint8_t, 64>, 64> table{};
    for (Square own = 0; own < 64; ++own)
        for (Square other = 0; other < 64; ++other) table[own][other] = indexDetail::transformOf(own, other);
    return table;
}();

// binomial[n][k] = C(n, k) for n <= 64, k <= 4: the pair, triple and
// quadruple numbers of identical pieces on x < y < z < w are C(y, 2) + x,
// C(z, 3) + C(y, 2) + x and C(w, 4) + C(z, 3) + C(y, 2) + x.
inline constexpr auto binomial = [] {
    std::array<std::array<uint32_t, 5>, 65> table{};
    for (int n = 0; n <= 64; ++n) {
        table[n][0] = 1;
        for (int k = 1; k <= 4; ++k) table[n][k] = n == 0 ? 0 : table[n - 1][k - 1] + table[n - 1][k];
    }
    return table;
}();

// The squares of one position as the numbering sees them: the kings, the
// units in slot order and the side to move. Squares of empty slots are
// not read.
struct SlotPlacement {
    Color sideToMove;
    Square whiteKing;
    Square blackKing;
    uint8_t slotSquare[TOTALBASE_SLOTS];
};

// The value a unit's square (already in the standard frame) gives in its
// slot: square - 8 for a pawn or a pair, the square for a piece; -1 when
// the unit cannot stand there.
constexpr int slotValue(uint8_t code, int s) {
    if (code == TB_PAIR) return s >= 8 && s < 48 ? s - 8 : -1;
    if (isPawnCode(code)) return s >= 8 && s < 56 ? s - 8 : -1;
    return s;
}

// The first step of numbering a placement: the symmetry that brings it into
// the standard frame, the number of its king pair there (returned; -1 when
// the kings have none), and in values the number of every slot's unit,
// which squareValue(code, square) gives for the unit's square in that frame
// (0 for an empty slot). A value below 0 ends the step with -1.
// The symmetry that brings a placement into the standard frame: without
// pawns the one that puts the other king into a1-d1-d4; with pawns the
// mirror for the other king on files e..h and the turn for Black.
inline int standardTransform(const TotalBaseLayout& layout, const SlotPlacement& placement) {
    const bool blackToMove = placement.sideToMove == BLACK;
    const Square own = blackToMove ? placement.blackKing : placement.whiteKing;
    const Square other = blackToMove ? placement.whiteKing : placement.blackKing;
    return layout.hasPawns ? (fileOf(other) >= 4 ? 4 : 0) | (blackToMove ? 2 : 0) : transformFor[own][other];
}

template <typename SquareValue>
int standardSlotValues(const TotalBaseLayout& layout, const SlotPlacement& placement, SquareValue squareValue,
                       int values[TOTALBASE_SLOTS]) {
    const bool blackToMove = placement.sideToMove == BLACK;
    const Square own = blackToMove ? placement.blackKing : placement.whiteKing;
    const Square other = blackToMove ? placement.whiteKing : placement.blackKing;
    const auto& map = squareTransforms[standardTransform(layout, placement)];
    const int kingNumber = layout.hasPawns ? kingIndexPawns[map[other]][map[own]] : kingIndexPlain[map[other]][map[own]];
    if (kingNumber < 0) return -1;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        const uint8_t code = layout.slotCode[s];
        if (code == TB_EMPTY) {
            values[s] = 0;
            continue;
        }
        int square = map[placement.slotSquare[s] & 63];
        // Seen from Black the pair stands on the Black pawn's square, one rank lower.
        if (code == TB_PAIR && blackToMove) square -= 8;
        values[s] = squareValue(code, square);
        if (values[s] < 0) return -1;
    }
    return kingNumber;
}

// The position number inside a TotalBase with this layout, or -1 when the
// position has none (kings touching or on one square, a pawn or pair on a
// rank it cannot stand on).
int64_t positionNumber(const TotalBaseLayout& layout, const SlotPlacement& placement);

// The inverse: the position of a number in the standard frame, that is the
// side to move playing up the board as White, its king in whiteKing. Units
// of identical pieces come out in increasing square order. False when the
// number is not below positionCount.
bool placementOf(const TotalBaseLayout& layout, uint64_t number, SlotPlacement& placement);

}  // namespace tarvesk
