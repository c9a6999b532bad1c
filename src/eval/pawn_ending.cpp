#include "eval/pawn_ending.h"

#include <algorithm>
#include <cstdlib>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "eval/kpk.h"
#include "eval/material.h"

namespace tarvesk {

namespace {

constexpr int RACE_STEP = 50;
constexpr int KPK_WIN_BASE = 250;
constexpr int KPK_WIN_PER_RANK = 75;

// Squares from which Us's king walks the pawn through: the seventh rank in
// front of a pawn on the fifth, the seventh and eighth in front of one on the
// sixth or seventh; a rook pawn only counts its one neighbouring file.
template <Color Us>
Bitboard escortSquares(Square pawn) {
    const int r = Side<Us>::relativeRankOf(pawn);
    if (r < 4) return 0;
    const int f = fileOf(pawn);
    Bitboard files = f == 0 ? fileMask(1) : f == 7 ? fileMask(6) : fileMask(f - 1) | fileMask(f) | fileMask(f + 1);
    Bitboard ranks = rankMask(Side<Us>::relativeRank(6));
    if (r >= 5) ranks |= rankMask(Side<Us>::relativeRank(7));
    return files & ranks;
}

// The square rule: the enemy king cannot reach the promotion square in time.
template <Color Us>
bool outsideSquare(Square pawn, Square enemyKing, bool usToMove) {
    const int r = Side<Us>::relativeRankOf(pawn);
    const int movesToQueen = r == 1 ? 5 : 7 - r;
    const Square promotion = makeSquare(fileOf(pawn), Side<Us>::relativeRank(7));
    return squareDistance(enemyKing, promotion) > movesToQueen + (usToMove ? 0 : 1);
}

// Rank index of Us's most advanced unstoppable passed pawn, 0 when none.
template <Color Us>
int unstoppableRank(const Position& p, uint8_t passedFiles) {
    const Bitboard pawns = p.pieceBB[Side<Us>::PAWN];
    const Square ownKing = p.kingSquare<Us>();
    const Square enemyKing = p.kingSquare<Side<Us>::THEM>();
    const bool usToMove = p.sideToMove == Us;
    int best = 0;
    forEachSquare(passedFiles, [&](int file) {  // bit f of the byte is file f
        const Bitboard onFile = pawns & fileMask(file);
        if (!onFile) return;
        const Square pawn = Us == WHITE ? highestSquare(onFile) : lowestSquare(onFile);
        const bool escorted = escortSquares<Us>(pawn) & bitOf(ownKing);
        const bool freeRun = !(p.pieceBB[Side<Us>::PIECES] & attackTables.fileAhead[Us][pawn]) &&
                             outsideSquare<Us>(pawn, enemyKing, usToMove);
        if (escorted || freeRun) best = std::max(best, Side<Us>::relativeRankOf(pawn));
    });
    return best;
}

template <Color Us>
bool hasPawnFromRank(const Position& p, int r) {
    return (p.pieceBB[Side<Us>::PAWN] & relativeRanksFrom<Us>(r)) != 0;
}

// Race of unstoppable pawns, from Us's (the side to move's) point of view.
template <Color Us>
int raceBonus(const Position& p, const PawnEntry& entry) {
    constexpr Color Them = Side<Us>::THEM;
    const int ours = unstoppableRank<Us>(p, entry.passedFiles<Us>());
    const int theirs = unstoppableRank<Them>(p, entry.passedFiles<Them>());
    int bonus = 0;
    if (ours > theirs && !hasPawnFromRank<Them>(p, ours)) bonus += (ours + 3) * RACE_STEP;
    if (theirs > ours + 1 && !hasPawnFromRank<Us>(p, theirs - 1)) bonus -= (theirs + 3) * RACE_STEP;
    return bonus;
}

void writeAttackSets(Position& p) {
    PlyState& st = *p.current;
    const Square whiteKing = p.whiteKingSquare, blackKing = p.blackKingSquare;
    st.whiteAttacks = pawnAttackSet<WHITE>(p.pieceBB[WHITE_PAWN]) | attackTables.kingAttacks[whiteKing];
    st.blackAttacks = pawnAttackSet<BLACK>(p.pieceBB[BLACK_PAWN]) | attackTables.kingAttacks[blackKing];
    st.checkersOfBlackKing = p.pieceBB[WHITE_PAWN] & attackTables.pawnAttacks[BLACK][blackKing];
    st.checkersOfWhiteKing = p.pieceBB[BLACK_PAWN] & attackTables.pawnAttacks[WHITE][whiteKing];
    if (attackTables.kingAttacks[whiteKing] & bitOf(blackKing)) {
        st.checkersOfBlackKing |= bitOf(whiteKing);
        st.checkersOfWhiteKing |= bitOf(blackKing);
    }
    st.whiteLineBlockers = st.blackLineBlockers = 0;
}

// The draw rules and the exact KPK value for the side X that the value
// favours; value and result are from X's point of view.
template <Color X>
int betterSideValue(const Position& p, int value) {
    using S = Side<X>;
    const Bitboard pawns = p.pieceBB[S::PAWN];
    if (!pawns) return 0;
    const Square defender = p.kingSquare<S::THEM>();
    auto nearCorner = [&](Square corner) {
        return defender == corner || (attackTables.kingAttacks[corner] & bitOf(defender));
    };
    if (!(pawns & ~FILE_H) && nearCorner(S::relativeSquare(H8))) return 0;
    if (!(pawns & ~FILE_A) && nearCorner(S::relativeSquare(A8))) return 0;
    if ((p.current->pieceFlags & ENDING_CLASS_MASK) != ENDING_SINGLE_PAWN) return value;

    // A Black pawn is looked up on the board turned by 180 degrees.
    auto turned = [](Square s) { return X == WHITE ? s : 63 - s; };
    const Square pawn = lowestSquare(pawns);
    if (!kpkWon(p.sideToMove == X, turned(p.kingSquare<X>()), turned(defender), turned(pawn))) return 0;
    const int placement = endgameHalf(p.current->psqScore);
    return KPK_WIN_BASE + KPK_WIN_PER_RANK * S::relativeRankOf(pawn) + (X == WHITE ? placement : -placement);
}

}  // namespace

template <Color Us>
void evaluatePawnEnding(Position& p, int materialValue, int evalScale, const PawnEntry& copy) {
    PlyState& st = *p.current;
    PawnEntry fresh;
    const PawnEntry* entry = &copy;
    if (copy.keyMix != st.pawnKey) {
        fresh = copy;
        evaluatePawns(p, fresh);
        entry = &fresh;
    }
    writeAttackSets(p);

    const int structure = endgameHalf(PackedScore(uint32_t(entry->score) + uint32_t(st.psqScore)));
    int value = (structure + materialValue) * evalScale / 128;
    if (Us == BLACK) value = -value;
    value += raceBonus<Us>(p, *entry);
    if (Us == BLACK) value = -value;

    if (value > 0) value = betterSideValue<WHITE>(p, value);
    else if (value < 0) value = -betterSideValue<BLACK>(p, -value);
    st.staticValue = Us == WHITE ? value : -value;
}

template void evaluatePawnEnding<WHITE>(Position&, int, int, const PawnEntry&);
template void evaluatePawnEnding<BLACK>(Position&, int, int, const PawnEntry&);

void evaluatePawnEnding(Position& position, int materialValue, int evalScale, const PawnEntry& copy) {
    if (position.sideToMove == WHITE) evaluatePawnEnding<WHITE>(position, materialValue, evalScale, copy);
    else evaluatePawnEnding<BLACK>(position, materialValue, evalScale, copy);
}

}  // namespace tarvesk
