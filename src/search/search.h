// The search subsystem's process-wide state.
#pragma once

#include <cstdint>

namespace tarvesk {

// What the search driver carries from one search to the next.
struct SearchCarry {
    int previousSearchDepth = 1000;
    bool instantMoveAllowed = false;
    bool gameJustReset = false;  // set by a new game, read by the driver and the position command
};

extern SearchCarry searchCarry;

// Clears every table the search learns into: called for a new game.
void clearSearchTables();

}  // namespace tarvesk
