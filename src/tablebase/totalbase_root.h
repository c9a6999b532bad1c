// TotalBases at the root: the probe with the en-passant correction, the
// move a TotalBase chooses, and the root probe that reports it.
//
// The root probe covers what the core and tablebase layers can do; before
// it the search driver evaluates the root once with TripleBases allowed
// (on a changed key) and sets tablebaseEvalEnabled from that evaluation's
// valueFinal, and after it the driver plays the move as its best move.
//
// Choices of this engine:
// - An en-passant capture that loses counts with the true length of the
//   loss (one more than the shortest loss the winner then moves into) rather
//   than as an immediate loss, and when every choice loses, the longest one
//   is the position's: so a double step that allows a losing capture keeps
//   its place in the winner's fastest mate and the loser's longest defence.
// - totalBaseBestMove looks one move deeper only from a lost position, and
//   fails when the tables disagree with themselves: a move of a lost
//   position that does not reach a won one, a won position without a move
//   into a lost one, a drawn one without a move that keeps the draw.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

// The TotalBase byte of the position with its en-passant captures counted.
// The attack information need not be current. False without an answer.
bool probeTotalBaseEp(Position& position, uint8_t& byte);

// The move the TotalBases choose and its distance value h: for a won
// position the byte the move leaves the opponent, for a lost one the byte
// the opponent's best reply then leaves, 2 for a draw. False without one.
bool totalBaseBestMove(Position& position, uint32_t& move, int& h);

// Men on the board, and the same without the White pawns that have a Black
// pawn directly in front (such a pair is one unit in the tablebases).
int menCount(const Position& position);
int reducedMenCount(const Position& position);

// At the start of a search: when the TotalBases decide the root, sends
// "info depth 0 score cp ... pv ..." and returns true with the move.
bool totalBaseRootProbe(Position& root, uint32_t& move);

}  // namespace tarvesk
