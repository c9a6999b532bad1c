#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/types.h"
#include "eval/kpk.h"

using namespace tarvesk;

namespace {

bool adjacent(Square a, Square b) {
    return a != b && std::abs(fileOf(a) - fileOf(b)) <= 1 && std::abs(rankOf(a) - rankOf(b)) <= 1;
}

bool pawnAttacks(Square pawn, Square s) { return rankOf(s) == rankOf(pawn) + 1 && std::abs(fileOf(s) - fileOf(pawn)) == 1; }

bool legalAttackerToMove(Square wk, Square bk, Square pawn) {
    return wk != bk && wk != pawn && bk != pawn && !adjacent(wk, bk) && !pawnAttacks(pawn, bk);
}

bool legalDefenderToMove(Square wk, Square bk, Square pawn) {
    return wk != bk && wk != pawn && bk != pawn && !adjacent(wk, bk);
}

template <typename F>
void forEachKingStep(Square from, F&& f) {
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            const int file = fileOf(from) + df, rank = rankOf(from) + dr;
            if ((df || dr) && file >= 0 && file < 8 && rank >= 0 && rank < 8) f(makeSquare(file, rank));
        }
}

// Whether White to move has a move into a won position, found by plain move
// generation over the stored tables.
bool attackerHasWinningMove(Square wk, Square bk, Square pawn) {
    const Square push = pawn + 8;
    if (rankOf(pawn) == 6 && push != wk && push != bk && (!adjacent(push, bk) || adjacent(push, wk))) return true;
    bool win = false;
    forEachKingStep(wk, [&](Square to) {
        if (to != pawn && to != bk && !adjacent(to, bk) && kpkWon(false, to, bk, pawn)) win = true;
    });
    if (rankOf(pawn) < 6 && push != wk && push != bk) {
        if (kpkWon(false, wk, bk, push)) win = true;
        const Square doublePush = pawn + 16;
        if (rankOf(pawn) == 1 && doublePush != wk && doublePush != bk && kpkWon(false, wk, bk, doublePush)) win = true;
    }
    return win;
}

// Whether Black to move has a legal move and every legal move reaches a won position.
bool defenderLosesWithEveryMove(Square wk, Square bk, Square pawn) {
    int moves = 0;
    bool escape = false;
    forEachKingStep(bk, [&](Square to) {
        if (to == pawn) {
            if (!adjacent(wk, pawn)) escape = true;  // takes the unguarded pawn
            return;
        }
        if (to == wk || adjacent(to, wk) || pawnAttacks(pawn, to)) return;
        ++moves;
        if (!kpkWon(true, wk, to, pawn)) escape = true;
    });
    return moves > 0 && !escape;
}

}  // namespace

TEST(KpkBitbase, EveryLegalPositionFollowsTheWinRule) {
    int attackerWins = 0, defenderWins = 0, faults = 0;
    for (Square pawn = A2; pawn <= H7; ++pawn)
        for (Square wk = 0; wk < 64; ++wk)
            for (Square bk = 0; bk < 64; ++bk) {
                if (legalAttackerToMove(wk, bk, pawn)) {
                    const bool won = kpkWon(true, wk, bk, pawn);
                    attackerWins += won;
                    faults += won != attackerHasWinningMove(wk, bk, pawn);
                }
                if (legalDefenderToMove(wk, bk, pawn)) {
                    const bool won = kpkWon(false, wk, bk, pawn);
                    defenderWins += won;
                    faults += won != defenderLosesWithEveryMove(wk, bk, pawn);
                }
            }
    EXPECT_EQ(faults, 0);
    std::printf("KPK won positions: %d with the attacker to move, %d with the defender to move\n", attackerWins,
                defenderWins);
    EXPECT_GT(attackerWins, 0);
    EXPECT_GT(defenderWins, 0);
}

// The rule above holds for every fixed point; these positions pin down the
// least one (drawn cycles must stay drawn) and the stalemate and corner draws.
TEST(KpkBitbase, KnownPositions) {
    struct Case {
        Square whiteKing, blackKing, pawn;
        bool attackerToMove;
        bool won;
    };
    const Case cases[] = {
        {E6, E8, E5, true, true},    // king in front on the sixth rank wins with either side to move
        {E6, E8, E5, false, true},
        {E5, E7, E4, true, false},   // the defender holds the opposition
        {E5, E7, E4, false, true},   // the defender must give way
        {E6, E8, E7, false, false},  // stalemate
        {E6, E8, E7, true, true},    // Kf6, Kd7, Kf7 and the pawn queens
        {E1, E8, A2, true, false},   // the defender reaches the corner in time
        {G6, H8, H7, false, false},  // rook pawn: stalemate
        {B6, A8, A5, true, false},   // rook pawn with the king in the corner
        {E1, H8, B6, true, true},    // outside the square
        {E1, C7, B6, false, false},  // the defender takes the unguarded pawn
        {E1, D7, B5, true, false},   // inside the square
    };
    for (const Case& c : cases)
        EXPECT_EQ(kpkWon(c.attackerToMove, c.whiteKing, c.blackKing, c.pawn), c.won)
            << c.whiteKing << " " << c.blackKing << " " << c.pawn << " " << c.attackerToMove;
}

// A Black pawn is looked up on the board turned by 180 degrees.
TEST(KpkBitbase, IndexLayout) {
    EXPECT_EQ(kpkIndex(0, 0, A2), 0);
    EXPECT_EQ(kpkIndex(H8, H8, H7), KPK_TABLE_BYTES - 1);
    EXPECT_EQ(kpkIndex(E6, E8, E5), 6 * (E6 * 64 + E8) + 3);
}
