// Search values: centipawns from the side to move's point of view. A side
// mated at height h (plies from the root) scores h - VALUE_INFINITE; draws
// score 0. Values are stored in the tables exactly as the search produced
// them, with no adjustment of mate scores by ply.
#pragma once

namespace tarvesk {

constexpr int VALUE_INFINITE = 30000;
// The best value of a node before any move has a value.
constexpr int VALUE_NO_MOVE_YET = -32750;
// Values beyond this are mate scores (or tablebase wins).
constexpr int VALUE_MATE_BOUND = 25000;

// Aspiration windows start this wide around the value they expect and
// widen by half on every fail; a window that would reach beyond the limit
// opens to the infinite bound instead.
constexpr int ASPIRATION_WIDTH = 8;
constexpr int ASPIRATION_LIMIT = 25000;

// The value of being mated at the given height.
constexpr int matedAt(int height) { return height - VALUE_INFINITE; }

// Values beyond this are reported as mates: 30000 - 2 * 1024 plies, rounded.
constexpr int MATE_TEXT_BOUND = 27952;

// The moves to the mate a value beyond MATE_TEXT_BOUND gives the side to
// move: a mate at ply p is (p + 1) / 2 moves away.
constexpr int matingMoves(int value) { return (VALUE_INFINITE + 1 - value) / 2; }

}  // namespace tarvesk
