// The move word passed around the whole engine, and the capture-order table
// whose entries become the ordering scores of captures and evasions.
//
// Bits 0-5 destination, 6-11 origin, 12-14 kind, bit 15 CHECK_FLAG, bits
// 16-31 an ordering score. The low 15 bits identify a move; 0 is "no move"
// and ends every generated list.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace tarvesk {

constexpr uint32_t CHECK_FLAG = 0x8000;
constexpr uint32_t MOVE_ID_MASK = 0x7FFF;

// Move kinds (bits 12-14). Kind 2 never occurs; 4 and above are promotions
// and their letter is PROMOTION_LETTERS[kind].
constexpr int KIND_ORDINARY = 0;
constexpr int KIND_CASTLING = 1;
constexpr int KIND_EN_PASSANT = 3;
constexpr int KIND_PROMOTE_KNIGHT = 4;
constexpr int KIND_PROMOTE_BISHOP = 5;
constexpr int KIND_PROMOTE_ROOK = 6;
constexpr int KIND_PROMOTE_QUEEN = 7;
constexpr const char* PROMOTION_LETTERS = "0123nbrq";

// Room for the longest generated list plus its terminating 0.
constexpr int MAX_MOVES = 256;

constexpr Square moveTo(uint32_t move) { return Square(move & 63); }
constexpr Square moveFrom(uint32_t move) { return Square((move >> 6) & 63); }
constexpr int moveKind(uint32_t move) { return int((move >> 12) & 7); }
constexpr bool isPromotion(uint32_t move) { return moveKind(move) >= KIND_PROMOTE_KNIGHT; }
constexpr uint32_t moveScore(uint32_t move) { return move >> 16; }
constexpr uint32_t moveId(uint32_t move) { return move & MOVE_ID_MASK; }
// Origin * 64 + destination: the index of the move in the gain table.
constexpr int movePath(uint32_t move) { return int(move & 0xFFF); }
constexpr bool hasCheckFlag(uint32_t move) { return (move & CHECK_FLAG) != 0; }

// A move word without score or flag.
constexpr uint32_t moveWord(Square from, Square to, int kind = KIND_ORDINARY) {
    return uint32_t(to) | uint32_t(from) << 6 | uint32_t(kind) << 12;
}

// Room for the text of a move, "e7e8q" or "NULL", and its terminating zero.
constexpr int MOVE_TEXT_SIZE = 6;

// The move in coordinate notation: origin and destination squares and, for
// a promotion, the piece letter; castling as the king's move, en passant as
// the pawn's. Move 0 is "NULL". Writes into buffer and returns it.
char* moveToText(uint32_t move, char* buffer);

struct MoveTables {
    // [mover code][captured code]: the word bits a capture (or, in column 0,
    // an evasion to an empty square) carries above its from/to bits.
    uint32_t captureScore[16][16];
};

extern MoveTables moveTables;

// Fills captureScore; runs at start-up before the attack tables.
void initCaptureScores();

}  // namespace tarvesk
