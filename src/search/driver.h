// The search driver: what a "go" command runs. It prepares the root and the
// search state, may answer at once from the table, builds and orders the
// root move list, runs the iterative deepening with aspiration windows, and
// after the search has ended (by its limits, a stop, or the last iteration)
// sends the final line and "bestmove".
//
// Two drivers, each one template on the side to move: the normal driver for
// searches under a clock, with the instant move from the table and the move
// classes of the time management, and the analysis driver for untimed
// searches (infinite, fixed depth, fixed move time) and for "AlwaysAnalyze",
// with searchmoves and MultiPV.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "search/search_limits.h"

namespace tarvesk {

// The deepest iteration, in half-plies.
constexpr int ITERATION_DEPTH_MAX = 250;

// Sets the search's limits from the go command's value (applySearchLimits),
// runs the search on the root and returns after "bestmove" has been sent. A stop (from the input read during the
// search, or a limit) sets the root's stop flag; every routine below the root
// then takes its move back and returns, so the driver finds the ply stack at
// the root and reports the result of the last completed root move.
void startSearch(Position& root, const SearchLimits& limits);

// The steps of the driver's preparation, for the tests.

// The root's key is changed by this for its one evaluation at the start of
// a search, so that the evaluation cache cannot answer for it.
constexpr uint64_t ROOT_EVALUATION_KEY_CHANGE = 0x5D3A96C1E0F2B478ULL;

// At the start of a search, on the rebased root: evaluates the root afresh
// with TripleBase values allowed, leaves tablebaseEvalEnabled set exactly
// when that value is not final, and asks the TotalBases for the move. True
// when they decided it: rootBestMove holds it and the "info depth 0" line is
// out; the search is then skipped.
bool decideRootByTotalBases(Position& root);

// The keys of the game's positions from the last irreversible move up to
// the root (the root's last) into the key history, as far as the ply stack
// holds them and not more than 110 plies back. In an untimed search the
// positions before the root that do not occur again an even number of plies
// later are left out (their keys are 0).
void buildRepetitionHistory(Position& root);

// The root move list of an evaluated root: its legal moves (only those of
// searchmoves when asked, unless none of them is legal), ordered: the hash
// move, then captures by victim and capturer, then quiet moves in the order
// of their words.
void buildRootMoves(Position& root, uint32_t hashMove, bool onlySearchMoves);

}  // namespace tarvesk
