// Basic vocabulary shared by every subsystem: squares, colours, piece codes,
// castling bits and the per-side traits that let one template serve both colours.
#pragma once

#include <cstdint>

namespace tarvesk {

using Bitboard = uint64_t;
using Square = int;  // 0..63, rank * 8 + file, a1 = 0, h8 = 63

enum Color : uint8_t { BLACK = 0, WHITE = 1 };

constexpr Color opposite(Color c) { return Color(c ^ 1); }

// Piece codes. Bit 3 is the colour (set for Black); bishops are split by the
// colour of the square they stand on. As bitboard indexes 0 and 8 mean
// "all White pieces" and "all Black pieces".
enum PieceCode : uint8_t {
    EMPTY = 0,
    WHITE_PIECES = 0,
    WHITE_PAWN = 1,
    WHITE_KNIGHT = 2,
    WHITE_KING = 3,
    WHITE_LIGHT_BISHOP = 4,
    WHITE_DARK_BISHOP = 5,
    WHITE_ROOK = 6,
    WHITE_QUEEN = 7,
    BLACK_PIECES = 8,
    BLACK_PAWN = 9,
    BLACK_KNIGHT = 10,
    BLACK_KING = 11,
    BLACK_LIGHT_BISHOP = 12,
    BLACK_DARK_BISHOP = 13,
    BLACK_ROOK = 14,
    BLACK_QUEEN = 15,
};

// Letters of the piece codes in code order.
constexpr const char* PIECE_LETTERS = "0PNKBBRQ0pnkbbrq";

constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;

constexpr uint8_t CASTLE_WHITE_SHORT = 1;
constexpr uint8_t CASTLE_WHITE_LONG = 2;
constexpr uint8_t CASTLE_BLACK_SHORT = 4;
constexpr uint8_t CASTLE_BLACK_LONG = 8;
constexpr uint8_t CASTLE_ALL = 15;

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rankOf(Square s) { return s >> 3; }
constexpr Square makeSquare(int file, int rank) { return rank * 8 + file; }
constexpr bool isDarkSquare(Square s) { return (DARK_SQUARES >> s) & 1; }
constexpr bool isBlackPiece(uint8_t code) { return (code & 8) != 0; }
constexpr Color colorOfPiece(uint8_t code) { return (code & 8) ? BLACK : WHITE; }
// The kind of a piece regardless of colour: the White code.
constexpr uint8_t pieceKind(uint8_t code) { return code & 7; }

// Named squares used across the engine.
enum : Square {
    A1 = 0, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
};

// Everything that differs between the White and the Black version of a
// routine: piece codes, the pawn direction and the rank mirror.
template <Color Us>
struct Side {
    static constexpr Color US = Us;
    static constexpr Color THEM = opposite(Us);
    static constexpr uint8_t OFFSET = Us == WHITE ? 0 : 8;
    static constexpr uint8_t PIECES = OFFSET;  // bitboard index of the colour union
    static constexpr uint8_t PAWN = WHITE_PAWN + OFFSET;
    static constexpr uint8_t KNIGHT = WHITE_KNIGHT + OFFSET;
    static constexpr uint8_t KING = WHITE_KING + OFFSET;
    static constexpr uint8_t LIGHT_BISHOP = WHITE_LIGHT_BISHOP + OFFSET;
    static constexpr uint8_t DARK_BISHOP = WHITE_DARK_BISHOP + OFFSET;
    static constexpr uint8_t ROOK = WHITE_ROOK + OFFSET;
    static constexpr uint8_t QUEEN = WHITE_QUEEN + OFFSET;
    static constexpr int PUSH = Us == WHITE ? 8 : -8;  // one step forward
    static constexpr uint8_t CASTLE_SHORT = Us == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
    static constexpr uint8_t CASTLE_LONG = Us == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;

    // Rank counted from this side's first rank (0..7).
    static constexpr int relativeRank(int rank) { return Us == WHITE ? rank : 7 - rank; }
    static constexpr int relativeRankOf(Square s) { return relativeRank(rankOf(s)); }
    // The square mirrored into White's frame (identity for White).
    static constexpr Square relativeSquare(Square s) { return Us == WHITE ? s : s ^ 56; }
    // Moves every square of a set one rank forward for this side.
    static constexpr Bitboard forward(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
    // Pawn capture steps toward the a file and toward the h file.
    static constexpr int CAPTURE_WEST = Us == WHITE ? 7 : -9;
    static constexpr int CAPTURE_EAST = Us == WHITE ? 9 : -7;
    // Moves every square of a set by a signed step.
    static constexpr Bitboard shift(Bitboard b, int step) { return step > 0 ? b << step : b >> -step; }
};

}  // namespace tarvesk
