// Stand-in for the FEN reader until it lands.
#pragma once

#include "core/position.h"

namespace tarvesk {

// Sets the position from a FEN text; returns the character after it.
const char* loadFen(Position& position, const char* text);

}  // namespace tarvesk
