// The go command, the stop action and ponderhit: the front end's side of
// starting and ending a search.
#pragma once

#include "core/position.h"

namespace tarvesk {

// Parses a line that begins with "go" (text is the whole line), sets the
// search limits and, when the position is valid, runs the search, which
// sends "bestmove" before this returns.
void goCommand(Position& root, const char* text);

// The stop action: asks the running search to end and report. depth is the
// depth of the iteration that asks (0 from an input poll or a "stop").
void stopSearch(int depth);

// The handler of "ponderhit".
void ponderhit();

}  // namespace tarvesk
