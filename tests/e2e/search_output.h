// Reading what the engine prints about its searches: the lines split per
// "go", the PV lines taken apart, and moves checked against the engine's
// own move generator in a test position of their own.
#pragma once

#include <string>
#include <vector>

#include "core/position.h"

namespace tarvesk::e2e {

std::vector<std::string> linesOf(const std::string& output);

// The lines of each search: everything after the previous "bestmove" line up
// to and including the next one. Lines after the last "bestmove" are dropped.
std::vector<std::vector<std::string>> searchesOf(const std::string& output);

int countLinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

struct PvReport {
    int multipv = 0;
    int depth = 0;
    bool mate = false;
    int score = 0;       // centipawns, or moves to mate (negative when mated)
    std::string bound;   // "", "upperbound" or "lowerbound"
    std::vector<std::string> moves;
};

// Reads an "info multipv ... pv ..." line; false for any other line.
bool parsePvLine(const std::string& line, PvReport& report);

// The last PV line of a search (multipv 1), which the driver sends at the end.
bool finalPv(const std::vector<std::string>& search, PvReport& report);

// "bestmove X ponder Y": X and Y ("NULL" when absent); false without the line.
bool parseBestMove(const std::vector<std::string>& search, std::string& best, std::string& ponder);

// Lines that are none of the engine's search reports.
std::vector<std::string> malformedLines(const std::vector<std::string>& search);

// The FENs of tests/data/bench.epd.
std::vector<std::string> benchFens();

// A position of the tests' own, set up from a FEN.
Position& testPosition(const std::string& fen);

// Plays the move texts in order; false (and an explanation) at the first that
// is not a legal move of the position it is played in. The position is left
// after the moves made.
bool playLegalMoves(Position& position, const std::vector<std::string>& moves, std::string& explanation);

// The position's key after the moves (which must be legal).
int64_t keyAfter(const std::string& fen, const std::vector<std::string>& moves);

// Every line is one of the search reports, every PV is legal in sequence
// from the root, the "hash" line carries the key after the best move, and
// the best and ponder moves are legal (checked with GoogleTest assertions).
void expectSoundSearch(const std::vector<std::string>& search, const std::string& fen);

// Whether the side to move can force mate within `moves` moves, or (mated)
// whether the side to move is checkmated within `moves` moves whatever it plays.
bool forcesMateWithin(Position& position, int moves);
bool isMatedWithin(Position& position, int moves);

}  // namespace tarvesk::e2e
