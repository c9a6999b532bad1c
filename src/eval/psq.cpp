#include "eval/psq.h"

#include <cstdlib>

#include "core/types.h"

namespace tarvesk {

namespace {

using Row = int[8];

// Pawns: opening and endgame by file and by rank.
constexpr Row PAWN_OPENING_FILE = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr Row PAWN_OPENING_RANK = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr Row PAWN_ENDGAME_FILE = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr Row PAWN_ENDGAME_RANK = {0, -3, -3, -2, -1, 0, 2, 0};
// Knights: opening by file and rank; endgame by diagonal distance, file and rank.
constexpr Row KNIGHT_OPENING_FILE = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr Row KNIGHT_OPENING_RANK = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr Row KNIGHT_ENDGAME_DIAGONAL = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr Row KNIGHT_ENDGAME_FILE = {-4, -1, 2, 4, 4, 2, -1, -4};
constexpr Row KNIGHT_ENDGAME_RANK = {-10, -5, -2, 1, 3, 5, 2, -3};
constexpr int KNIGHT_BACK_CORNER = -120;  // opening value on a8 and h8
// King: the opening keeps it home on the wings, the endgame draws it to the centre.
constexpr Row KING_OPENING_FILE = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr Row KING_OPENING_RANK = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr Row KING_ENDGAME_DIAGONAL = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr Row KING_ENDGAME_FILE = {-15, 0, 10, 15, 15, 10, 0, -15};
constexpr Row KING_ENDGAME_RANK = {-30, -5, 0, 5, 10, 5, 0, -10};
// Bishops (both square colours alike) by diagonal distance.
constexpr Row BISHOP_OPENING_DIAGONAL = {10, 5, 1, -3, -5, -7, -8, -12};
constexpr Row BISHOP_ENDGAME_DIAGONAL = {3, 2, 0, 0, -2, -2, -3, -3};
// Rooks: opening by file, endgame by rank.
constexpr Row ROOK_OPENING_FILE = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr Row ROOK_ENDGAME_RANK = {0, 0, 0, 0, 1, 1, 1, -2};
// Queen: by diagonal distance, plus one centralising row used for file and rank.
constexpr Row QUEEN_OPENING_DIAGONAL = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr Row QUEEN_ENDGAME_DIAGONAL = {1, 0, -1, -3, -4, -6, -8, -12};
constexpr Row QUEEN_LINE = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr int BACK_RANK_PENALTY = -5;  // undeveloped bishop or queen, opening only

// Sum of a row over the square's distances from the two long diagonals.
int diagonalSum(const Row& row, int file, int rank) {
    const int fromA8H1 = std::abs(file + rank - 7);
    const int fromA1H8 = std::abs(file - rank);
    return row[fromA8H1] + row[fromA1H8];
}

// The value of a White piece of the given kind on (file, rank).
PackedScore whiteValue(uint8_t code, int file, int rank) {
    const bool backRank = rank == 0;
    switch (code) {
        case WHITE_PAWN:
            if (rank == 0 || rank == 7) return 0;
            return packScore(PAWN_OPENING_FILE[file] + PAWN_OPENING_RANK[rank],
                             PAWN_ENDGAME_FILE[file] + PAWN_ENDGAME_RANK[rank]);
        case WHITE_KNIGHT: {
            const bool backCorner = rank == 7 && (file == 0 || file == 7);
            return packScore(backCorner ? KNIGHT_BACK_CORNER : KNIGHT_OPENING_FILE[file] + KNIGHT_OPENING_RANK[rank],
                             diagonalSum(KNIGHT_ENDGAME_DIAGONAL, file, rank) + KNIGHT_ENDGAME_FILE[file] +
                                 KNIGHT_ENDGAME_RANK[rank]);
        }
        case WHITE_KING:
            return packScore(KING_OPENING_FILE[file] + KING_OPENING_RANK[rank],
                             diagonalSum(KING_ENDGAME_DIAGONAL, file, rank) + KING_ENDGAME_FILE[file] +
                                 KING_ENDGAME_RANK[rank]);
        case WHITE_LIGHT_BISHOP:
        case WHITE_DARK_BISHOP:
            return packScore(diagonalSum(BISHOP_OPENING_DIAGONAL, file, rank) + (backRank ? BACK_RANK_PENALTY : 0),
                             diagonalSum(BISHOP_ENDGAME_DIAGONAL, file, rank));
        case WHITE_ROOK:
            return packScore(ROOK_OPENING_FILE[file], ROOK_ENDGAME_RANK[rank]);
        case WHITE_QUEEN: {
            const int lines = QUEEN_LINE[file] + QUEEN_LINE[rank];
            return packScore(diagonalSum(QUEEN_OPENING_DIAGONAL, file, rank) + lines +
                                 (backRank ? BACK_RANK_PENALTY : 0),
                             diagonalSum(QUEEN_ENDGAME_DIAGONAL, file, rank) + lines);
        }
        default:
            return 0;
    }
}

}  // namespace

void initPieceSquareTables() {
    auto& value = pieceSquareTables.pieceSquareValue;
    for (Square s = 0; s < 64; ++s) {
        value[WHITE_PIECES][s] = value[BLACK_PIECES][s] = 0;
        for (uint8_t code = WHITE_PAWN; code <= WHITE_QUEEN; ++code)
            value[code][s] = whiteValue(code, fileOf(s), rankOf(s));
    }
    for (uint8_t code = WHITE_PAWN; code <= WHITE_QUEEN; ++code)
        for (Square s = 0; s < 64; ++s) value[code + 8][s] = -value[code][s ^ 56];
}

}  // namespace tarvesk
