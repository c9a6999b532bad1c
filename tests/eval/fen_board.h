// Test helpers: a Position from a FEN text, and the
// colour-flipped twin of a FEN (board mirrored top to bottom, colours, side
// to move and castling rights swapped).
#pragma once

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "support/board_setup.h"
#include "core/fen.h"

namespace tarvesk::testing {

// The position of a FEN text, set up as the position command does it.
inline Position& positionFromFen(const std::string& fen) {
    Position& p = scratchPosition();
    setUpFen(p, fen.c_str());
    return p;
}

// The position's FEN text.
inline std::string fenOf(const Position& p) {
    char text[FEN_TEXT_SIZE];
    return writeFen(p, text);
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
