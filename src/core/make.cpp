#include "core/make.h"

#include <cstring>

#include "core/attacks.h"
#include "core/move.h"
#include "core/piece_tables.h"

namespace tarvesk {

void makeMove(Position& p, uint32_t move) {
    --p.nodes;  // the move is not one the search made
    if (p.sideToMove == WHITE)
        makeMove<WHITE>(p, move);
    else
        makeMove<BLACK>(p, move);
}

void unmakeMove(Position& p, uint32_t move) {
    if (p.sideToMove == WHITE)
        unmakeMove<BLACK>(p, move);
    else
        unmakeMove<WHITE>(p, move);
}

void makeNullMove(Position& p) {
    ++p.nodes;
    PlyState* previous = p.current;
    previous->savedPieceFlags = previous->pieceFlags;
    PlyState* st = previous + 1;
    std::memcpy(static_cast<void*>(st), previous, NULL_MOVE_COPY_BYTES);
    p.current = st;
    st->key = keyAfterNullMove(*previous);
    p.sideToMove ^= 1;
    ++p.height;
    st->reversible += st->reversible != makeDetail::REVERSIBLE_MAX;
    st->epSquare = 0;
    st->staticValue = -5 - previous->staticValue;
    st->positionalValue = previous->positionalValue;
    st->valueSpecial = previous->valueSpecial;
    st->pieceFlags = previous->pieceFlags & 0xFC;
    st->move = 0;
    // The checker sets belong with the attack sets copied above; the record
    // would otherwise keep whatever an earlier ply left there.
    st->checkersOfWhiteKing = previous->checkersOfWhiteKing;
    st->checkersOfBlackKing = previous->checkersOfBlackKing;
    p.keyHistory[++p.keyHistoryCount] = st->key;
}

void unmakeNullMove(Position& p) {
    --p.current;
    --p.keyHistoryCount;
    --p.height;
    p.sideToMove ^= 1;
    p.current->pieceFlags = p.current->savedPieceFlags;
}

}  // namespace tarvesk
