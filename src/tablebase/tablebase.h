// Endgame tablebases as the rest of the engine sees them: their settings,
// the two flags that decide whether the evaluation consults TripleBases, and
// the probe itself.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

constexpr int TABLEBASE_PATH_SIZE = 1024;  // directory texts hold at most 1023 characters

// The options of the tablebases: the two directories and the TotalBase
// block cache size.
struct TablebaseSettings {
    char tripleBaseDirectory[TABLEBASE_PATH_SIZE] = {};
    char totalBaseDirectory[TABLEBASE_PATH_SIZE] = {};
    int32_t totalBaseCacheMegabytes = 1;
};

inline constexpr TablebaseSettings TABLEBASE_DEFAULTS{};
extern TablebaseSettings tablebaseSettings;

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
