// Test helpers: a Position from the first fields of a FEN text, and the
// colour-flipped twin of a FEN (board mirrored top to bottom, colours, side
// to move and castling rights swapped).
#pragma once

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "support/board_setup.h"

namespace tarvesk::testing {

inline uint8_t pieceCodeOfLetter(char c) {
    const char* at = std::strchr(PIECE_LETTERS + 1, c);
    return at ? uint8_t(at - PIECE_LETTERS) : 0;
}

// Board, side to move, castling and the reversible count; the en-passant
// field is not needed by the evaluation and is left out.
inline Position& positionFromFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, side, castling, ep;
    int reversible = 0;
    in >> board >> side >> castling >> ep >> reversible;
    Position& p = scratchPosition();
    std::memset(p.board, 0, sizeof p.board);
    std::memset(static_cast<void*>(p.plyStates), 0, 4 * sizeof(PlyState));
    p.current = p.plyStates + 1;
    p.height = 0;
    p.keyHistoryCount = 0;
    int rank = 7, file = 0;
    for (char c : board) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            file += c - '0';
        } else {
            Square s = makeSquare(file++, rank);
            uint8_t code = pieceCodeOfLetter(c);
            if (code == WHITE_LIGHT_BISHOP && isDarkSquare(s)) code = WHITE_DARK_BISHOP;
            if (code == BLACK_LIGHT_BISHOP && isDarkSquare(s)) code = BLACK_DARK_BISHOP;
            p.board[s] = code;
        }
    }
    p.sideToMove = side == "w" ? WHITE : BLACK;
    uint8_t rights = 0;
    for (char c : castling) {
        if (c == 'K') rights |= CASTLE_WHITE_SHORT;
        if (c == 'Q') rights |= CASTLE_WHITE_LONG;
        if (c == 'k') rights |= CASTLE_BLACK_SHORT;
        if (c == 'q') rights |= CASTLE_BLACK_LONG;
    }
    p.current->castling = rights;
    p.current->reversible = uint8_t(reversible);
    rebuildFromBoard(p);
    return p;
}

// Board, side to move and castling rights of a position as FEN fields.
inline std::string fenOf(const Position& p) {
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const uint8_t code = p.board[makeSquare(file, rank)];
            if (!code) {
                ++empty;
                continue;
            }
            if (empty) out += char('0' + empty);
            empty = 0;
            out += PIECE_LETTERS[code];
        }
        if (empty) out += char('0' + empty);
        if (rank) out += '/';
    }
    out += p.sideToMove == WHITE ? " w " : " b ";
    const uint8_t rights = p.current->castling;
    std::string castling;
    if (rights & CASTLE_WHITE_SHORT) castling += 'K';
    if (rights & CASTLE_WHITE_LONG) castling += 'Q';
    if (rights & CASTLE_BLACK_SHORT) castling += 'k';
    if (rights & CASTLE_BLACK_LONG) castling += 'q';
    return out + (castling.empty() ? "-" : castling) + " - " + std::to_string(int(p.current->reversible));
}

inline std::string flippedFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, side, castling, ep, reversible = "0";
    in >> board >> side >> castling >> ep >> reversible;
    std::string ranks[8];
    int n = 0;
    for (char c : board) {
        if (c == '/') ++n;
        else ranks[n] += std::isalpha(static_cast<unsigned char>(c)) ? char(c ^ 0x20) : c;
    }
    std::string out;
    for (int i = n; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    std::string rights;
    for (char c : castling) rights += c == '-' ? c : char(c ^ 0x20);
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    return out + (side == "w" ? " b " : " w ") + rights + " " + ep + " " + reversible;
}

}  // namespace tarvesk::testing
