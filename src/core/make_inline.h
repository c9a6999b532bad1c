// Definitions of the make and unmake templates, kept inline so that the
// search and perft loops compile them into their own code. Included by
// core/make.h only.
#pragma once

#include <array>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/move.h"
#include "core/piece_tables.h"

namespace tarvesk {

namespace makeDetail {

// The fifty-move count stops at the top of its byte instead of wrapping back
// to small values in a long game.
constexpr uint8_t REVERSIBLE_MAX = 255;

// Castling rights kept when a move starts or ends on the square.
constexpr auto castleMask = [] {
    std::array<uint8_t, 64> mask{};
    for (Square s = 0; s < 64; ++s) mask[s] = castleMaskFor(s);
    return mask;
}();

// Piece made by a promotion, by move kind (4 knight .. 7 queen). A bishop
// takes the light code here and is turned dark on a dark square.
template <Color Us>
constexpr uint8_t promotionPiece[8] = {0, 0, 0, 0, Side<Us>::KNIGHT, Side<Us>::LIGHT_BISHOP, Side<Us>::ROOK,
                                       Side<Us>::QUEEN};

// By file of a double push's destination: the squares beside it from where
// an enemy pawn could take en passant.
template <Color Us>
constexpr auto epEnable = [] {
    std::array<Bitboard, 8> squares{};
    const int rank = Side<Us>::relativeRank(3);
    for (int file = 0; file < 8; ++file) {
        if (file > 0) squares[file] |= bitOf(makeSquare(file - 1, rank));
        if (file < 7) squares[file] |= bitOf(makeSquare(file + 1, rank));
    }
    return squares;
}();

// Origin and destination of the castling rook for a king destination.
template <Color Us>
constexpr Square rookOrigin(Square kingDestination) {
    return Side<Us>::relativeSquare(kingDestination == Side<Us>::relativeSquare(G1) ? H1 : A1);
}
template <Color Us>
constexpr Square rookDestination(Square kingDestination) {
    return Side<Us>::relativeSquare(kingDestination == Side<Us>::relativeSquare(G1) ? F1 : D1);
}

// Moves the rook between two squares on the board and in every bitboard.
template <Color Us>
inline void shiftRook(Position& p, Square from, Square to) {
    constexpr uint8_t rook = Side<Us>::ROOK;
    const Bitboard both = bitOf(from) | bitOf(to);
    p.pieceBB[Side<Us>::PIECES] ^= both;
    p.pieceBB[rook] ^= both;
    toggleOccupancy(p, from);
    toggleOccupancy(p, to);
    p.board[from] = EMPTY;
    p.board[to] = rook;
}

}  // namespace makeDetail

template <Color Us>
inline void castleRook(Position& p, Square kingDestination) {
    using namespace makeDetail;
    constexpr uint8_t rook = Side<Us>::ROOK;
    const Square from = rookOrigin<Us>(kingDestination), to = rookDestination<Us>(kingDestination);
    shiftRook<Us>(p, from, to);
    p.current->psqScore += pieceSquareTables.pieceSquareValue[rook][to] - pieceSquareTables.pieceSquareValue[rook][from];
    p.current->key ^= hashKeys.pieceSquareKey[rook][from] ^ hashKeys.pieceSquareKey[rook][to];
}

template <Color Us>
inline void uncastleRook(Position& p, Square kingDestination) {
    using namespace makeDetail;
    shiftRook<Us>(p, rookDestination<Us>(kingDestination), rookOrigin<Us>(kingDestination));
}

// The new record's fields are worked out in locals from the previous record
// and stored once at the end, so that no field is read back right after it
// was written.
template <Color Us>
inline void makeMove(Position& p, uint32_t move) {
    using namespace makeDetail;
    using S = Side<Us>;
    using T = Side<S::THEM>;
    const auto& psq = pieceSquareTables.pieceSquareValue;
    const auto& pieceKey = hashKeys.pieceSquareKey;
    ++p.nodes;
    const PlyState& previous = *p.current;
    PlyState* st = p.current + 1;
    const Square from = moveFrom(move), to = moveTo(move);
    const int kind = moveKind(move);
    const uint8_t piece = p.board[from];
    const uint8_t captured = p.board[to];

    const uint8_t rights = previous.castling & castleMask[from] & castleMask[to];
    const uint64_t rightsKey = hashKeys.castleKey[previous.castling ^ rights];
    const uint64_t pathKey = pieceKey[piece][from] ^ pieceKey[piece][to];
    uint64_t key = previous.key ^ rightsKey ^ pathKey ^ hashKeys.whiteToMoveKey;
    uint64_t pawnKey = previous.pawnKey ^ rightsKey;
    uint32_t material = previous.material;
    int32_t psqScore = previous.psqScore + psq[piece][to] - psq[piece][from];
    uint8_t reversible = previous.reversible + (previous.reversible != REVERSIBLE_MAX);
    uint8_t epSquare = 0;
    if (previous.epSquare) key ^= hashKeys.epKey[previous.epSquare & 7];

    p.board[from] = EMPTY;
    p.pieceBB[S::PIECES] ^= bitOf(from);
    p.pieceBB[piece] ^= bitOf(from);
    toggleOccupancy(p, from);
    p.sideToMove ^= 1;
    ++p.height;
    if (piece == S::PAWN) pawnKey ^= pathKey;
    if (piece == S::KING) {
        pawnKey ^= pathKey;
        (Us == WHITE ? p.whiteKingSquare : p.blackKingSquare) = uint8_t(to);
    }

    if (captured) {
        p.pieceBB[T::PIECES] ^= bitOf(to);
        p.pieceBB[captured] ^= bitOf(to);
        material -= materialIncrement[captured];
        psqScore -= psq[captured][to];
        key ^= pieceKey[captured][to];
        if (captured == T::PAWN) pawnKey ^= pieceKey[captured][to];
        reversible = 0;
    } else {
        toggleOccupancy(p, to);
        if (kind == KIND_CASTLING) reversible = 0;
    }
    p.board[to] = piece;
    p.pieceBB[S::PIECES] |= bitOf(to);
    p.pieceBB[piece] |= bitOf(to);

    if (piece == S::PAWN) {
        reversible = 0;
        if (kind == KIND_EN_PASSANT) {
            const Square victim = to ^ 8;
            p.pieceBB[T::PIECES] ^= bitOf(victim);
            p.pieceBB[T::PAWN] ^= bitOf(victim);
            toggleOccupancy(p, victim);
            material -= materialIncrement[T::PAWN];
            psqScore -= psq[T::PAWN][victim];
            key ^= pieceKey[T::PAWN][victim];
            pawnKey ^= pieceKey[T::PAWN][victim];
            p.board[victim] = EMPTY;
        } else if (kind >= KIND_PROMOTE_KNIGHT) {
            uint8_t made = promotionPiece<Us>[kind];
            if (made == S::LIGHT_BISHOP && isDarkSquare(to)) made = S::DARK_BISHOP;
            p.board[to] = made;
            // A second piece of a kind the table holds at most once (or a
            // third rook or knight) puts the material outside the table.
            const bool outside = (made == S::KNIGHT || made == S::ROOK) ? popCount(p.pieceBB[made]) >= 2
                                                                        : p.pieceBB[made] != 0;
            if (outside) material |= MATERIAL_OUTSIDE_TABLE;
            p.pieceBB[S::PAWN] ^= bitOf(to);
            p.pieceBB[made] |= bitOf(to);
            material += materialIncrement[made] - materialIncrement[S::PAWN];
            psqScore += psq[made][to] - psq[S::PAWN][to];
            key ^= pieceKey[made][to] ^ pieceKey[S::PAWN][to];
            pawnKey ^= pieceKey[S::PAWN][to];
        } else if ((to ^ from) == 16 && (epEnable<Us>[to & 7] & p.pieceBB[T::PAWN])) {
            epSquare = uint8_t((from + to) / 2);
            key ^= hashKeys.epKey[to & 7];
        }
    }

    st->key = key;
    st->pawnKey = pawnKey;
    st->material = material;
    st->psqScore = psqScore;
    st->castling = rights;
    st->reversible = reversible;
    st->epSquare = epSquare;
    st->captured = captured;
    st->move = uint16_t(move);
    p.current = st;
    // The rook adds its own key and piece-square terms to the new record.
    if (kind == KIND_CASTLING) castleRook<Us>(p, to);
    p.keyHistory[++p.keyHistoryCount] = p.current->key;
}

template <Color Us>
inline void unmakeMove(Position& p, uint32_t move) {
    using namespace makeDetail;
    using S = Side<Us>;
    using T = Side<S::THEM>;
    const Square from = moveFrom(move), to = moveTo(move);
    const int kind = moveKind(move);
    uint8_t piece = p.board[to];
    const uint8_t captured = p.current->captured;
    p.sideToMove ^= 1;
    --p.height;
    if (kind >= KIND_PROMOTE_KNIGHT) {
        p.pieceBB[piece] ^= bitOf(to);
        p.pieceBB[S::PAWN] |= bitOf(to);
        piece = S::PAWN;
    }
    p.board[from] = piece;
    p.board[to] = captured;
    if (piece == S::KING) (Us == WHITE ? p.whiteKingSquare : p.blackKingSquare) = uint8_t(from);
    const Bitboard path = bitOf(from) | bitOf(to);
    p.pieceBB[S::PIECES] ^= path;
    p.pieceBB[piece] ^= path;
    toggleOccupancy(p, from);
    if (captured) {
        p.pieceBB[T::PIECES] |= bitOf(to);
        p.pieceBB[captured] |= bitOf(to);
    } else {
        toggleOccupancy(p, to);
        if (kind == KIND_CASTLING) {
            uncastleRook<Us>(p, to);
        } else if (kind == KIND_EN_PASSANT) {
            const Square victim = to ^ 8;
            p.board[victim] = T::PAWN;
            p.pieceBB[T::PIECES] |= bitOf(victim);
            p.pieceBB[T::PAWN] |= bitOf(victim);
            toggleOccupancy(p, victim);
        }
    }
    --p.current;
    --p.keyHistoryCount;
}

}  // namespace tarvesk
