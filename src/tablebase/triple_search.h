// The TripleBase probe the evaluation and the root use: the loaded
// TripleBases (tablebase/triplebase.h) with the captures and evasions of the
// position played out.
//
// The path from the option to the evaluation: "VantelTripleBaseDirectory"
// names the directory (tablebaseSettings), the button
// "LoadVantelTripleBases" loads its files (loadTripleBases, which sets
// tablebaseFlags.tripleBasesLoaded), and the evaluation of a position of
// five men or fewer (probeTripleBases in eval/evaluate.cpp) calls
// searchTripleBase while tablebaseFlags.tablebaseEvalEnabled allows it.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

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
