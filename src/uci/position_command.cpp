/*
 * Turns the text of a "position" command into a checked and evaluated root position with the
 * game's moves played on it. positionCommand loads the start position or a FEN, has
 * checkAndEvaluate test it, and hands the rest of the line to playMoves. There each word becomes a
 * move word through moveWordOf and must appear in a freshly generated list before it is made.
 * These steps share the current ply record of one Position, and rebasePlyStack shifts the records
 * down when a long game reaches the end of the stack.
 */
#include "uci/position_command.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/make.h"
#include "core/move.h"
#include "core/movegen.h"
#include "core/text.h"
#include "eval/evaluate.h"
#include "platform/output.h"
#include "search/history.h"
#include "search/search_state.h"
#include "search/time_control.h"
#include "search/triple_root.h"
#include "uci/flags.h"

namespace tarvesk {

void positionCommand(Position& root, const char* text) {
    allowTablebaseEval();
    timeControl.pollCounter = 0;
    const char* const line = text;
    const bool mentionsMoves = std::strstr(line, "moves") != nullptr;
    text = skipBlanks(text);
    if (startsWithWord(text, "startpos")) {
        loadFen(root, START_POSITION_FEN);
        checkAndEvaluate(root);
        text += 8;
        if (*text == ' ') ++text;
    } else if (startsWithWord(text, "fen")) {
        text = loadFen(root, text + 3);
        checkAndEvaluate(root);
    }
    // A line that starts with neither "startpos" nor "fen" loads nothing, so its moves are played
    // on from the position root already holds.
    if (startsWithWord(text, "moves")) {
        playMoves(root, skipBlanks(text + 5));
    } else if (mentionsMoves) {
        // A FEN without its two counters swallows "moves" and the first
        // move; take the moves from after the word instead.
        send("info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n");
        const char* moves = std::strstr(line, "moves") + 5;
        while (*moves == ' ') ++moves;
        playMoves(root, moves);
    }
    root.height = 0;
    if (searchCarry.gameJustReset) clearGainTable();
}

void resetToStartPosition(Position& position, bool clearTables) {
    searchCarry.previousSearchDepth = 1000;
    searchCarry.instantMoveAllowed = false;
    searchCarry.gameJustReset = true;
    placeStartPosition(position);
    checkAndEvaluate(position);
    if (clearTables) clearSearchTables();
}

void checkAndEvaluate(Position& position) {
    // The flag stays down until both checks and the evaluation have returned, so a half-checked
    // position is not marked valid.
    frontEnd.positionValid = false;
    checkPosition(position);
    evaluate(position, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    checkKingNotCapturable(position);
    frontEnd.positionValid = true;
}

namespace {

int promotionKindOf(char letter) {
    switch (letter) {
        case 'n': return KIND_PROMOTE_KNIGHT;
        case 'b': return KIND_PROMOTE_BISHOP;
        case 'r': return KIND_PROMOTE_ROOK;
        case 'q': return KIND_PROMOTE_QUEEN;
        default: return KIND_ORDINARY;  // upper case and other letters add nothing
    }
}

bool isSquareText(const char* text) { return text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8'; }

// Captures then non-captures, or the evasions when in check.
uint32_t* listMoves(Position& p, uint32_t* out) {
    // The checker sets read below belong to the current record and must be fresh, since playMoves
    // calls this again after each makeMove.
    computeAttacks(p);
    const PlyState& st = *p.current;
    if (p.sideToMove == WHITE ? st.checkersOfWhiteKing : st.checkersOfBlackKing) return generateEvasions(p, out);
    return generateQuiets(p, generateCaptures(p, out, ~Bitboard(0)), p.tables->history);
}

// Listed words may carry a score above the move bits, so moveId strips it; move itself must come
// bare, and the list must end in a zero word.
bool isListed(const uint32_t* list, uint32_t move) {
    for (; *list; ++list)
        if (moveId(*list) == move) return true;
    return false;
}

constexpr const char* BOARD_CHECK_FORMAT = "errore posizionale: %s\n";

}  // namespace

// Builds the word from the text and the board: "e2e4" gives makeSquare(4, 1) and makeSquare(4, 3).
// Castling, en passant and promotion need their kind bits, or the word would not equal the
// generated one. The length test comes first, so all four square characters exist before they are
// read.
uint32_t moveWordOf(const Position& p, const char* word) {
    const size_t length = std::strlen(word);
    if (length < 4 || !isSquareText(word) || !isSquareText(word + 2)) return 0;
    const Square from = makeSquare(word[0] - 'a', word[1] - '1');
    const Square to = makeSquare(word[2] - 'a', word[3] - '1');
    const uint8_t piece = p.board[from];
    int kind = KIND_ORDINARY;
    if (pieceKind(piece) == WHITE_KING && (to - from == 2 || from - to == 2)) kind |= KIND_CASTLING;
    // The to != 0 guard keeps an epSquare of 0 from turning a pawn move to square 0 into an
    // en-passant capture.
    if (to != 0 && to == p.current->epSquare && pieceKind(piece) == WHITE_PAWN) kind |= KIND_EN_PASSANT;
    if (length == 5) kind |= promotionKindOf(word[4]);
    return moveWord(from, to, kind);
}

void playMoves(Position& p, const char* text) {
    char word[WORD_BUFFER_SIZE];
    for (text = skipBlanks(text); *text; text = skipBlanks(text)) {
        text = readWord(text, word);
        uint32_t list[MAX_MOVES];
        listMoves(p, list);
        const uint32_t move = moveWordOf(p, word);
        // A listed move that leaves the mover's king attacked is refused too:
        // playing it would leave a position in which a king can be taken.
        if (move == 0 || !isListed(list, move) || !isLegalMove(p, move)) fatalError("moves? %s\n", word);
        // makeMove needs a free record after the current one, so the shift comes before the move,
        // once the current record is the last.
        if (p.current - p.plyStates >= PLY_STACK_SIZE - 1) rebasePlyStack(p);
        makeMove(p, move);
        p.keyHistoryCount = 0;
    }
}

// A game longer than the ply stack: when the current record is the last one,
// the records from the last irreversible move (at most 255 plies back, the
// most the fifty-move count can hold) up to the current one are copied to
// the bottom of the stack, above the zero record 0, and play goes on from
// there. Repetition tests look back only as far as that move, so they see
// every key they need; older records belong to positions that can never recur.
void rebasePlyStack(Position& p) {
    // Were current at record 500 with reversible 30, kept would be 30: records 470 to 500 land on
    // 1 to 31 and current becomes record 31. The index - 1 limit keeps the copy from starting at
    // record 0.
    const ptrdiff_t index = p.current - p.plyStates;
    const ptrdiff_t kept = std::min<ptrdiff_t>(p.current->reversible, index - 1);
    // Source and target can overlap when kept is large against the index, which memmove allows;
    // the extra one is the current record itself.
    std::memmove(static_cast<void*>(p.plyStates + 1), p.current - kept, size_t(kept + 1) * sizeof(PlyState));
    std::memset(static_cast<void*>(p.plyStates), 0, sizeof(PlyState));
    p.current = p.plyStates + 1 + kept;
}

void checkPosition(const Position& p) {
    struct Limit {
        uint8_t code;
        int most;
        const char* message;
    };
    // Each limit is the starting count plus eight promoted pawns: 1 + 8 queens, 2 + 8 rooks, and 1
    // + 8 bishops on one square colour.
    static constexpr Limit LIMITS[] = {
        {WHITE_QUEEN, 9, "donna bianca > 9"},         {BLACK_QUEEN, 9, "donna nera > 9"},
        {WHITE_ROOK, 10, "torre bianco > 10"},        {BLACK_ROOK, 10, "torre nero > 10"},
        {WHITE_LIGHT_BISHOP, 9, "chiaro bianco > 9"}, {BLACK_LIGHT_BISHOP, 9, "chiaro nero > 9"},
        {WHITE_DARK_BISHOP, 9, "scuro bianco > 9"},   {BLACK_DARK_BISHOP, 9, "scuro nero > 9"},
    };
    const auto count = [&](uint8_t code) { return popCount(p.pieceBB[code]); };
    if (count(WHITE_KING) != 1) fatalError(BOARD_CHECK_FORMAT, "re bianco != 1");
    if (count(BLACK_KING) != 1) fatalError(BOARD_CHECK_FORMAT, "re nero != 1");
    for (const Limit& limit : LIMITS)
        if (count(limit.code) > limit.most) fatalError(BOARD_CHECK_FORMAT, limit.message);
    // Nine per square colour would let 18 through, so the two kinds are also held to 2 + 8
    // together.
    if (count(WHITE_LIGHT_BISHOP) + count(WHITE_DARK_BISHOP) > 10) fatalError(BOARD_CHECK_FORMAT, "alfiere bianco > 10");
    if (count(BLACK_LIGHT_BISHOP) + count(BLACK_DARK_BISHOP) > 10) fatalError(BOARD_CHECK_FORMAT, "alfiere nero > 10");
    if (count(WHITE_KNIGHT) > 10) fatalError(BOARD_CHECK_FORMAT, "cavallo bianco > 10");
    if (count(BLACK_KNIGHT) > 10) fatalError(BOARD_CHECK_FORMAT, "cavallo nero > 10");
    if (count(WHITE_PAWN) > 8) fatalError(BOARD_CHECK_FORMAT, "pedone bianco > 8");
    if (count(BLACK_PAWN) > 8) fatalError(BOARD_CHECK_FORMAT, "pedone nero > 8");
    if (count(WHITE_PIECES) > 16) fatalError(BOARD_CHECK_FORMAT, "pezzo bianco > 16");
    if (count(BLACK_PIECES) > 16) fatalError(BOARD_CHECK_FORMAT, "pezzo nero > 16");
    if ((p.pieceBB[WHITE_PAWN] | p.pieceBB[BLACK_PAWN]) & (rankMask(0) | rankMask(7)))
        fatalError(BOARD_CHECK_FORMAT, "pedone traversa prima o ottava");

    struct CastlingNeed {
        uint8_t right;
        Square king, rook;
        uint8_t kingCode, rookCode;
    };
    static constexpr CastlingNeed NEEDS[] = {
        {CASTLE_WHITE_SHORT, E1, H1, WHITE_KING, WHITE_ROOK},
        {CASTLE_WHITE_LONG, E1, A1, WHITE_KING, WHITE_ROOK},
        {CASTLE_BLACK_SHORT, E8, H8, BLACK_KING, BLACK_ROOK},
        {CASTLE_BLACK_LONG, E8, A8, BLACK_KING, BLACK_ROOK},
    };
    // A right is lost for good once its king or rook moves, so one that stands while either is off
    // its home square contradicts the board.
    for (const CastlingNeed& need : NEEDS)
        if ((p.current->castling & need.right) &&
            (p.board[need.king] != need.kingCode || p.board[need.rook] != need.rookCode))
            fatalError(BOARD_CHECK_FORMAT, "arrocco illegale");
}

void checkKingNotCapturable(const Position& p) {
    const PlyState& st = *p.current;
    if (p.sideToMove == WHITE && (st.whiteAttacks & bitOf(p.blackKingSquare)))
        fatalError(BOARD_CHECK_FORMAT, "bianco cattura re");
    if (p.sideToMove == BLACK && (st.blackAttacks & bitOf(p.whiteKingSquare)))
        fatalError(BOARD_CHECK_FORMAT, "nero catture re");
}

}  // namespace tarvesk
