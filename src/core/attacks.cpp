/*
 * Builds the lookup tables behind slider, knight, king and pawn attacks, the check and pawn masks,
 * and the hash keys. Slider sets are worked out square by square for each 6-bit occupancy pattern,
 * so that a later lookup needs just a shift and a mask. The builders depend on each other: line
 * relations read the finished slider sets, and check masks read the line types and king attacks.
 * The key tables need none of this and come from a fixed generator, so they are the same in every
 * run.
 */
#include "core/attacks.h"

#include <cstdlib>

namespace tarvesk {

AttackTables attackTables;
HashKeys hashKeys;

namespace {

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Which line of the given kind passes through s, as a number that is equal
// for all squares of that line.
int lineNumber(int kind, Square s) {
    switch (kind) {
        case LINE_ANTI_DIAGONAL: return fileOf(s) + rankOf(s);
        case LINE_DIAGONAL: return fileOf(s) - rankOf(s);
        case LINE_RANK: return rankOf(s);
        default: return fileOf(s);
    }
}

// Bit position of s in the occupancy copy that lineOccupancy reads for this kind. Each line fills
// consecutive bits there, which is what lets one shift bring it down to the low bits.
int packedIndex(int kind, Square s) {
    switch (kind) {
        case LINE_ANTI_DIAGONAL: return antiDiagonalIndex(s);
        case LINE_DIAGONAL: return diagonalIndex(s);
        case LINE_RANK: return s;
        default: return fileMajorIndex(s);
    }
}

// The squares of the line of `kind` through s, in packing order; returns its length.
int lineSquares(int kind, Square s, Square out[8]) {
    int n = 0;
    Square byIndex[64];
    bool present[64] = {};
    for (Square t = 0; t < 64; ++t)
        if (lineNumber(kind, t) == lineNumber(kind, s)) {
            byIndex[packedIndex(kind, t)] = t;
            present[packedIndex(kind, t)] = true;
        }
    // Walking the indices upwards puts the square with the lowest bit first, and initLineTables
    // takes the line's shift from it.
    for (int index = 0; index < 64; ++index)
        if (present[index]) out[n++] = byIndex[index];
    return n;
}

Bitboard stepAttacks(Square s, const int (*steps)[2], int count) {
    Bitboard b = 0;
    for (int i = 0; i < count; ++i) {
        int f = fileOf(s) + steps[i][0], r = rankOf(s) + steps[i][1];
        // Testing file and rank separately keeps a step off the h-file from wrapping round to the
        // a-file.
        if (onBoard(f, r)) b |= bitOf(makeSquare(f, r));
    }
    return b;
}

void initSquareBits() {
    auto& t = attackTables;
    for (Square s = 0; s < 64; ++s) {
        t.squareBit[s] = bitOf(s);
        t.fileMajorBit[s] = bitOf(fileMajorIndex(s));
        t.antiDiagonalBit[s] = bitOf(antiDiagonalIndex(s));
        t.diagonalBit[s] = bitOf(diagonalIndex(s));
        t.squareClear[s] = ~t.squareBit[s];
        t.fileMajorClear[s] = ~t.fileMajorBit[s];
        t.antiDiagonalClear[s] = ~t.antiDiagonalBit[s];
        t.diagonalClear[s] = ~t.diagonalBit[s];
    }
}

void initLineTables() {
    auto& t = attackTables;
    for (int kind = 0; kind < 4; ++kind)
        for (Square s = 0; s < 64; ++s) {
            Square line[8];
            const int n = lineSquares(kind, s, line);
            // The + 1 skips the line's first square: a ray ends at the edge whether or not a piece
            // stands there, so six inner bits are enough for eight squares. For a one-square line
            // at index 63 this gives 64, which lineAttack masks to 0; that is harmless because its
            // attack set is empty for every pattern.
            t.lineShift[kind][s] = packedIndex(kind, line[0]) + 1;
            int at = 0;
            while (line[at] != s) ++at;
            for (int pattern = 0; pattern < 64; ++pattern) {
                // Pattern bit j - 1 stands for line square j. On lines shorter than eight squares
                // the upper bits belong to neighbouring lines or to the far edge, so they are
                // ignored: with n = 3 only bit 0 counts.
                auto blocks = [&](int j) { return j >= 1 && j <= n - 2 && ((pattern >> (j - 1)) & 1); };
                Bitboard reach = 0;
                for (int j = at + 1; j < n; ++j) {
                    // Added before the blocking test, so the first occupied square belongs to the
                    // set. With pattern 4, a slider at position 0 reaches 1, 2 and 3.
                    reach |= bitOf(line[j]);
                    if (blocks(j)) break;
                }
                for (int j = at - 1; j >= 0; --j) {
                    reach |= bitOf(line[j]);
                    if (blocks(j)) break;
                }
                t.lineAttacks[kind][s][pattern] = reach;
            }
        }
}

void initStepTables() {
    static constexpr int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static constexpr int kingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static constexpr int whitePawnSteps[2][2] = {{-1, 1}, {1, 1}};
    static constexpr int blackPawnSteps[2][2] = {{-1, -1}, {1, -1}};
    auto& t = attackTables;
    for (Square s = 0; s < 64; ++s) {
        t.knightAttacks[s] = stepAttacks(s, knightSteps, 8);
        t.kingAttacks[s] = stepAttacks(s, kingSteps, 8);
        t.pawnAttacks[WHITE][s] = stepAttacks(s, whitePawnSteps, 2);
        t.pawnAttacks[BLACK][s] = stepAttacks(s, blackPawnSteps, 2);
    }
}

void initLineRelations() {
    auto& t = attackTables;
    for (Square a = 0; a < 64; ++a) {
        // Pattern 0 means no inner square is occupied, which gives the full reach on an empty
        // board.
        t.rookEmptyAttacks[a] = t.lineAttacks[LINE_RANK][a][0] | t.lineAttacks[LINE_FILE][a][0];
        t.bishopEmptyAttacks[a] = t.lineAttacks[LINE_ANTI_DIAGONAL][a][0] | t.lineAttacks[LINE_DIAGONAL][a][0];
        t.rookEmptyClear[a] = ~t.rookEmptyAttacks[a];
        t.bishopEmptyClear[a] = ~t.bishopEmptyAttacks[a];
        for (Square b = 0; b < 64; ++b) {
            t.lineType[a][b] = LINE_NONE;
            if (a == b) continue;
            // Two different squares share at most one line, so no match can overwrite another.
            for (int kind = 0; kind < 4; ++kind)
                if (lineNumber(kind, a) == lineNumber(kind, b)) t.lineType[a][b] = uint8_t(kind);
        }
    }
}

// Squares strictly between a and b on their common line (empty when none).
Bitboard between(Square a, Square b) {
    const int kind = attackTables.lineType[a][b];
    if (kind == LINE_NONE) return 0;
    // Squares in line[] are in packing order, so comparing packed indices tells which way to walk
    // from a to b.
    const int step = (packedIndex(kind, b) > packedIndex(kind, a)) ? 1 : -1;
    Square line[8];
    lineSquares(kind, a, line);
    int i = 0, j = 0;
    while (line[i] != a) ++i;
    while (line[j] != b) ++j;
    Bitboard b2 = 0;
    for (int k = i + step; k != j; k += step) b2 |= bitOf(line[k]);
    return b2;
}

Bitboard wholeLine(int kind, Square s) {
    Square line[8];
    const int n = lineSquares(kind, s, line);
    Bitboard b = 0;
    for (int i = 0; i < n; ++i) b |= bitOf(line[i]);
    return b;
}

void initCheckMasks() {
    auto& t = attackTables;
    for (Square k = 0; k < 64; ++k)
        for (Square q = 0; q < 64; ++q) {
            const int kind = t.lineType[k][q];
            if (k == q) {
                t.interposeMask[k][q] = bitOf(k);
                t.kingEscapeMask[k][q] = 0;
            } else if (kind == LINE_NONE) {
                // With no common line nothing can be put in between, so capturing on q is the only
                // answer apart from a king move.
                t.interposeMask[k][q] = bitOf(q);
                t.kingEscapeMask[k][q] = t.kingAttacks[k];
            } else {
                t.interposeMask[k][q] = between(k, q) | bitOf(q);
                // Drops the whole shared line, including the square behind the king, which a
                // slider would reach once the king steps away. Only q stays, as a capture if
                // adjacent. For a king on e4 and a checker on e8, both e5 and e3 go. Whether other
                // pieces guard the remaining squares is not considered here.
                t.kingEscapeMask[k][q] = t.kingAttacks[k] & ~(wholeLine(kind, k) & ~bitOf(q));
            }
        }
}

void initPawnMasks() {
    auto& t = attackTables;
    for (Square s = 0; s < 64; ++s) {
        Bitboard files = fileMask(fileOf(s));
        if (fileOf(s) > 0) files |= fileMask(fileOf(s) - 1);
        if (fileOf(s) < 7) files |= fileMask(fileOf(s) + 1);
        Bitboard above = 0, below = 0;
        for (int r = rankOf(s) + 1; r < 8; ++r) above |= rankMask(r);
        for (int r = rankOf(s) - 1; r >= 0; --r) below |= rankMask(r);
        t.passedMask[WHITE][s] = files & above;
        t.passedMask[BLACK][s] = files & below;
        t.fileAhead[WHITE][s] = fileMask(fileOf(s)) & above;
        t.fileAhead[BLACK][s] = fileMask(fileOf(s)) & below;
    }
}

// The fixed key generator: a 64-bit linear congruential state whose steps
// each contribute 16 bits, four steps to a key, high bits first.
struct KeyGenerator {
    uint64_t x = 1;
    uint64_t next16() {
        // Arithmetic wraps modulo 2^64. The low bits of such a generator repeat after short
        // periods, so the output is taken from bits 32 to 47.
        x = x * 0x79A51220A173D66DULL + 1234567891ULL;
        return (x >> 32) & 0xFFFF;
    }
    uint64_t nextKey() {
        uint64_t key = 0;
        for (int i = 0; i < 4; ++i) key = (key << 16) | next16();
        return key;
    }
};

}  // namespace

void initKeys() {
    // Every key depends on its place in the sequence of draws, so adding, removing or reordering
    // one changes all the keys drawn after it.
    KeyGenerator gen;
    auto& k = hashKeys;
    k.whiteToMoveKey = gen.nextKey();
    for (int bit = 1; bit < 16; bit <<= 1) k.castleKey[bit] = gen.nextKey();
    k.castleKey[0] = 0;
    for (int rights = 1; rights < 16; ++rights) {
        // Combining by XOR means the change between two sets of rights is itself an entry:
        // castleKey[5] is castleKey[1] ^ castleKey[4], so losing right 4 is one XOR with
        // castleKey[4].
        uint64_t key = 0;
        for (int bit = 1; bit < 16; bit <<= 1)
            if (rights & bit) key ^= k.castleKey[bit];
        k.castleKey[rights] = key;
    }
    for (int code = 0; code < 16; ++code)
        for (Square s = 0; s < 64; ++s) k.pieceSquareKey[code][s] = gen.nextKey();
    for (int file = 0; file < 8; ++file) k.epKey[file] = gen.nextKey();
    uint64_t y = gen.nextKey();
    for (int i = 0; i < THREAD_COUNT_MAX; ++i) {
        y = y * 0xB18EC564FF729005ULL - 0x7911DA8FE4A1DBB1ULL;
        k.threadRandomSeed[i] = y;
    }
}

uint32_t threadRandom(uint64_t& state) {
    // The caller's state is the only thing changed, so threads with separate states need no
    // locking. The result is bits 18 to 49 of the new state.
    state = state * 0x07913CC52088A6CFULL - 0x660D1944FCEC35F3ULL;
    return uint32_t(state >> 18);
}

void initAttackTables() {
    initSquareBits();
    initLineTables();
    initStepTables();
    initLineRelations();
    initCheckMasks();
    initPawnMasks();
    initKeys();
}

}  // namespace tarvesk
