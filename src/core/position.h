// The position record and its ply stack.
//
// A Position is a mailbox board with bitboards kept in step, three rotated
// occupancy copies for slider attacks, a stack of PlyState records (one per
// ply made) and a history of keys for repetition tests. Make and unmake
// (core/make.h) change it by one move; the rebuild below recomputes every
// derived field from the board.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/types.h"
#include "platform/threads.h"

namespace tarvesk {

constexpr int PLY_STACK_SIZE = 2048;
constexpr int KEY_HISTORY_SIZE = 256;
constexpr int THREAD_COUNT_MAX = 16;
constexpr int SLOTS_PER_THREAD = 8;

// Everything make writes for a ply and unmake restores by stepping back one
// record. Make copies the fields from key through captured (32 bytes); the
// null move copies key through blackLineBlockers (64 bytes).
struct alignas(8) PlyState {
    uint64_t key;          // Zobrist key of the position
    uint64_t pawnKey;      // pawns, both king squares and castling rights
    uint32_t material;     // bits 8..30 material index, low 8 bits phase, bit 31 outside the table
    int32_t psqScore;      // packed sum of piece-square values
    uint8_t castling;
    uint8_t reversible;    // plies since the last capture, pawn move or castling
    uint8_t epSquare;      // 0 = none; set only when a pawn can capture there
    uint8_t captured;      // piece code taken by the move that led here
    alignas(8) Bitboard whiteAttacks;  // aligned so that both builds copy the same 32 bytes
    Bitboard blackAttacks;
    Bitboard whiteLineBlockers;  // pieces between a White slider and the Black king
    Bitboard blackLineBlockers;  // pieces between a Black slider and the White king
    int32_t staticValue;
    int32_t positionalValue;
    uint16_t killer1;
    uint16_t killer2;
    uint16_t move;  // the move that led here; 0 for a null move
    uint8_t valueFinal;
    uint8_t valueSpecial;
    uint8_t savedPieceFlags;
    uint8_t pieceFlags;
    Bitboard checkersOfWhiteKing;
    Bitboard checkersOfBlackKing;

    template <Color Us>
    Bitboard& attacksBy() { return Us == WHITE ? whiteAttacks : blackAttacks; }
    template <Color Us>
    const Bitboard& attacksBy() const { return Us == WHITE ? whiteAttacks : blackAttacks; }
    // Pieces between a slider of Us and the enemy king.
    template <Color Us>
    Bitboard& lineBlockersOf() { return Us == WHITE ? whiteLineBlockers : blackLineBlockers; }
    template <Color Us>
    const Bitboard& lineBlockersOf() const { return Us == WHITE ? whiteLineBlockers : blackLineBlockers; }
    // Enemy pieces giving check to the king of Us.
    template <Color Us>
    Bitboard& checkersOf() { return Us == WHITE ? checkersOfWhiteKing : checkersOfBlackKing; }
    template <Color Us>
    const Bitboard& checkersOf() const { return Us == WHITE ? checkersOfWhiteKing : checkersOfBlackKing; }
};

constexpr size_t PLY_COPY_BYTES = offsetof(PlyState, whiteAttacks);
constexpr size_t NULL_MOVE_COPY_BYTES = offsetof(PlyState, staticValue);
static_assert(PLY_COPY_BYTES == 32 && NULL_MOVE_COPY_BYTES == 64);

struct SplitPoint;

struct Position {
    uint8_t board[64];
    Bitboard pieceBB[16];
    Bitboard occupied;
    Bitboard occupiedFileMajor;      // square (f, r) at bit 8f + 7 - r
    Bitboard occupiedAntiDiagonals;  // lines of constant file + rank packed
    Bitboard occupiedDiagonals;      // lines of constant file - rank packed
    uint8_t lineSourceWhite[64];     // for a line blocker: the White slider behind it
    uint8_t lineSourceBlack[64];
    uint8_t sideToMove;
    uint8_t whiteKingSquare;
    uint8_t blackKingSquare;
    uint8_t height;  // plies made since the search root
    PlyState* current;
    PlyState* plyStates;  // PLY_STACK_SIZE records, owned, never freed
    uint64_t keyHistory[KEY_HISTORY_SIZE];
    int64_t keyHistoryCount;
    uint64_t nodes;
    uint64_t tbHits;
    uint8_t threadIndex;
    uint8_t slotIndex;
    uint8_t stop;
    uint8_t busy;
    Lock lock;
    int32_t workerCount;
    Position* parent;
    Position* children[THREAD_COUNT_MAX];
    SplitPoint* splitPoint;

    template <Color Us>
    uint8_t kingSquare() const { return Us == WHITE ? whiteKingSquare : blackKingSquare; }
    template <Color Us>
    const uint8_t* lineSource() const { return Us == WHITE ? lineSourceWhite : lineSourceBlack; }
    template <Color Us>
    uint8_t* lineSource() { return Us == WHITE ? lineSourceWhite : lineSourceBlack; }
};

// Zeroes the record and gives it its own ply stack; current points at element 0.
void createPositionRecord(Position& position, int threadIndex, int slotIndex);

// Sets the start position; with clearTables also clears the search tables.
void resetToStartPosition(Position& position, bool clearTables);

// Recomputes every derived field from board, sideToMove and the current
// record's castling, epSquare and reversible, then checks the position.
void rebuildFromBoard(Position& position);

// Gives another thread's record the source position: the board part, the
// previous and current ply records, and the key history.
void copyPositionForWorker(Position& destination, const Position& source);

}  // namespace tarvesk
