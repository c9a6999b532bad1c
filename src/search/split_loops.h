// The move loops of a split point: what every participant of a node shared
// between threads runs on its own copy of the position, beside the nodes
// whose rules they repeat. The split point itself, its lock and the taking
// of moves from the shared picker are the pool's (smp/split.h).
#pragma once

#include "core/position.h"
#include "smp/split.h"

namespace tarvesk {

// Searches the moves of the split point the record helps at, for the
// record's side to move and by the rules of the node that split, until the
// moves run out, a participant fails high or the record is stopped.
void searchSplitMoves(SplitPoint& point, Position& record);

// Stored by the last participant when the moves ran out without a fail
// high, as the node itself would have stored its result.
void storeSplitResult(const SplitPoint& point, Position& record);

}  // namespace tarvesk
