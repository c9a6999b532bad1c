// Test helpers: a Position from a FEN text, and the
// colour-flipped twin of a FEN (board mirrored top to bottom, colours, side
// to move and castling rights swapped).
#pragma once

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "support/board_setup.h"
#include "uci/position_command.h"

namespace tarvesk::testing {

// The position of a FEN text, with its record moved to element 1 of the ply
// stack and a zeroed record below it, as a search starts from.
inline Position& positionFromFen(const std::string& fen) {
    Position& p = scratchPosition();
    loadFen(p, fen.c_str());
    p.plyStates[1] = p.plyStates[0];
    std::memset(static_cast<void*>(p.plyStates), 0, sizeof(PlyState));
    p.current = p.plyStates + 1;
    p.height = 0;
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
    // The swapped rights, written in the order a FEN requires (KQkq).
    std::string rights;
    for (char c : std::string("KQkq"))
        if (castling.find(char(c ^ 0x20)) != std::string::npos) rights += c;
    if (rights.empty()) rights = "-";
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    return out + (side == "w" ? " b " : " w ") + rights + " " + ep + " " + reversible;
}

}  // namespace tarvesk::testing
