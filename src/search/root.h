// The root search: one iteration of the iterative deepening over the root
// move list, and the result it leaves for the driver and the reports.
//
// Three routines, each one template on the side to move: searchRoot for the
// normal driver (late root moves reduced, the move classes kept for the time
// management), searchRootAnalysis for the analysis driver (late moves
// verified more deeply in untimed searches) and searchRootMultiPv, which it
// hands over to when "MultiPV" is above 1. Depths are in half-plies. When the
// position's stop flag is found set after a move they return 0 at once; the
// result of the last completed move stays in the record.
//
// In a multi-threaded search the root too offers its moves after the first
// to idle threads, as a root split point (smp/split.h): each participant
// searches the moves it takes as the root's own loop would, and reports
// each value to this record under the split point's lock, which keeps the
// best move, value, PV line and move values consistent.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "platform/memory.h"

namespace tarvesk {

struct RootMove {
    uint32_t move;   // low 15 bits during an iteration; ordering bits while the list is built
    int32_t value;   // the value found in the last iteration
    uint64_t nodes;  // nodes its subtree took in the last iteration
};

// Legal moves of a position are at most 218; the list ends with move 0.
constexpr int ROOT_MOVES_MAX = 256;

struct RootSearch {
    RootMove moves[ROOT_MOVES_MAX];
    int moveCount = 0;

    // The result of the search so far.
    uint32_t rootBestMove = 0;
    // Read by the mate limit's check on the monitor thread of a
    // multi-threaded search.
    Relaxed<int> rootValue{0};
    int rootDepth = 0;  // half-plies
    int previousIterationValue = 0;
    int iterationAlpha = 0;  // the lower bound of the window the iteration started with

    // Move classes for the time management: an easy move (no other root move
    // came close since the first iteration), a battle (another root move
    // threatened to be better in this iteration), a bad score (the best value
    // fell by more than 25 against the previous iteration). The search writes
    // them while the monitor thread of a multi-threaded search reads them.
    Relaxed<bool> easyMove{false};
    Relaxed<bool> battleMove{false};
    Relaxed<bool> badScore{false};
};

extern RootSearch rootSearch;

template <Color Us> int searchRoot(Position& position, int alpha, int beta, int depth);
template <Color Us> int searchRootAnalysis(Position& position, int alpha, int beta, int depth);
template <Color Us> int searchRootMultiPv(Position& position, int depth);

struct SplitPoint;
// The move loop of a participant of a root split point, on its copy of the root.
template <Color Us> void searchRootSplitMoves(SplitPoint& point, Position& record);

}  // namespace tarvesk
