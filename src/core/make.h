// Make and unmake: change a Position by one move and back.
//
// The board, the bitboards, the king squares, the side to move, height and
// the key-history count are updated in place and undone step by step. What
// is hashed or summed (keys, material, psqScore, castling, reversible,
// epSquare, captured, move) lives in the PlyState: make writes the next record
// of the ply stack and unmake gets the old one back by stepping `current`
// back. Moves are trusted: make takes a pseudo-legal move of the side to move
// and does not look at legality; callers test the mover's king afterwards.
// Callers keep height below PLY_STACK_SIZE and keyHistoryCount below
// KEY_HISTORY_SIZE.
#pragma once

#include <cstdint>

#include "core/attacks.h"
#include "core/position.h"

namespace tarvesk {

// Castling rights kept when a move starts or ends on the square.
constexpr uint8_t castleMaskFor(Square s) {
    switch (s) {
        case A1: return 13;
        case E1: return 12;
        case H1: return 14;
        case A8: return 7;
        case E8: return 3;
        case H8: return 11;
        default: return 15;
    }
}

// Make a move of Us (the side to move) and count it in nodes. The search
// makes its moves through its own wrapper (search/search_make.h), which also
// runs the clock and input poll.
template <Color Us>
inline void makeMove(Position& position, uint32_t move);

// Undo the last move, which must be `move`, made by Us.
template <Color Us>
inline void unmakeMove(Position& position, uint32_t move);

// Move the castling rook for a king that went to kingDestination (g or c file)
// and back again.
template <Color Us>
inline void castleRook(Position& position, Square kingDestination);
template <Color Us>
inline void uncastleRook(Position& position, Square kingDestination);

// Entries for use outside the search: dispatch on sideToMove and count no node.
void makeMove(Position& position, uint32_t move);
// Undo the last move: when White is to move the last move was Black's.
void unmakeMove(Position& position, uint32_t move);

// The key of the position after a null move: the side to move changes and
// an en-passant square goes.
inline uint64_t keyAfterNullMove(const PlyState& st) {
    return st.key ^ hashKeys.whiteToMoveKey ^ (st.epSquare ? hashKeys.epKey[st.epSquare & 7] : 0);
}

// Pass the turn (both colours). The attack sets stay valid in the new record.
void makeNullMove(Position& position);
void unmakeNullMove(Position& position);

}  // namespace tarvesk

#include "core/make_inline.h"
