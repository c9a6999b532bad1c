// Start-up: the banner, the static tables, the hash tables and the position
// records, in the order the later steps depend on.
#pragma once

#include "core/position.h"

namespace tarvesk {

// The position the command loop owns: set by the position command, searched by go.
extern Position rootPosition;

// The four banner lines the engine prints first.
void printBanner();

// Everything start-up does before the command loop, without the banner.
// Called once per process.
void initializeEngine();

}  // namespace tarvesk
