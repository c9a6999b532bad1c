#include "core/move.h"

#include <cstring>
#include <initializer_list>

namespace tarvesk {

MoveTables moveTables;

namespace {

// Ordering rank of a piece kind as an attacker: pawn 0 .. queen 4, king 5.
constexpr int attackerRank(int kind) {
    switch (kind) {
        case WHITE_PAWN: return 0;
        case WHITE_KNIGHT: return 1;
        case WHITE_LIGHT_BISHOP:
        case WHITE_DARK_BISHOP: return 2;
        case WHITE_ROOK: return 3;
        case WHITE_QUEEN: return 4;
        default: return 5;  // king
    }
}

// Coarse worth used for the win/even/loss class: pawn < knight = bishop < rook < queen.
constexpr int worthClass(int kind) {
    switch (kind) {
        case WHITE_PAWN: return 0;
        case WHITE_ROOK: return 2;
        case WHITE_QUEEN: return 3;
        default: return 1;  // knight, bishops
    }
}

// Most valuable victim first, then least valuable attacker, in bits 24-31;
// bits 20-21 say whether the victim is worth more (2), the same (1) or less
// (0) than the mover, and 3 for every capture by the king.
constexpr uint32_t captureEntry(int mover, int victim) {
    const uint32_t order = uint32_t(0xB0 + 8 * attackerRank(victim) - attackerRank(mover));
    uint32_t grade;
    if (mover == WHITE_KING) grade = 3;
    else if (worthClass(victim) > worthClass(mover)) grade = 2;
    else if (worthClass(victim) == worthClass(mover)) grade = 1;
    else grade = 0;
    return order << 24 | grade << 20;
}

// A move to an empty square (used by evasions): 6 - attacker rank, and the
// check flag for everything but the king.
constexpr uint32_t emptyEntry(int mover) {
    if (mover == WHITE_KING) return 0x07000000;
    return uint32_t(6 - attackerRank(mover)) << 24 | CHECK_FLAG;
}

}  // namespace

char* moveToText(uint32_t move, char* buffer) {
    if (move == 0) {
        std::memcpy(buffer, "NULL", 5);
        return buffer;
    }
    char* out = buffer;
    for (const Square s : {moveFrom(move), moveTo(move)}) {
        *out++ = char('a' + fileOf(s));
        *out++ = char('1' + rankOf(s));
    }
    if (isPromotion(move)) *out++ = PROMOTION_LETTERS[moveKind(move)];
    *out = 0;
    return buffer;
}

void initCaptureScores() {
    for (auto& row : moveTables.captureScore)
        for (uint32_t& entry : row) entry = 0;
    for (int mover = WHITE_PAWN; mover <= WHITE_QUEEN; ++mover) {
        moveTables.captureScore[mover][EMPTY] = emptyEntry(mover);
        moveTables.captureScore[mover + 8][EMPTY] = emptyEntry(mover);
        for (int victim = WHITE_PAWN; victim <= WHITE_QUEEN; ++victim) {
            if (victim == WHITE_KING) continue;
            moveTables.captureScore[mover][victim + 8] = captureEntry(mover, victim);
            moveTables.captureScore[mover + 8][victim] = captureEntry(mover, victim);
        }
    }
}

}  // namespace tarvesk
