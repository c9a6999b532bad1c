// What a go command asks of a search, as a value: the front end's parser
// (uci/go_command.h) fills it, and starting the search (startSearch) takes
// it and sets the search's limits and clock state (search/time_control.h)
// from it, the time allocation (search/time_allocation.h) included.
// "ponderhit" is the one change of the limits while a search runs.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "search/time_control.h"

namespace tarvesk {

// The clock words of a go command. Times in microseconds; a word that was
// not given is 0 and its flag false.
struct ClockWords {
    int64_t whiteTime, blackTime;
    int64_t whiteIncrement, blackIncrement;
    int32_t movesToGo;
    bool whiteTimeGiven, blackTimeGiven;
};

struct SearchLimits {
    int depth = DEPTH_LIMIT_NONE;       // "depth": an iteration of this depth (plies) ends the search
    uint64_t nodes = NODE_LIMIT_NONE;   // "nodes": the search ends once it has made this many moves
    int mate = MATE_LIMIT_NONE;         // "mate": the search ends once it has a mate in this many moves
    int64_t moveTime = TIME_UNLIMITED;  // "movetime": the only time limit when given
    ClockWords clock{};
    bool infinite = false;  // "infinite": bestmove waits for "stop"
    bool ponder = false;    // "ponder": bestmove waits for "ponderhit" or "stop"
    // "searchmoves": the moves, 0-terminated (not set: the parser writes as
    // many as it reads and the terminator).
    bool searchMovesGiven = false;
    int32_t searchMoveCount = 0;
    uint32_t searchMoves[SEARCH_MOVES_MAX + 1];
};

// Sets the limits and clock state of the coming search from the value: the
// depth, node and mate limits, the move time or else the allocation of the side to move's
// clock (which also advances the time-control period), the search moves,
// and the flags of an infinite or ponder search; clears the stop request
// and the per-search time-check state. The first step of startSearch.
void applySearchLimits(const Position& root, const SearchLimits& limits);

// "ponderhit": only while pondering, the search stops holding back its best
// move and counts its hard limit from now.
void ponderhit();

}  // namespace tarvesk
