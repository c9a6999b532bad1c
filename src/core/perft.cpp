#include "core/perft.h"

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/make.h"
#include "core/movegen.h"

namespace tarvesk {

namespace {

// Pseudo-legal moves of Us: evasions when in check, else captures then quiets.
template <Color Us>
uint32_t* pseudoLegalMoves(Position& p, uint32_t* out) {
    if (p.current->checkersOf<Us>()) return generateEvasions<Us>(p, out, ~Bitboard(0));
    out = generateCaptures<Us>(p, out, p.pieceBB[Side<Side<Us>::THEM>::PIECES]);
    return generateQuiets<Us>(p, out, p.tables->history);
}

// Makes the move, computes the attacks of the new position and tells
// whether the mover's king is safe; the caller unmakes.
template <Color Us>
bool makeAndTest(Position& p, uint32_t move) {
    makeMove<Us>(p, move);
    computeAttacks(p);
    return (p.current->attacksBy<Side<Us>::THEM>() & bitOf(p.kingSquare<Us>())) == 0;
}

// Where the new position needs no attack information of its own (a leaf,
// or a move only tested for legality), the mover's king is tested after the
// make by looking from its square: the same answer as the whole attack
// computation, at a fraction of the cost.
template <Color Us>
bool makeAndTestKing(Position& p, uint32_t move) {
    makeMove<Us>(p, move);
    return !isAttackedBy<Side<Us>::THEM>(p, p.kingSquare<Us>());
}

template <Color Us>
uint64_t perftBelow(Position& p, int depth) {
    uint32_t list[MAX_MOVES];
    pseudoLegalMoves<Us>(p, list);
    uint64_t leaves = 0;
    for (const uint32_t* m = list; *m; ++m) {
        if (depth == 1) leaves += makeAndTestKing<Us>(p, *m);
        else if (makeAndTest<Us>(p, *m)) leaves += perftBelow<Side<Us>::THEM>(p, depth - 1);
        unmakeMove<Us>(p, *m);
    }
    return leaves;
}

template <Color Us>
uint32_t* legalMovesOf(Position& p, uint32_t* out) {
    uint32_t list[MAX_MOVES];
    pseudoLegalMoves<Us>(p, list);
    for (const uint32_t* m = list; *m; ++m) {
        if (makeAndTestKing<Us>(p, *m)) *out++ = *m;
        unmakeMove<Us>(p, *m);
    }
    *out = 0;
    return out;
}

}  // namespace

uint64_t perft(Position& p, int depth) {
    computeAttacks(p);
    return p.sideToMove == WHITE ? perftBelow<WHITE>(p, depth) : perftBelow<BLACK>(p, depth);
}

uint32_t* legalMoves(Position& p, uint32_t* out) {
    computeAttacks(p);
    return p.sideToMove == WHITE ? legalMovesOf<WHITE>(p, out) : legalMovesOf<BLACK>(p, out);
}

}  // namespace tarvesk
