// The search routines below the root, each one template on the side to move.
//
// Depths are in half-plies (one ply of full-width search costs 2). Every
// routine reads the node's static value, attack sets and check information
// from the current PlyState, which the evaluation filled when the move that
// led here was made. The zero-window routines take only beta: their answer
// is at least beta (fail high) or below it (fail low). The PV routines take
// (alpha, beta) and answer exactly inside the window.
//
// Stopping is cooperative: when the position's stop flag is set, every
// routine takes back its own move and returns 0 at once, storing nothing;
// callers test the flag after every child, so the whole search unwinds to
// the root with the ply stack back where it started.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "search/values.h"

namespace tarvesk {

// Quiescence: captures and, near the horizon, checks and evasions. The depth
// starts at 0 below zero-window nodes and at 1 below PV nodes.
template <Color Us> int qsearch(Position& position, int beta, int depth);
template <Color Us> int qsearchInCheck(Position& position, int beta, int depth);
template <Color Us> int qsearchPv(Position& position, int alpha, int beta, int depth);
template <Color Us> int qsearchPvInCheck(Position& position, int alpha, int beta, int depth);

// Zero-window nodes: shallow (depth 9 or less), and deep expected-cut and
// expected-all nodes, in check or not.
template <Color Us> int searchShallow(Position& position, int beta, int depth);
template <Color Us> int searchShallowInCheck(Position& position, int beta, int depth);
template <Color Us> int searchCut(Position& position, int beta, int depth);
template <Color Us> int searchAll(Position& position, int beta, int depth);
template <Color Us> int searchCutInCheck(Position& position, int beta, int depth);
template <Color Us> int searchAllInCheck(Position& position, int beta, int depth);

// With one move (compared by its low 15 bits) forbidden, does another move
// reach beta? Used by the singular extension and the root's instant move.
template <Color Us> int searchExclude(Position& position, int beta, int depth, uint32_t excludedMove);
template <Color Us> int searchExcludeInCheck(Position& position, int beta, int depth, uint32_t excludedMove);

// Nodes on or near the principal variation, full window.
template <Color Us> int searchPv(Position& position, int alpha, int beta, int depth, bool inCheck);

// The fifty-move rule or a repetition inside the reversible stretch.
bool isDrawByRule(const Position& position);

}  // namespace tarvesk
