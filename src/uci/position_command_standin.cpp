/*
 * Reads a FEN text from left to right into a position record and fills the fields derived from the
 * board. loadFen clears the board and the first ply records, places the pieces and reads the later
 * fields; the derived fields, the material and piece-square sums and the evaluation follow in that
 * order. The returned pointer tells the caller where the text goes on.
 */
#include "uci/position_command_standin.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/psq_standin.h"

namespace tarvesk {

namespace {

const char* skipBlanks(const char* s) {
    while (*s == ' ') ++s;
    return s;
}

// Material word and piece-square sum of the board.
void fillMaterialAndPieceSquares(Position& p) {
    PlyState& st = *p.current;
    st.material = 0;
    st.psqScore = 0;
    int counts[16] = {};
    for (Square s = 0; s < 64; ++s) {
        st.material += uint32_t(materialIncrement[p.board[s]]);
        st.psqScore += pieceSquareTables.pieceSquareValue[p.board[s]][s];
        ++counts[p.board[s]];
    }
    // The codes of the two colours lie 8 apart, so each pass checks one side; the flag goes on top
    // of the finished sum.
    for (int side = 0; side < 16; side += 8)
        if (counts[side + 7] >= 2 || counts[side + 6] >= 3 || counts[side + 4] >= 2 || counts[side + 5] >= 2 ||
            counts[side + 2] >= 3)
            st.material |= MATERIAL_OUTSIDE_TABLE;
}

}  // namespace

const char* loadFen(Position& p, const char* text) {
    std::memset(p.board, 0, sizeof p.board);
    std::memset(static_cast<void*>(p.plyStates), 0, 4 * sizeof(PlyState));
    p.current = p.plyStates;
    p.height = 0;
    p.keyHistoryCount = 0;
    const char* s = skipBlanks(text);
    for (int rank = 7, file = 0; *s && *s != ' '; ++s) {
        if (*s == '/') {
            --rank;
            file = 0;
        } else if (std::isdigit(static_cast<unsigned char>(*s))) {
            // In "r3k2r" the 3 moves file from 1 to 4, so the king lands on the e-file.
            file += *s - '0';
        } else if (const char* at = std::strchr(PIECE_LETTERS + 1, *s); at && file < 8 && rank >= 0) {
            const Square sq = makeSquare(file++, rank);
            uint8_t code = uint8_t(at - PIECE_LETTERS);
            // One letter serves both bishop codes; a bishop on a dark square takes the next code
            // up, and masking with 7 covers both colours.
            if ((code & 7) == WHITE_LIGHT_BISHOP && isDarkSquare(sq)) code = uint8_t(code + 1);
            p.board[sq] = code;
        }
    }
    s = skipBlanks(s);
    p.sideToMove = *s == 'b' ? BLACK : WHITE;
    if (*s) ++s;
    s = skipBlanks(s);
    uint8_t rights = 0;
    for (; *s && *s != ' '; ++s) {
        if (*s == 'K') rights |= CASTLE_WHITE_SHORT;
        if (*s == 'Q') rights |= CASTLE_WHITE_LONG;
        if (*s == 'k') rights |= CASTLE_BLACK_SHORT;
        if (*s == 'q') rights |= CASTLE_BLACK_LONG;
    }
    p.current->castling = rights;
    s = skipBlanks(s);
    while (*s && *s != ' ') ++s;  // en-passant field
    char* end = nullptr;
    // strtol leaves end at s when no number stands there, so a missing counter reads as 0 and the
    // text is not consumed.
    p.current->reversible = uint8_t(std::strtol(s, &end, 10));
    std::strtol(end, &end, 10);  // move number
    rebuildFromBoard(p);
    fillMaterialAndPieceSquares(p);
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    return end;
}

}  // namespace tarvesk
