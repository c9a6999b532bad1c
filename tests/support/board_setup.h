// Test helper: sets up a Position from a list of pieces, without FEN text.
#pragma once

#include <cstring>
#include <initializer_list>
#include <span>

#include "core/position.h"
#include "support/test_data.h"

namespace tarvesk::testing {

struct PlacedPiece {
    Square square;
    uint8_t code;  // bishops: use either code, the square's colour picks the right one
};

// A heap-allocated record with its own ply stack, reused by the calling test.
inline Position& scratchPosition() {
    static Position& p = newRecord(0, 0);
    return p;
}

// Places the pieces on an empty board and rebuilds every derived field.
inline Position& setBoard(std::span<const PlacedPiece> pieces, Color sideToMove = WHITE, uint8_t castling = 0,
                          uint8_t epSquare = 0, uint8_t reversible = 0) {
    Position& p = scratchPosition();
    std::memset(p.board, 0, sizeof p.board);
    clearPlyStack(p);
    for (const PlacedPiece& piece : pieces) {
        uint8_t code = piece.code;
        if ((code & 7) == WHITE_LIGHT_BISHOP || (code & 7) == WHITE_DARK_BISHOP)
            code = uint8_t((code & 8) | (isDarkSquare(piece.square) ? WHITE_DARK_BISHOP : WHITE_LIGHT_BISHOP));
        p.board[piece.square] = code;
    }
    p.sideToMove = sideToMove;
    p.current->castling = castling;
    p.current->epSquare = epSquare;
    p.current->reversible = reversible;
    setUpBoard(p);
    return p;
}

inline Position& setBoard(std::initializer_list<PlacedPiece> pieces, Color sideToMove = WHITE,
                          uint8_t castling = 0, uint8_t epSquare = 0, uint8_t reversible = 0) {
    return setBoard(std::span<const PlacedPiece>(pieces.begin(), pieces.size()), sideToMove, castling, epSquare,
                    reversible);
}

}  // namespace tarvesk::testing
