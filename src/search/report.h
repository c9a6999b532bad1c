// Everything the engine tells the interface about a search: score and bound
// texts, the principal-variation lines, the periodic status line and the
// final "bestmove" with its ponder move. The principal variation is not kept
// by the search: it is walked from the PV hash and the main table.
#pragma once

#include <cstdint>

#include "core/move.h"
#include "core/position.h"
#include "platform/memory.h"

namespace tarvesk {

// One MultiPV line: its first move, its value and the window the value was
// found in, and its depth in half-plies.
struct PvLine {
    uint32_t move;
    int32_t value;
    int32_t alpha;
    int32_t beta;
    int32_t depth;
};

// Up to 250 lines and the terminating entry (move 0).
constexpr int PV_LINES_MAX = 256;
// A principal variation holds at most this many moves.
constexpr int PV_LENGTH_MAX = 250;
// Room for the text of the longest principal variation: five characters and
// a blank per move.
constexpr int PV_TEXT_SIZE = PV_LENGTH_MAX * MOVE_TEXT_SIZE + 8;

// Where the game stands at the root, for ending the principal variation
// where the game would end: the keys of the positions before the root since
// the last capture, pawn move or castling (the oldest first), and the
// fifty-move count of the rules, which castling does not reset.
struct GameHistory {
    uint64_t keys[KEY_HISTORY_SIZE];
    int keyCount;
    int fiftyMoveCount;
};

struct SearchReport {
    // A PV or status line passed the output delay in this search (the status
    // line may come from the monitor thread).
    Relaxed<bool> outputStarted{false};
    // The MultiPV lines of the root search; with MultiPV 1 the reporter fills
    // entry 0 itself from the root's result.
    PvLine pvLines[PV_LINES_MAX];
    char pvText[PV_TEXT_SIZE];
    GameHistory game;
};

extern SearchReport searchReport;

// Room for "mate -2147483648" or "cp -2147483648" and the terminating zero.
constexpr int SCORE_TEXT_SIZE = 24;

// Value as "cp N" or "mate N" (negative when the engine is mated), written
// into buffer (SCORE_TEXT_SIZE bytes); returns buffer.
char* scoreText(int value, char* buffer);
// " upperbound" when value <= alpha, " lowerbound" when value >= beta, else "".
char* boundText(int alpha, int value, int beta, char* buffer);

// The game's plies of the fifty-move rule: a line ends in a draw once they
// reach this.
constexpr int FIFTY_MOVE_PLIES = 100;

// Notes the game before the root for the reports of the coming search; runs
// on the root as the position command left it, before the search clears the
// ply stack above the root.
void recordGameHistory(const Position& root);

// Node and tablebase-hit totals of the running search.
uint64_t searchNodes(const Position& position);
uint64_t searchTbHits(const Position& position);

// The "info multipv" lines. With MultiPV 1 the line is the root's best move
// with the given value and window; otherwise the lines of pvLines. elapsed
// in microseconds. A line ends where the game would end: at a position that
// occurs for the third time counting the game before the root, or that the
// fifty-move rule makes a draw; also at the first repetition within the
// line itself.
void sendPv(Position& position, int64_t elapsed, int alpha, int value, int beta);

// The periodic "info time ... cpuload" line.
void sendStatus(const Position& position, int64_t elapsed);

// "hash %lld" with the key after the best move, then "bestmove X ponder Y"
// (or "bestmove NULL" without a move).
void sendBestMove(Position& position);

}  // namespace tarvesk
