// The position command: sets the root position from "startpos" or a FEN
// text, then plays the moves that follow.
#pragma once

#include "core/position.h"

namespace tarvesk {

// text is the command line after "position ".
void positionCommand(Position& position, const char* text);

}  // namespace tarvesk
