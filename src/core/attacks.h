// Attack tables, rotated-occupancy slider lookups and hash keys.
//
// Every table is built once by initAttackTables at start-up and is read-only
// afterwards. Slider attacks take
// the occupancy of one line from the matching rotated copy in the Position
// and look the attack set up by square and 6-bit line pattern.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"

namespace tarvesk {

// Line kinds, in the order the lineAttacks and lineShift rows are stored.
enum LineKind : uint8_t {
    LINE_ANTI_DIAGONAL = 0,  // file + rank constant
    LINE_DIAGONAL = 1,       // file - rank constant
    LINE_RANK = 2,
    LINE_FILE = 3,
    LINE_NONE = 37,
};

// Bit positions of a square in the three rotated occupancy copies.
constexpr int lineStart(int line) { return line <= 7 ? line * (line + 1) / 2 : 64 - (15 - line) * (16 - line) / 2; }
constexpr int fileMajorIndex(Square s) { return 8 * fileOf(s) + 7 - rankOf(s); }
constexpr int antiDiagonalIndex(Square s) {
    int d = fileOf(s) + rankOf(s);
    return lineStart(d) + fileOf(s) - (d > 7 ? d - 7 : 0);
}
constexpr int diagonalIndex(Square s) {
    int f = fileOf(s), r = rankOf(s);
    return lineStart(7 - (f - r)) + f - (f > r ? f - r : 0);
}

struct AttackTables {
    Bitboard squareBit[64];
    Bitboard squareClear[64];
    Bitboard fileMajorBit[64], antiDiagonalBit[64], diagonalBit[64];
    Bitboard fileMajorClear[64], antiDiagonalClear[64], diagonalClear[64];
    int32_t lineShift[4][64];
    Bitboard lineAttacks[4][64][64];
    uint8_t lineType[64][64];
    Bitboard knightAttacks[64];
    Bitboard kingAttacks[64];
    Bitboard pawnAttacks[2][64];  // [colour][s]: squares a pawn of that colour on s attacks
    Bitboard rookEmptyAttacks[64], bishopEmptyAttacks[64];
    Bitboard rookEmptyClear[64], bishopEmptyClear[64];
    Bitboard interposeMask[64][64];   // [king][checker]
    Bitboard kingEscapeMask[64][64];  // [king][checker]
    Bitboard passedMask[2][64];       // [colour][s]: same and adjacent files ahead of s
    Bitboard fileAhead[2][64];        // [colour][s]: same file ahead of s
};

constexpr uint64_t PAWN_KEY_CONSTANT = 0x74D3C012A8BF965EULL;

struct HashKeys {
    uint64_t whiteToMoveKey;
    uint64_t castleKey[16];  // every entry is the XOR of its single-right entries
    uint64_t pieceSquareKey[16][64];
    uint64_t epKey[8];  // by file of the en-passant square
    uint64_t threadRandomSeed[THREAD_COUNT_MAX];  // first state of each thread's random generator
};

extern AttackTables attackTables;
extern HashKeys hashKeys;

// Builds every table above and ends with initKeys.
void initAttackTables();
// Fills the key tables and the per-thread random seeds from a fixed generator.
void initKeys();
// Advances a thread's random generator (its state in ThreadTables) and
// returns 32 random bits.
uint32_t threadRandom(uint64_t& state);

template <int Kind>
inline Bitboard lineOccupancy(const Position& p) {
    if constexpr (Kind == LINE_ANTI_DIAGONAL) return p.occupiedAntiDiagonals;
    else if constexpr (Kind == LINE_DIAGONAL) return p.occupiedDiagonals;
    else if constexpr (Kind == LINE_RANK) return p.occupied;
    else return p.occupiedFileMajor;
}

template <int Kind>
inline Bitboard lineAttack(Square s, const Position& p) {
    const int shift = attackTables.lineShift[Kind][s] & 63;
    return attackTables.lineAttacks[Kind][s][(lineOccupancy<Kind>(p) >> shift) & 63];
}

// Attack set along a line kind chosen at run time (for example from lineType).
inline Bitboard lineAttack(int kind, Square s, const Position& p) {
    switch (kind) {
        case LINE_ANTI_DIAGONAL: return lineAttack<LINE_ANTI_DIAGONAL>(s, p);
        case LINE_DIAGONAL: return lineAttack<LINE_DIAGONAL>(s, p);
        case LINE_RANK: return lineAttack<LINE_RANK>(s, p);
        default: return lineAttack<LINE_FILE>(s, p);
    }
}

// Attack sets include the first occupied square of each ray, of either colour.
inline Bitboard rookAttacks(Square s, const Position& p) {
    return lineAttack<LINE_RANK>(s, p) | lineAttack<LINE_FILE>(s, p);
}
inline Bitboard bishopAttacks(Square s, const Position& p) {
    return lineAttack<LINE_ANTI_DIAGONAL>(s, p) | lineAttack<LINE_DIAGONAL>(s, p);
}
inline Bitboard queenAttacks(Square s, const Position& p) { return rookAttacks(s, p) | bishopAttacks(s, p); }

// Flips a square in occupied and the three rotated copies.
inline void toggleOccupancy(Position& p, Square s) {
    p.occupied ^= attackTables.squareBit[s];
    p.occupiedFileMajor ^= attackTables.fileMajorBit[s];
    p.occupiedAntiDiagonals ^= attackTables.antiDiagonalBit[s];
    p.occupiedDiagonals ^= attackTables.diagonalBit[s];
}

template <Color Us>
inline Bitboard pawnAttacksFrom(Square s) { return attackTables.pawnAttacks[Us][s]; }

}  // namespace tarvesk
