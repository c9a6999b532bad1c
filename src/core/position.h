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

#include "core/thread_tables.h"
#include "core/types.h"
#include "platform/memory.h"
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
struct Position;

// What the parallel search links a record with while it helps at or offers
// a split point. `lock` guards the position's stop flag, workerCount and
// children; busy, children and the changes of workerCount happen under the
// parallel search's split lock as well. The thread waiting at its own split
// point reads workerCount without a lock.
struct SplitLinks {
    uint8_t busy;  // the record is in use by a split
    Lock lock;
    Relaxed<int32_t> workerCount;    // threads still working at this record's split point
    Position* parent;                // the record that split and handed this one out
    Position* children[THREAD_COUNT_MAX];  // per thread, the record handed to it at this split point
    SplitPoint* splitPoint;          // the split point this record helps at
};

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
    // Written by the thread searching on the record, read by the reports of
    // another thread and set from other threads (stop).
    Relaxed<uint64_t> nodes;   // moves made on this record
    Relaxed<uint64_t> tbHits;  // tablebase hits counted on this record
    uint8_t threadIndex;
    uint8_t slotIndex;
    Relaxed<uint8_t> stop;   // the search running on this record must unwind
    ThreadTables* tables;    // the owning thread's own tables
    SplitLinks split;

    template <Color Us>
    uint8_t kingSquare() const { return Us == WHITE ? whiteKingSquare : blackKingSquare; }
    template <Color Us>
    const uint8_t* lineSource() const { return Us == WHITE ? lineSourceWhite : lineSourceBlack; }
    template <Color Us>
    uint8_t* lineSource() { return Us == WHITE ? lineSourceWhite : lineSourceBlack; }
};

// Zeroes the record, gives it its own ply stack (current points at element 0),
// its numbers and the tables of the thread that owns it.
void createPositionRecord(Position& position, ThreadTables& tables, int threadIndex, int slotIndex);

// The root convention every set-up follows: the first 256 ply records
// zeroed, the root's state in record 1 above a zero record 0 (so that every
// routine can read the record before the current one), height 0 and an
// empty key history.
void clearPlyStack(Position& position);

// Puts the start position on the board (after clearPlyStack: White to move,
// every castling right) and rebuilds it.
void placeStartPosition(Position& position);

// Recomputes every derived field from board, sideToMove and the current
// record's castling, epSquare and reversible: bitboards, rotated occupancy,
// king squares, keys, material word and piece-square sum. It does not check
// the position or evaluate it; the position command does both afterwards.
void rebuildFromBoard(Position& position);

// Gives another thread's record the source position: the board part, the
// previous and current ply records, and the key history.
void copyPositionForWorker(Position& destination, const Position& source);

}  // namespace tarvesk
