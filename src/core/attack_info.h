// Per-node attack information, the static exchange test, the legality test
// used outside the search and the sort-with-exclusion of generated lists.
//
// computeAttacks must have run for the current ply before any generator,
// see or isLegalMove is used on it.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

// Fills, in the current PlyState, whiteAttacks, blackAttacks (own-occupied
// squares and king steps included), checkersOfWhiteKing, checkersOfBlackKing,
// whiteLineBlockers, blackLineBlockers (the single piece of either colour
// between a slider and the enemy king), and in the Position lineSourceWhite /
// lineSourceBlack (the slider behind each blocker).
void computeAttacks(Position& position);

// Values of the exchange test by piece code.
constexpr int32_t exchangeValue[16] = {
    0, 100, 325, 12345678, 325, 325, 500, 975,
    0, 100, 325, 12345678, 325, 325, 500, 975,
};
constexpr int32_t SEE_MARGIN = -60;

// True when the move of side Us (to move) loses at most 60 on its
// destination square. Meant for captures of a lesser piece and quiet moves.
template <Color Us>
bool see(const Position& position, uint32_t move);
// The same for the side to move.
bool see(const Position& position, uint32_t move);

// Whether a piece of side By attacks square s, from the board part alone
// (pieces and occupancy; the attack information is not read).
template <Color By>
bool isAttackedBy(const Position& position, Square s);

// True when the pseudo-legal move of the side to move does not leave its own
// king attacked. The position is left as it was.
bool isLegalMove(Position& position, uint32_t move);

// Sorts the 0-terminated list [begin, end) by descending word (equal words
// keep their order) and removes every word whose low 15 bits equal m1, m2 or
// m3. Returns the new position of the terminating 0.
uint32_t* sortMoves(uint32_t* begin, uint32_t* end, uint32_t m1, uint32_t m2, uint32_t m3);

}  // namespace tarvesk
