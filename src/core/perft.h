// Perft: counts the leaves of the legal-move tree to a fixed depth, finding
// legal moves exactly as the search does: captures then quiet moves (or the
// evasions when in check), make, attack computation, own-king test, unmake.
// At the last ply (and in legalMoves) the attack computation is left out:
// the own-king test there looks from the king's square directly.
#pragma once

#include <cstdint>

#include "core/make.h"
#include "core/move.h"
#include "core/position.h"

namespace tarvesk {

// Leaves below the position at the given depth (1 or more). Computes the
// attack information of the current record first.
uint64_t perft(Position& position, int depth);

// The legal moves of the position, 0-terminated, in generation order;
// returns the end of the list. Computes the attack information first.
uint32_t* legalMoves(Position& position, uint32_t* out);

// Per root move: calls report(move, leaves) for every legal root move in
// generation order and returns the total.
template <typename Report>
uint64_t perftDivide(Position& position, int depth, Report&& report) {
    uint32_t list[MAX_MOVES];
    legalMoves(position, list);
    uint64_t total = 0;
    for (const uint32_t* m = list; *m; ++m) {
        makeMove(position, *m);
        const uint64_t leaves = depth <= 1 ? 1 : perft(position, depth - 1);
        unmakeMove(position, *m);
        report(*m, leaves);
        total += leaves;
    }
    return total;
}

}  // namespace tarvesk
