/*
 * Keeps a chess game as a live board plus parallel histories, and derives notation, end conditions
 * and engine input from them. startGame must come first; then each turn looks a move up with
 * legalMoveOf, plays it with playMove and asks gameEnd for the result. The key and clock lists
 * hold one entry more than the move lists, because the start position has an entry too. Repetition
 * and the fifty-move rule are judged from these lists, not from the board's own key history.
 */
#include "common/game_rules.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/fen.h"
#include "core/make.h"
#include "core/move.h"
#include "core/perft.h"
#include "uci/position_command.h"

namespace tarvesk {

namespace {

// Fifty moves by each side, counted in plies.
constexpr int FIFTY_MOVES_PLIES = 100;
constexpr int PLY_HEADROOM = 8;

bool inCheck(const Position& p) {
    const PlyState& st = *p.current;
    // The checkers come from the current ply state, so the attack information of that ply must be
    // up to date before this is asked.
    return (p.sideToMove == WHITE ? st.checkersOfWhiteKing : st.checkersOfBlackKing) != 0;
}

// The FEN's sixth field, the move number; 1 when it is missing or odd.
int fullmoveOf(const std::string& fen) {
    std::istringstream fields(fen);
    std::string field;
    for (int i = 0; i < 6 && fields >> field; ++i) {
        if (i == 5) {
            const int number = std::atoi(field.c_str());
            // Anything outside 1 to 100000, including text that atoi reads as 0, falls back to 1.
            return number >= 1 && number <= 100000 ? number : 1;
        }
    }
    return 1;
}

std::string squareText(Square s) { return {char('a' + fileOf(s)), char('1' + rankOf(s))}; }

char pieceLetter(uint8_t code) {
    switch (pieceKind(code)) {
        case WHITE_KNIGHT: return 'N';
        case WHITE_KING: return 'K';
        case WHITE_LIGHT_BISHOP:
        case WHITE_DARK_BISHOP: return 'B';
        case WHITE_ROOK: return 'R';
        case WHITE_QUEEN: return 'Q';
        // Pawns and empty squares give 0, which sanOf takes as the sign of a pawn move.
        default: return 0;
    }
}

bool isCapture(const Position& p, uint32_t move) {
    // An en passant capture lands on an empty square, so the board alone would miss it. Call this
    // before the move is made.
    return p.board[moveTo(move)] != EMPTY || moveKind(move) == KIND_EN_PASSANT;
}

// The origin part a piece move needs when another piece of the same kind
// can go to the same square: the file if it tells them apart, else the rank,
// else both.
std::string disambiguation(const Position& p, const uint32_t* legal, uint32_t move) {
    const Square from = moveFrom(move);
    const char letter = pieceLetter(p.board[from]);
    bool rival = false, sameFile = false, sameRank = false;
    for (const uint32_t* m = legal; *m; ++m) {
        const Square other = moveFrom(*m);
        // The list holds legal moves only, so a pinned piece that cannot go there is no rival and
        // forces no extra letter.
        if (other == from || moveTo(*m) != moveTo(move) || pieceLetter(p.board[other]) != letter) continue;
        rival = true;
        // The two flags may come from different rivals. With queens on e4, h4 and h1 all able to
        // reach e1, the one on h4 shares its file with h1 and its rank with e4, so it needs both:
        // "Qh4e1". Rooks on a1 and a5 going to a3 share only the file, which gives "R1a3".
        sameFile = sameFile || fileOf(other) == fileOf(from);
        sameRank = sameRank || rankOf(other) == rankOf(from);
    }
    if (!rival) return "";
    if (!sameFile) return std::string(1, char('a' + fileOf(from)));
    if (!sameRank) return std::string(1, char('1' + rankOf(from)));
    return squareText(from);
}

// The move in standard algebraic notation, before it is played.
std::string sanOf(Position& p, uint32_t move) {
    uint32_t legal[MAX_MOVES];
    legalMoves(p, legal);
    std::string san;
    const Square from = moveFrom(move), to = moveTo(move);
    const char letter = pieceLetter(p.board[from]);
    if (moveKind(move) == KIND_CASTLING) {
        san = fileOf(to) == 6 ? "O-O" : "O-O-O";
    } else if (letter == 0) {  // a pawn
        if (isCapture(p, move)) {
            san.push_back(char('a' + fileOf(from)));
            san.push_back('x');
        }
        san.append(squareText(to));
        if (isPromotion(move)) {
            san.push_back('=');
            san.push_back(char(PROMOTION_LETTERS[moveKind(move)] - 'a' + 'A'));
        }
    } else {
        san.push_back(letter);
        san.append(disambiguation(p, legal, move));
        if (isCapture(p, move)) san.push_back('x');
        san.append(squareText(to));
    }
    makeMove(p, move);
    uint32_t replies[MAX_MOVES];
    // legalMoves returns the end of its list, so an end equal to the start means no reply. That
    // alone could be stalemate, hence the check test before a mark is added.
    const bool mated = legalMoves(p, replies) == replies;
    if (inCheck(p)) san += mated ? "#" : "+";
    unmakeMove(p, move);
    return san;
}

bool insufficientMaterial(const Position& p) {
    const Bitboard* bb = p.pieceBB;
    if (bb[WHITE_PAWN] | bb[BLACK_PAWN] | bb[WHITE_ROOK] | bb[BLACK_ROOK] | bb[WHITE_QUEEN] | bb[BLACK_QUEEN])
        return false;
    const int knights = popCount(bb[WHITE_KNIGHT] | bb[BLACK_KNIGHT]);
    const Bitboard light = bb[WHITE_LIGHT_BISHOP] | bb[BLACK_LIGHT_BISHOP];
    const Bitboard dark = bb[WHITE_DARK_BISHOP] | bb[BLACK_DARK_BISHOP];
    // A lone minor piece cannot mate; nor can bishops that all stand on
    // squares of one colour.
    if (knights + popCount(light | dark) <= 1) return true;
    // One knight each makes two minor pieces with knights among them, so the game goes on; a
    // light-squared bishop each leaves dark empty and ends it.
    return knights == 0 && (light == 0 || dark == 0);
}

bool threefoldRepetition(const ChessGame& game) {
    const size_t last = game.keys.size() - 1;
    const int window = game.halfmoveClocks.back();  // no position before the last irreversible move recurs
    int seen = 0;
    // Steps of two plies keep the same side to move, and back = 0 counts the current position
    // itself. If both sides move a knight out and back twice from the start, the clock is 8 and
    // the keys at back 0, 4 and 8 match, so seen reaches 3. The test against last is needed
    // because a FEN may bring a clock larger than the number of recorded positions.
    for (size_t back = 0; back <= size_t(window) && back <= last; back += 2)
        if (game.keys[last - back] == game.keys[last]) ++seen;
    return seen >= 3;
}

}  // namespace

const char* gameEndText(GameEnd end) {
    switch (end) {
        case GameEnd::CHECKMATE: return "checkmate";
        case GameEnd::STALEMATE: return "stalemate";
        case GameEnd::REPETITION: return "threefold repetition";
        case GameEnd::FIFTY_MOVES: return "fifty-move rule";
        case GameEnd::INSUFFICIENT_MATERIAL: return "insufficient material";
        case GameEnd::NONE: break;
    }
    return "in progress";
}

ChessGame::ChessGame() { createPositionRecord(position, tables, 0, 0); }

ChessGame::~ChessGame() { std::free(position.plyStates); }

bool isPlayablePosition(const std::string& fen) {
    const pid_t child = fork();
    if (child == 0) {
        // The checks print their message on standard output: keep it quiet.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
        ChessGame game;
        loadFen(game.position, fen.c_str());
        checkPosition(game.position);
        computeAttacks(game.position);
        checkKingNotCapturable(game.position);
        // Reached only if every check returned. _exit skips the exit handlers and the flushing of
        // stdio buffers inherited from the parent.
        _exit(0);
    }
    if (child < 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A child ended by a signal counts as a rejection, just like a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startGame(ChessGame& game, const std::string& fen) {
    game.startFen = fen;
    game.startFullmove = fullmoveOf(fen);
    loadFen(game.position, fen.c_str());
    computeAttacks(game.position);
    game.startSide = sideToMove(game);
    game.keys.assign(1, game.position.current->key);
    // The clock continues from the loaded position instead of zero, so plies played before the FEN
    // count towards the fifty-move rule.
    game.halfmoveClocks.assign(1, game.position.current->reversible);
    game.moves.clear();
    game.sanMoves.clear();
}

Color sideToMove(const ChessGame& game) { return Color(game.position.sideToMove); }

uint32_t legalMoveOf(ChessGame& game, const std::string& text) {
    uint32_t legal[MAX_MOVES];
    legalMoves(game.position, legal);
    char buffer[MOVE_TEXT_SIZE];
    // The text must match exactly, promotion letter included. The result is the entry's moveId,
    // not the raw list entry.
    for (const uint32_t* m = legal; *m; ++m)
        if (text == moveToText(*m, buffer)) return moveId(*m);
    return 0;
}

void playMove(ChessGame& game, uint32_t move) {
    Position& p = game.position;
    // Naming the move and testing the replies make two plies more on the
    // stack; a long game moves its last records down well before the top.
    if (p.current - p.plyStates >= PLY_STACK_SIZE - PLY_HEADROOM) rebasePlyStack(p);
    char text[MOVE_TEXT_SIZE];
    game.moves.push_back(moveToText(move, text));
    game.sanMoves.push_back(sanOf(p, move));
    // Worked out before makeMove, while the moving piece is still on its origin square and the
    // captured one on its target. Castling does not reset the clock.
    const bool irreversible = isCapture(p, move) || pieceKind(p.board[moveFrom(move)]) == WHITE_PAWN;
    makeMove(p, move);
    // The make appends to the position's key history, which holds only a
    // search's worth of keys; the game keeps its own list.
    p.keyHistoryCount = 0;
    computeAttacks(p);
    game.keys.push_back(p.current->key);
    game.halfmoveClocks.push_back(irreversible ? 0 : game.halfmoveClocks.back() + 1);
}

GameEnd gameEnd(ChessGame& game) {
    uint32_t legal[MAX_MOVES];
    // Having no legal move is tested first, so a mate delivered on the hundredth quiet ply is
    // reported as checkmate and not as a fifty-move draw.
    if (legalMoves(game.position, legal) == legal)
        return inCheck(game.position) ? GameEnd::CHECKMATE : GameEnd::STALEMATE;
    if (insufficientMaterial(game.position)) return GameEnd::INSUFFICIENT_MATERIAL;
    if (threefoldRepetition(game)) return GameEnd::REPETITION;
    if (game.halfmoveClocks.back() >= FIFTY_MOVES_PLIES) return GameEnd::FIFTY_MOVES;
    return GameEnd::NONE;
}

std::string positionLine(const ChessGame& game, const std::string& extraMove) {
    std::string line =
        game.startFen == START_POSITION_FEN ? "position startpos" : "position fen " + game.startFen;
    if (!game.moves.empty() || !extraMove.empty()) line += " moves";
    for (const std::string& move : game.moves) line += " " + move;
    if (!extraMove.empty()) line += " " + extraMove;
    return line;
}

std::string movetext(const ChessGame& game) {
    std::string text;
    const bool blackFirst = game.startSide == BLACK;
    for (size_t i = 0; i < game.sanMoves.size(); ++i) {
        // Shifting by one when Black starts makes even plies White's. From move 7 with Black to
        // move, i = 0 is ply 1 and prints "7... ", then i = 1 is ply 2 and prints "8. ".
        const size_t ply = i + (blackFirst ? 1 : 0);
        const int number = game.startFullmove + int(ply / 2);
        if (!text.empty()) text += ' ';
        if (ply % 2 == 0)
            text += std::to_string(number) + ". ";
        else if (i == 0)
            text += std::to_string(number) + "... ";
        text += game.sanMoves[i];
    }
    return text;
}

}  // namespace tarvesk
