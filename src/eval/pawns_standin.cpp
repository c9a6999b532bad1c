/*
 * Recomputes the entry on each probe without a table; beyond the key and file counts, everything
 * stays zero.
 */
#include "eval/pawns_standin.h"

#include <cstring>

#include "core/bitboard.h"

namespace tarvesk {

void evaluatePawns(const Position& position, PawnEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    entry.keyMix = position.current->pawnKey;
    for (int f = 0; f < 8; ++f) {
        // A file counts once however many pawns it holds: a2, a3 and c2 give 2.
        entry.whiteFileCount += (position.pieceBB[WHITE_PAWN] & fileMask(f)) != 0;
        entry.blackFileCount += (position.pieceBB[BLACK_PAWN] & fileMask(f)) != 0;
    }
}

void probePawnHash(const Position& position, PawnEntry& copy) { evaluatePawns(position, copy); }

template <Color Us>
int kingShelter(const Position&, Square) {
    return 0;
}
// Callers in other source files link against these two instantiations.
template int kingShelter<WHITE>(const Position&, Square);
template int kingShelter<BLACK>(const Position&, Square);

}  // namespace tarvesk
