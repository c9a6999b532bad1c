// Endgame tablebases as the rest of the engine sees them: their settings,
// the two flags that decide whether the evaluation consults TripleBases, and
// the probe itself.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

constexpr int TABLEBASE_PATH_SIZE = 1024;  // directory texts hold at most 1023 characters

// The options of the tablebases: the two directories and the TotalBase
// block cache size; for the Syzygy tables their directories (separated by
// ':'), the least depth left (plies) and the most men a search probes, and
// whether a win the fifty-move rule spoils counts as a draw.
struct TablebaseSettings {
    char tripleBaseDirectory[TABLEBASE_PATH_SIZE] = {};
    char totalBaseDirectory[TABLEBASE_PATH_SIZE] = {};
    int32_t totalBaseCacheMegabytes = 1;
    char syzygyPath[TABLEBASE_PATH_SIZE] = {};
    int32_t syzygyProbeDepth = 1;
    bool syzygyFiftyMoveRule = true;
    int32_t syzygyProbeLimit = 7;
};

inline constexpr TablebaseSettings TABLEBASE_DEFAULTS{};
extern TablebaseSettings tablebaseSettings;

struct TablebaseFlags {
    bool tripleBasesLoaded = false;    // set once TripleBase files are in memory, never cleared
    bool tablebaseEvalEnabled = true;  // the evaluation may use TripleBase values
};

extern TablebaseFlags tablebaseFlags;

// Won (+1), drawn (0) or lost (-1) for the side to move, from the loaded
// TripleBases with the captures (and, with five men in check, the evasions)
// played out: a position with five men in check takes the best of its
// evasions and is not looked up itself; any other position the best of its
// stored value and its captures, a winning capture deciding at once. False
// when the position has castling rights, an en-passant square or the side
// not to move in check, when any position reached has no TripleBase, or when
// the evasions go on deeper than the probe follows them (16 plies, less
// where the ply stack or the key history has less room left). Expects the
// attack information of the position to be current; leaves the position as
// it was. Each stored value read counts one tablebase hit in the position.
bool searchTripleBase(Position& position, int& result);

}  // namespace tarvesk
