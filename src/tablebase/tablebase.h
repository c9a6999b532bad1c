// Endgame tablebases as the rest of the engine sees them: the two flags that
// decide whether the evaluation consults TripleBases, and the probe itself.
#pragma once

#include "core/position.h"

namespace tarvesk {

struct TablebaseFlags {
    bool tripleBasesLoaded = false;    // set once TripleBase files are in memory, never cleared
    bool tablebaseEvalEnabled = true;  // the evaluation may use TripleBase values
};

extern TablebaseFlags tablebaseFlags;

// Won (+1), drawn (0) or lost (-1) for the side to move. Expects the attack
// information of the position to be current. Returns false when the position
// cannot be answered; no TripleBase files are read yet, so it always does.
bool searchTripleBase(Position& position, int& result);

}  // namespace tarvesk
