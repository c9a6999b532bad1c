/*
 * Fills the current ply's attack sets, checkers and line blockers, and records in the Position
 * which slider stands behind each blocker. For each side, one pass covers king, knights and
 * sliders, and another adds the pawns. The first pass assigns the attack and checker sets and the
 * pawn pass only adds to them, so the pawns must come second.
 */
#include "core/attack_info_standin.h"

#include "core/attacks.h"

namespace tarvesk {

namespace {

template <Color Us>
void sideAttacks(Position& p) {
    using S = Side<Us>;
    PlyState& st = *p.current;
    const Square theirKing = p.kingSquare<S::THEM>();
    const Bitboard theirKingBit = bitOf(theirKing);
    Bitboard& attacks = st.attacksBy<Us>();
    Bitboard& checkers = st.checkersOf<S::THEM>();
    attacks = attackTables.kingAttacks[p.kingSquare<Us>()];
    checkers = (attacks & theirKingBit) ? bitOf(p.kingSquare<Us>()) : 0;
    forEachSquare(p.pieceBB[S::KNIGHT], [&](Square s) {
        attacks |= attackTables.knightAttacks[s];
        if (attackTables.knightAttacks[s] & theirKingBit) checkers |= bitOf(s);
    });
    auto slider = [&](Square s, bool diagonal, bool straight) {
        const Bitboard a = (diagonal ? bishopAttacks(s, p) : 0) | (straight ? rookAttacks(s, p) : 0);
        attacks |= a;
        if (a & theirKingBit) {
            checkers |= bitOf(s);
            return;
        }
        // A rook on a1 and a king on a8 with one piece on a4 both reach a4, so the intersection is
        // a4. With pieces on a3 and a6 the two rays stop short of each other and it is empty.
        Bitboard x = 0;
        if (diagonal && (attackTables.bishopEmptyAttacks[s] & theirKingBit))
            x = bishopAttacks(s, p) & bishopAttacks(theirKing, p);
        else if (straight && (attackTables.rookEmptyAttacks[s] & theirKingBit))
            x = rookAttacks(s, p) & rookAttacks(theirKing, p);
        else
            return;
        st.lineBlockersOf<Us>() |= x;
        // Entries are not cleared, so one means something only while its square is in the blocker
        // set.
        if (x) p.lineSource<Us>()[lowestSquare(x)] = uint8_t(s);
    };
    forEachSquare(p.pieceBB[S::LIGHT_BISHOP] | p.pieceBB[S::DARK_BISHOP], [&](Square s) { slider(s, true, false); });
    forEachSquare(p.pieceBB[S::ROOK], [&](Square s) { slider(s, false, true); });
    forEachSquare(p.pieceBB[S::QUEEN], [&](Square s) { slider(s, true, true); });
}

template <Color Us>
void pawnAttacks(Position& p) {
    using S = Side<Us>;
    PlyState& st = *p.current;
    forEachSquare(p.pieceBB[S::PAWN], [&](Square s) {
        st.attacksBy<Us>() |= attackTables.pawnAttacks[Us][s];
        if (attackTables.pawnAttacks[Us][s] & bitOf(p.kingSquare<S::THEM>())) st.checkersOf<S::THEM>() |= bitOf(s);
    });
}

}  // namespace

void computeAttacks(Position& p) {
    // The slider code only ORs into these sets, so bits left in the ply entry would otherwise
    // survive.
    p.current->whiteLineBlockers = p.current->blackLineBlockers = 0;
    sideAttacks<WHITE>(p);
    sideAttacks<BLACK>(p);
    pawnAttacks<WHITE>(p);
    pawnAttacks<BLACK>(p);
}

}  // namespace tarvesk
