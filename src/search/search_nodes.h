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
//
// The result-move channel: the zero-window routines (all but
// searchShallowInCheck) and searchPv write 0 into the move field of the next
// PlyState at entry; the table move goes there after a table cutoff, and
// every move made overwrites it. On return it holds the move that failed
// high (or the table's move), which internal iterative deepening reads.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/position.h"
#include "search/values.h"

namespace tarvesk {

// The searches go no higher than this many plies above the root, and never
// so high that a move made would run past the key history (every make
// appends to it; the root keeps up to 110 keys of the game there). A node at
// the ceiling returns its static value without searching: the ply stack,
// the key history and the byte-sized height all stay in range.
constexpr int MAX_SEARCH_HEIGHT = 200;

inline bool atSearchCeiling(const Position& position) {
    return position.height >= MAX_SEARCH_HEIGHT || position.keyHistoryCount >= KEY_HISTORY_SIZE - 1;
}

// A limit on the moves a search record makes, for tests and debugging: once
// the record's node count reaches stopAtNodes, the search sets the record's
// stop flag and unwinds as after a stop. The largest value turns it off.
struct NodeLimit {
    uint64_t stopAtNodes = UINT64_MAX;
};

extern NodeLimit nodeLimit;

// Quiescence: captures and, near the horizon, checks and evasions. The depth
// starts at 0 below zero-window nodes and at 1 below PV nodes.
template <Color Us> int qsearch(Position& position, int beta, int depth);
template <Color Us> int qsearchInCheck(Position& position, int beta, int depth);
template <Color Us> int qsearchPv(Position& position, int alpha, int beta, int depth);
template <Color Us> int qsearchPvInCheck(Position& position, int alpha, int beta, int depth);

// Zero-window nodes: shallow (SHALLOW_DEPTH_MAX half-plies or less, in
// search/margins.h), and deep expected-cut and expected-all nodes, in check
// or not.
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

// The fifty-move rule (without looking for mate), or the current key found
// an even number of plies back, at least 4, within the reversible stretch:
// a single repetition counts.
inline bool isDrawByRule(const Position& position) {
    const PlyState& st = *position.current;
    if (st.reversible >= 100) return true;
    if (st.reversible <= 3) return false;
    const int64_t count = position.keyHistoryCount;
    const int64_t last = std::min<int64_t>(st.reversible, count);
    for (int64_t back = 4; back <= last; back += 2)
        if (position.keyHistory[count - back] == st.key) return true;
    return false;
}

}  // namespace tarvesk
