// Pseudo-legal move generation.
//
// Every generator writes move words (core/move.h), already carrying their
// ordering score, from out onward without gaps, ends the list with a 0 word
// and returns a pointer to that 0. The caller's array must hold MAX_MOVES
// words. The attack information of the current ply (computeAttacks) must be
// up to date. Moves that leave the mover's king attacked are not filtered.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/thread_tables.h"

namespace tarvesk {

// Not in check: en passant (whatever targets holds), captures of pieces in
// targets, queen promotions, and knight promotions that give check.
template <Color Us>
uint32_t* generateCaptures(const Position& position, uint32_t* out, Bitboard targets);

// Not in check: castling, quiet moves scored by the given history table
// (CHECK_FLAG on direct checks), and the promotions the capture generator
// leaves out.
template <Color Us>
uint32_t* generateQuiets(const Position& position, uint32_t* out, const HistoryTable& history);

// Not in check: quiet moves whose gain in the given table reaches threshold,
// scored by that gain and sorted by descending word.
template <Color Us>
uint32_t* generateGainQuiets(const Position& position, uint32_t* out, int threshold, const GainTable& gains);

// In check: king steps, and with a single checker its capture and the
// interpositions; destinations limited to targets.
template <Color Us>
uint32_t* generateEvasions(const Position& position, uint32_t* out, Bitboard targets);

// Not in check: quiet moves that give check (discovered, direct, pawn pushes).
// targets holds the enemy pieces whose captures the caller already has;
// they are never destinations.
template <Color Us>
uint32_t* generateQuietChecks(const Position& position, uint32_t* out, Bitboard targets);

// Dispatchers on the side to move. generateCaptures keeps only enemy pieces
// of targets; generateEvasions allows every destination.
uint32_t* generateCaptures(const Position& position, uint32_t* out, Bitboard targets);
uint32_t* generateQuiets(const Position& position, uint32_t* out, const HistoryTable& history);
uint32_t* generateGainQuiets(const Position& position, uint32_t* out, int threshold, const GainTable& gains);
uint32_t* generateEvasions(const Position& position, uint32_t* out);
uint32_t* generateQuietChecks(const Position& position, uint32_t* out, Bitboard targets);

}  // namespace tarvesk
