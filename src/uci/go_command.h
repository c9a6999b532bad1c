// The go command: the front end's side of starting a search. It reads the
// line into a SearchLimits value (search/search_limits.h) and hands it to
// startSearch, which sets the search's limits from it. "ponderhit" and the
// stop action are the search's own (search/search_limits.h,
// search/time_control.h).
#pragma once

#include "core/position.h"
#include "search/search_limits.h"

namespace tarvesk {

// Parses a line that begins with "go" (text is the whole line) into the
// limits: "depth", "nodes", "mate", "movetime", "infinite", "ponder", the
// clock words
// "wtime", "btime", "winc", "binc", "movestogo", and "searchmoves" followed
// by moves. Any other word before "searchmoves" ends the process with
// "go string: %s". Writes nothing but the limits; does not search.
void parseGoCommand(const Position& root, const char* text, SearchLimits& limits);

// The go command: parses the line and, when the position is valid, runs the
// search, which sends "bestmove" before this returns. A "ucinewgame" that
// came during the search is carried out afterwards.
void goCommand(Position& root, const char* text);

}  // namespace tarvesk
