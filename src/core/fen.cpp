#include "core/fen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "platform/output.h"

namespace tarvesk {

namespace {

uint8_t pieceCodeOf(char letter, Square s) {
    switch (letter) {
        case 'P': return WHITE_PAWN;
        case 'N': return WHITE_KNIGHT;
        case 'K': return WHITE_KING;
        case 'B': return isDarkSquare(s) ? WHITE_DARK_BISHOP : WHITE_LIGHT_BISHOP;
        case 'R': return WHITE_ROOK;
        case 'Q': return WHITE_QUEEN;
        case 'p': return BLACK_PAWN;
        case 'n': return BLACK_KNIGHT;
        case 'k': return BLACK_KING;
        case 'b': return isDarkSquare(s) ? BLACK_DARK_BISHOP : BLACK_LIGHT_BISHOP;
        case 'r': return BLACK_ROOK;
        case 'q': return BLACK_QUEEN;
        default: return EMPTY;
    }
}

// The sixteen castling fields in the one accepted letter order, by rights.
constexpr const char* CASTLING_FIELDS[16] = {"-",  "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                                             "q",  "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};

// The rights of a castling field; -1 for any other text.
int castlingRightsOf(const char* word) {
    for (int rights = 0; rights < 16; ++rights)
        if (std::strcmp(word, CASTLING_FIELDS[rights]) == 0) return rights;
    return -1;
}

// The en-passant square of the field, or 0 when no pawn of the side to move
// could take there. Beyond the capturing pawn the square must lie on the
// rank behind an enemy pawn that has just made a double step: an empty
// square on the sixth (third) rank with the enemy pawn in front of it.
// Anything else would let the generator emit a capture of a pawn that is
// not there.
template <Color Us>
uint8_t usableEpSquare(const Position& p, Square s) {
    using S = Side<Us>;
    using T = Side<S::THEM>;
    if (S::relativeRankOf(s) != 5 || p.board[s] != EMPTY || p.board[s - S::PUSH] != T::PAWN) return 0;
    const bool fromLeft = fileOf(s) > 0 && p.board[s - S::PUSH - 1] == S::PAWN;
    const bool fromRight = fileOf(s) < 7 && p.board[s - S::PUSH + 1] == S::PAWN;
    return fromLeft || fromRight ? uint8_t(s) : 0;
}

uint8_t readEpSquare(const Position& p, const char* word) {
    if (std::strcmp(word, "-") == 0 || word[0] == 0) return 0;
    const int file = word[0] - 'a', rank = word[1] - '1';
    if (file < 0 || file > 7 || rank < 0 || rank > 7) fatalFenError("FEN ep %s\n", word);
    const Square s = makeSquare(file, rank);
    return p.sideToMove == WHITE ? usableEpSquare<WHITE>(p, s) : usableEpSquare<BLACK>(p, s);
}

// Leading decimal digits; 0 for text that is not a number. Held in a byte:
// larger clocks stay at 255.
uint8_t readHalfmoveClock(const char* word) {
    const long value = std::strtol(word, nullptr, 10);
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void parseBoard(Position& p, const char* boardText) {
    std::memset(p.board, 0, sizeof p.board);
    int rank = 7, column = 0;
    for (const char* c = boardText; *c; ++c) {
        const int code = static_cast<unsigned char>(*c);
        if (column == 8 && *c != '/') fatalFenError("FEN %s col: %d tra: %d pez: %d\n", boardText, 8, rank, code);
        if (*c == '/') {
            --rank;
            column = 0;
        } else if (*c >= '1' && *c <= '8') {
            column += *c - '0';
        } else if (const uint8_t piece = pieceCodeOf(*c, makeSquare(column, rank)); piece != EMPTY) {
            p.board[makeSquare(column, rank)] = piece;
            ++column;
        } else {
            fatalFenError("FEN %s col:%d tra:%d pez:%d\n", boardText, column, rank, code);
        }
        if (column > 8 || rank < 0) fatalFenError("FEN %s col: %d tra: %d\n", boardText, column, rank);
        if (rank == 0 && column == 8) return;
    }
}

const char* loadFen(Position& p, const char* text) {
    char word[WORD_BUFFER_SIZE];
    text = readWord(text, word);
    parseBoard(p, word);
    clearPlyStack(p);
    PlyState& st = *p.current;

    text = readWord(text, word);
    if (word[0] == 'w') p.sideToMove = WHITE;
    else if (word[0] == 'b') p.sideToMove = BLACK;
    else fatalFenError("FEN wb %s\n", word);

    text = readWord(text, word);
    const int rights = castlingRightsOf(word);
    if (rights < 0) fatalFenError("FEN oo %s\n", word);
    st.castling = uint8_t(rights);

    text = readWord(text, word);
    st.epSquare = readEpSquare(p, word);
    text = readWord(text, word);
    st.reversible = readHalfmoveClock(word);
    text = readWord(text, word);  // the fullmove number plays no part
    rebuildFromBoard(p);
    return skipBlanks(text);
}

char* writeFen(const Position& p, char* text) {
    char* out = text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const uint8_t code = p.board[makeSquare(file, rank)];
            if (!code) {
                ++empty;
                continue;
            }
            if (empty) *out++ = char('0' + empty);
            empty = 0;
            *out++ = PIECE_LETTERS[code];
        }
        if (empty) *out++ = char('0' + empty);
        if (rank) *out++ = '/';
    }
    const PlyState& st = *p.current;
    char ep[3] = "-";
    if (st.epSquare) {
        ep[0] = char('a' + fileOf(st.epSquare));
        ep[1] = char('1' + rankOf(st.epSquare));
    }
    std::snprintf(out, size_t(FEN_TEXT_SIZE - (out - text)), " %c %s %s %d 1", p.sideToMove == WHITE ? 'w' : 'b',
                  CASTLING_FIELDS[st.castling & 15], ep, int(st.reversible));
    return text;
}

}  // namespace tarvesk
