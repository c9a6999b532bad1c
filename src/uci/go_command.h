// The go command and ponderhit: the front end's side of starting a search.
// The stop action is the search's own (search/time_control.h).
#pragma once

#include "core/position.h"

namespace tarvesk {

// Parses a line that begins with "go" (text is the whole line) into the
// search limits: "depth", "nodes", "mate", "movetime", "infinite", "ponder", the clock words
// "wtime", "btime", "winc", "binc", "movestogo", and "searchmoves" followed
// by moves. Any other word before "searchmoves" ends the process with
// "go string: %s". Does not search.
void parseGoCommand(const Position& root, const char* text);

// The go command: parses the line and, when the position is valid, runs the
// search, which sends "bestmove" before this returns. A "ucinewgame" that
// came during the search is carried out afterwards.
void goCommand(Position& root, const char* text);

// The handler of "ponderhit".
void ponderhit();

}  // namespace tarvesk
