// The go command, the stop action and ponderhit: the front end's side of
// starting and ending a search.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/text.h"
#include "search/time_allocation.h"
#include "search/time_control.h"

namespace tarvesk {

// What the words of a go command ask for, times in microseconds.
struct GoRequest {
    int depthLimit = DEPTH_LIMIT_MAX;  // "depth", at least 1
    int64_t moveTime = 0;              // "movetime", at least 1 ms; 0 when missing
    GoClocks clocks;                   // "wtime", "btime", "winc", "binc", "movestogo"
    bool infinite = false;
    bool ponder = false;
};

// Reads the words after the first ("go") into the request and the
// searchmoves list. Every word after "searchmoves" that is no keyword names
// a root move (a word that cannot name one is dropped). False when a word
// before "searchmoves" is no keyword; it is copied to unknownWord. Numbers
// saturate instead of wrapping; a keyword at the end of the line reads 0.
bool parseGoCommand(const Position& root, const char* line, GoRequest& request, SearchMoves& moves,
                    char (&unknownWord)[WORD_BUFFER_SIZE]);

// Parses a line that begins with "go" (text is the whole line), sets the
// search limits and, when the position is valid, runs the search, which
// sends "bestmove" before this returns. An unknown word ends the process
// with "go string: %s".
void goCommand(Position& root, const char* text);

// The stop action: asks the running search to end and report. depth is the
// depth of the iteration that asks (0 from an input poll or a "stop").
void stopSearch(int depth);

// The handler of "ponderhit".
void ponderhit();

}  // namespace tarvesk
