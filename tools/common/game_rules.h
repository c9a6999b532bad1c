// The rules of a whole game for the match driver, on the engine's own board
// and move generator: legal moves by their coordinate text, the moves in
// standard algebraic notation for the game record, and the ends of a game
// (mate, stalemate, threefold repetition, the fifty-move rule and
// insufficient material).
//
// Nothing here evaluates, so games on several threads at once share no
// written state; only the static tables of the engine are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/position.h"
#include "core/thread_tables.h"

namespace tarvesk {

enum class GameEnd { NONE, CHECKMATE, STALEMATE, REPETITION, FIFTY_MOVES, INSUFFICIENT_MATERIAL };

// The words a result line and the game record use for the end.
const char* gameEndText(GameEnd end);

struct ChessGame {
    ThreadTables tables{};  // the move generator scores quiet moves with a history table
    Position position{};
    std::string startFen;
    int startFullmove = 1;       // the FEN's move number
    Color startSide = WHITE;
    std::vector<uint64_t> keys;  // the key of every position of the game, the start first
    std::vector<int> halfmoveClocks;  // per position: plies since a capture or a pawn move
    std::vector<std::string> moves;   // coordinate text, as the engines send and get them
    std::vector<std::string> sanMoves;

    ChessGame();   // gives the position its own ply stack, kept for every game played on it
    ~ChessGame();  // frees the ply stack
    ChessGame(const ChessGame&) = delete;
    ChessGame& operator=(const ChessGame&) = delete;
};

// Whether the FEN names a position the engine accepts (it reads, and it
// passes the position checks). The checks end the process that fails them,
// so this runs them in a child process of its own.
bool isPlayablePosition(const std::string& fen);

// Starts a game from a FEN that isPlayablePosition accepted.
void startGame(ChessGame& game, const std::string& fen);

// The side to move (WHITE or BLACK).
Color sideToMove(const ChessGame& game);

// The legal move the coordinate text names ("e2e4", "e7e8q", castling as
// the king's move), or 0 when it names none.
uint32_t legalMoveOf(ChessGame& game, const std::string& text);

// Plays a legal move, recording its two notations.
void playMove(ChessGame& game, uint32_t move);

// How the game stands after the last move.
GameEnd gameEnd(ChessGame& game);

// The "position ..." line that gives an engine the game so far, optionally
// followed by one more move (the move to ponder on).
std::string positionLine(const ChessGame& game, const std::string& extraMove = "");

// The moves in standard algebraic notation with move numbers, as a game
// record has them ("1. e4 e5 2. Nf3", or "7... Qd8 8. c4" from a FEN with
// Black to move).
std::string movetext(const ChessGame& game);

}  // namespace tarvesk
