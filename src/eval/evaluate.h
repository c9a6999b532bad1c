// The static evaluation.
//
// evaluate() is called after every move the search makes. It writes the
// value (side to move's view) and the attack and check information into the
// current PlyState. Work is saved by an evaluation cache keyed by the
// position key, by a lazy estimate from the previous ply when the result
// cannot matter for the caller's window, and by the material table and pawn
// hash.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "core/score.h"

namespace tarvesk {

// Values beyond this (either way) are tablebase results or mates: final.
constexpr int TABLEBASE_VALUE_BOUND = 15000;
// A tablebase win is worth this, less a step per ply from the root and per
// two men on the board.
constexpr int TABLEBASE_WIN_VALUE = 21000;
constexpr int TABLEBASE_DISTANCE_STEP = 64;

// The window that asks for an exact value: no estimate can fall outside it.
constexpr int FULL_WINDOW_LOW = -0x7FFF0000;
constexpr int FULL_WINDOW_HIGH = 0x7FFF0000;

constexpr int EVAL_CACHE_SIZE = 32768;

// Entry: the position key with its low 16 bits cleared, OR the value (side to
// move's view) as an unsigned 16-bit pattern; slot = key & 0x7FFF. Each
// search thread has a cache of its own, picked by the thread number of the
// position record it evaluates: every evaluation writes its slot, and a
// shared cache had those lines move from core to core all the time, while
// the threads, each in its own subtree, found little in each other's
// entries. A one-thread search uses thread 0's cache alone. Each entry is
// still read and written with one relaxed atomic access of its 64 bits (on
// x86 a plain load or store), as when the threads shared one cache. A key
// that merely shares its top 48 bits gives another position's value at worst.
struct EvalCache {
    uint64_t entries[EVAL_CACHE_SIZE];
};

struct EvalCaches {
    EvalCache thread[THREAD_COUNT_MAX];
};

extern EvalCaches evalCaches;

inline uint64_t& evalCacheSlot(const Position& position, uint64_t key) {
    return evalCaches.thread[position.threadIndex].entries[key & (EVAL_CACHE_SIZE - 1)];
}

// Empties every thread's cache.
void clearEvalCache();

// Evaluates the current position. [lowBound, highBound] is the caller's window
// from the view of the side that made the last move; `move` is the move that
// led here (0 for none).
void evaluate(Position& position, int lowBound, int highBound, uint32_t move);

// The value of a tablebase result for the side to move (+1 won, 0 drawn, -1
// lost): 0 for a draw; a win TABLEBASE_WIN_VALUE less 64 per ply from the
// root and per two men, plus the material (materialValue, White's view) for
// the side to move; a loss the opposite.
int tablebaseValue(const Position& position, int result, int materialValue);

// The packed score blended by the game phase (0..32, larger values count as
// 32): ((32 - p) * endgame + p * opening) / 32, truncated toward zero.
int interpolate(PackedScore s, int phase);

// Penalty for the side mating with bishop and knight: 10 * (2 * distance of
// the defending king to the nearer corner of the bishop's colour + distance
// to the nearest edge).
int bishopKnightCornerPenalty(Square defendingKing, bool lightBishop);

// Pulls a value toward 0 once more than 50 reversible plies have passed.
int fiftyMoveDamping(int value, int reversible);

}  // namespace tarvesk
