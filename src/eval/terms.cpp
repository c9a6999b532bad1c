#include "eval/terms.h"

#include "core/attacks.h"
#include "core/bitboard.h"
#include "eval/material.h"
#include "eval/settings.h"
#include "platform/instruction_sets.h"

namespace tarvesk {

namespace {

constexpr PackedScore S(int opening, int endgame) { return packScore(opening, endgame); }

constexpr int kingDanger[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Passed-pawn terms by rank index from the pawn's own side.
constexpr PackedScore passerFreeSquare[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
constexpr PackedScore passerNoOwnPiece[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
constexpr PackedScore passerNoEnemyPiece[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
constexpr PackedScore passerSafePath[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
constexpr PackedScore passerQueenEnding[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

// Value of the piece standing between a slider and the enemy king, indexed by
// the blocker's code seen from the slider's side: 1..7 own, 9..15 enemy.
struct PinTable {
    PackedScore byBlocker[16];
};
constexpr PinTable bishopPins = {{0, S(3, 5), S(3, 5), S(3, 5), 0, 0, S(3, 5), 0,  //
                                  0, S(2, 5), S(2, 5), 0, 0, 0, S(15, 25), S(10, 20)}};
constexpr PinTable rookPins = {{0, 0, S(3, 5), S(3, 5), S(3, 5), S(3, 5), 0, 0,  //
                                0, S(2, 5), S(2, 5), 0, S(2, 5), S(2, 5), 0, S(10, 20)}};
constexpr PinTable queenDiagonalPins = {{0, S(1, 2), S(2, 4), S(2, 4), 0, 0, S(2, 4), 0,  //
                                         0, 0, S(2, 5), 0, 0, 0, S(2, 5), 0}};
constexpr PinTable queenStraightPins = {{0, 0, S(2, 4), S(2, 4), S(2, 4), S(2, 4), 0, 0,  //
                                         0, 0, S(2, 5), 0, S(2, 5), S(2, 5), 0, 0}};

// A bishop on `square` is trapped by enemy pawns on `first` (and worse with `second`).
struct TrapSquares {
    Square square, first, second;
};
constexpr TrapSquares bishopTraps[12] = {
    {A7, B6, C7}, {H7, G6, F7}, {A6, B5, C6}, {H6, G5, F6}, {B8, C7, D8}, {G8, F7, E8},
    {A2, B3, C2}, {H2, G3, F2}, {A3, B4, C3}, {H3, G4, F3}, {B1, C2, D1}, {G1, F2, E1},
};
constexpr int NO_TRAP = -1;
// The trap of each square (its index in bishopTraps), or NO_TRAP: the
// bishop walk looks its square up instead of scanning the list.
struct TrapIndex {
    int8_t bySquare[64];
};
constexpr TrapIndex trapIndex = [] {
    TrapIndex index{};
    for (int8_t& i : index.bySquare) i = NO_TRAP;
    for (int i = 11; i >= 0; --i) index.bySquare[bishopTraps[i].square] = int8_t(i);
    return index;
}();

// Squares where an own rook is shut in by its own king, by king square
// (White's frame; Black mirrors the ranks).
constexpr Bitboard trappedRookSquares(Square king) {
    switch (king) {
        case B1: return bitOf(A1) | bitOf(A2);
        case C1: return bitOf(A1) | bitOf(B1) | bitOf(A2) | bitOf(B2);
        case F1: return bitOf(G1) | bitOf(H1) | bitOf(G2) | bitOf(H2);
        case G1: return bitOf(H1) | bitOf(H2);
        default: return 0;
    }
}

// Files b..g on ranks 4..6 from the piece's own side.
constexpr Bitboard OUTPOST_FILES = ~(FILE_A | FILE_H);
template <Color Us>
constexpr Bitboard OUTPOST_SQUARES =
    OUTPOST_FILES & (relativeRankMask<Us>(3) | relativeRankMask<Us>(4) | relativeRankMask<Us>(5));

// Squares on ranks strictly ahead of s for side Us.
template <Color Us>
constexpr Bitboard ranksAhead(Square s) {
    const int r = rankOf(s);
    if constexpr (Us == WHITE) return r == 7 ? 0 : ~Bitboard(0) << (8 * (r + 1));
    else return r == 0 ? 0 : (Bitboard(1) << (8 * r)) - 1;
}

// The square of b nearest to Us's first rank, ties broken by the lower file:
// the lowest square in Us's own frame.
template <Color Us>
inline Square relativeLowest(Bitboard b) {
    if constexpr (Us == WHITE) return lowestSquare(b);
    else return lowestSquare(__builtin_bswap64(b)) ^ 56;
}

// The square of b on one file that is furthest ahead for Us.
template <Color Us>
inline Square mostAdvanced(Bitboard b) {
    return Us == WHITE ? highestSquare(b) : lowestSquare(b);
}

constexpr int blockerIndex(Color us, uint8_t code) { return us == WHITE ? code : code ^ 8; }

struct SideWork {
    int attackCount = 0;  // pieces of this side bearing on the enemy king zone
    int attackUnits = 0;
    int threats = 0;      // threats this side makes
};

// What the piece walk of one evaluation shares between its steps.
struct TermWork {
    Position& p;
    PlyState& st;
    Bitboard pawnAttacks[2];
    Bitboard undefended[2];  // each side's men that no pawn of their own protects
    SideWork side[2];
};

template <Color Us>
struct SideView {
    using S = Side<Us>;
    static constexpr Color THEM = S::THEM;
    using T = Side<THEM>;
    const Position& p;
    const TermWork& w;

    Bitboard own(uint8_t code) const { return p.pieceBB[code]; }
    Bitboard ownPieces() const { return p.pieceBB[S::PIECES]; }
    Bitboard theirPieces() const { return p.pieceBB[T::PIECES]; }
    Bitboard ownPawns() const { return p.pieceBB[S::PAWN]; }
    Bitboard theirPawns() const { return p.pieceBB[T::PAWN]; }
    Bitboard ownBishops() const { return p.pieceBB[S::LIGHT_BISHOP] | p.pieceBB[S::DARK_BISHOP]; }
    Bitboard theirBishops() const { return p.pieceBB[T::LIGHT_BISHOP] | p.pieceBB[T::DARK_BISHOP]; }
    Bitboard theirPawnAttacks() const { return w.pawnAttacks[THEM]; }
    Bitboard ownPawnAttacks() const { return w.pawnAttacks[Us]; }
    // Enemy men, pawns and king included, that no pawn of their own protects.
    Bitboard theirUndefended() const { return w.undefended[THEM]; }
    Square theirKing() const { return p.kingSquare<THEM>(); }
    Square ownKing() const { return p.kingSquare<Us>(); }
    Bitboard theirKingZone() const { return attackTables.kingAttacks[theirKing()]; }
    Bitboard ownKingZone() const { return attackTables.kingAttacks[ownKing()]; }
    // No enemy pawn on an adjacent file ahead of s can ever attack it.
    bool noEnemyPawnCanChase(Square s) const {
        return !(attackTables.passedMask[Us][s] & ~attackTables.fileAhead[Us][s] & theirPawns());
    }
    bool onOutpostSquare(Square s) const { return (OUTPOST_SQUARES<Us> & bitOf(s)) && noEnemyPawnCanChase(s); }
};

// Records the piece between slider s and the enemy king on the line family
// whose attacks from s are `lineAttacks`, and scores it from `table`.
template <Color Us, bool Diagonal>
PackedScore linePin(TermWork& w, Square s, Bitboard lineAttacks, const PinTable& table) {
    const Square king = w.p.kingSquare<Side<Us>::THEM>();
    const Bitboard fromKing = Diagonal ? bishopAttacks(king, w.p) : rookAttacks(king, w.p);
    const Bitboard x = lineAttacks & fromKing;
    if (!x) return 0;
    w.st.lineBlockersOf<Us>() |= x;
    const Square blocker = lowestSquare(x);
    w.p.lineSource<Us>()[blocker] = uint8_t(s);
    return table.byBlocker[blockerIndex(Us, w.p.board[blocker])];
}

// Attack set, king-zone pressure, checks and the nearness to the own king
// that every piece shares.
template <Color Us>
PackedScore pieceContact(TermWork& w, const SideView<Us>& v, Square s, Bitboard a, int units, Bitboard zoneTest,
                         PackedScore nearOwnKing, Bitboard ownZoneTest) {
    w.st.attacksBy<Us>() |= a;
    if (a & zoneTest) {
        w.side[Us].attackCount += 1;
        w.side[Us].attackUnits += units;
    }
    if (a & bitOf(v.theirKing())) w.st.checkersOf<Side<Us>::THEM>() |= bitOf(s);
    return (a & ownZoneTest) ? nearOwnKing : 0;
}

// Pins of a slider, unless it gives check: bishops and rooks use their own
// lines, a queen the diagonal table when the king is on one of its diagonals.
// Most sliders share no line with the enemy king even on an empty board:
// that test comes first, and the check test only after it.
template <Color Us>
PackedScore sliderPins(TermWork& w, const SideView<Us>& v, Square s, Bitboard diagonal, Bitboard straight,
                       bool isQueen) {
    const Bitboard king = bitOf(v.theirKing());
    const bool onDiagonal = diagonal && (attackTables.bishopEmptyAttacks[s] & king);
    if (!onDiagonal && !(straight && (attackTables.rookEmptyAttacks[s] & king))) return 0;
    if ((diagonal | straight) & king) return 0;
    return onDiagonal ? linePin<Us, true>(w, s, diagonal, isQueen ? queenDiagonalPins : bishopPins)
                      : linePin<Us, false>(w, s, straight, isQueen ? queenStraightPins : rookPins);
}

template <Color Us>
PackedScore queenTerms(TermWork& w, const SideView<Us>& v, Square q) {
    const Bitboard straight = rookAttacks(q, w.p), diagonal = bishopAttacks(q, w.p);
    const Bitboard a = straight | diagonal;
    PackedScore e = sliderPins(w, v, q, diagonal, straight, true);
    e += pieceContact(w, v, q, a, 40, v.theirKingZone(), S(5, 2), v.ownKingZone());
    e += S(2, 2) * popCount(a & ~(v.theirPawnAttacks() | v.ownPieces()));
    if (a & v.theirUndefended()) e += S(4, 4);
    if (v.theirPawnAttacks() & bitOf(q)) {
        e -= S(8, 12);
        w.side[Side<Us>::THEM].threats += 1;
    }
    if (Side<Us>::relativeRankOf(q) == 6) {
        const Bitboard lastRanks = relativeRankMask<Us>(6) | relativeRankMask<Us>(7);
        if ((bitOf(v.theirKing()) | v.theirPawns()) & lastRanks) {
            e += S(5, 25);
            if ((straight & v.own(Side<Us>::ROOK) & relativeRankMask<Us>(6)) &&
                (bitOf(v.theirKing()) & relativeRankMask<Us>(7)))
                e += S(10, 15);
        }
    }
    return e;
}

template <Color Us>
PackedScore rookFileTerms(const SideView<Us>& v, Square r) {
    const Bitboard ahead = attackTables.fileAhead[Us][r];
    if (ahead & v.ownPawns()) return 0;
    PackedScore e = S(3, 6);
    const Bitboard theirPawnsAhead = ahead & v.theirPawns();
    if (!theirPawnsAhead) {
        const Bitboard guardedMinors =
            ahead & (v.p.pieceBB[Side<SideView<Us>::THEM>::KNIGHT] | v.theirBishops()) & v.theirPawnAttacks();
        if (!guardedMinors) {
            e += S(20, 10);
        } else {
            const Square t = relativeLowest<Us>(guardedMinors);
            const Bitboard besideBelow = attackTables.passedMask[SideView<Us>::THEM][t] &
                                         ~attackTables.fileAhead[SideView<Us>::THEM][t];
            e += (besideBelow & v.ownPawns()) ? S(15, 5) : S(10, 0);
        }
    } else {
        const Square t = relativeLowest<Us>(theirPawnsAhead);
        const Bitboard besideAbove = attackTables.passedMask[Us][t] & ~attackTables.fileAhead[Us][t];
        if (!(besideAbove & v.theirPawns())) e += S(5, 5);
    }
    if (ahead & bitOf(v.theirKing())) e += S(15, 0);
    return e;
}

template <Color Us>
PackedScore rookRankTerms(const SideView<Us>& v, Square r, Bitboard a) {
    const int rank = Side<Us>::relativeRankOf(r);
    const Bitboard king = bitOf(v.theirKing());
    const Bitboard rank8 = relativeRankMask<Us>(7), rank7 = relativeRankMask<Us>(6), rank6 = relativeRankMask<Us>(5);
    if (rank == 7) return (king & rank8) ? S(5, 10) : 0;
    if (rank == 6) {
        if (!((king | v.theirPawns()) & (rank7 | rank8))) return 0;
        const Bitboard heavy = v.own(Side<Us>::QUEEN) | v.own(Side<Us>::ROOK);
        return S(10, 30) + (((king & rank8) && (a & heavy & rank7)) ? S(10, 20) : 0);
    }
    if (rank == 5) return ((king | v.theirPawns()) & (rank6 | rank7 | rank8)) ? S(5, 15) : 0;
    return 0;
}

template <Color Us>
PackedScore rookTerms(TermWork& w, const SideView<Us>& v, Square r) {
    using T = Side<Side<Us>::THEM>;
    const Bitboard a = rookAttacks(r, w.p);
    PackedScore e = sliderPins(w, v, r, 0, a, false);
    e += pieceContact(w, v, r, a, 25, v.theirKingZone(), S(3, 1), v.ownKingZone());
    e += S(2, 3) * popCount(a & ~(v.ownPawns() | v.theirPawnAttacks()));
    const Bitboard undefended = v.theirUndefended();
    if (a & undefended & v.theirPawns()) e += S(2, 3);
    if (a & undefended & (w.p.pieceBB[T::KNIGHT] | v.theirBishops())) e += S(4, 5);
    if (a & w.p.pieceBB[T::QUEEN]) {
        e += S(5, 5);
        w.side[Us].threats += 1;
    }
    if (v.theirPawnAttacks() & bitOf(r)) {
        e -= S(7, 10);
        w.side[Side<Us>::THEM].threats += 1;
    }
    e += rookFileTerms(v, r);
    if (v.onOutpostSquare(r) && (v.ownPawnAttacks() & bitOf(r))) {
        e += S(1, 2);
        if (a & rankMask(rankOf(r)) & (undefended | v.theirKingZone())) e += S(3, 4);
    }
    return e + rookRankTerms(v, r, a);
}

// Own pawns on a bishop's colour count fully, enemy pawns half, for every
// bishop of Us on that colour. Taken after the piece walk, with the pawn
// entry.
template <Color Us>
PackedScore bishopColourPenalty(const Position& p, const PawnEntry& pawns) {
    constexpr Color THEM = Side<Us>::THEM;
    const Bitboard bishops = p.pieceBB[Side<Us>::LIGHT_BISHOP] | p.pieceBB[Side<Us>::DARK_BISHOP];
    const int light = pawns.lightPawns<THEM>() / 2 + pawns.lightPawns<Us>();
    const int dark = pawns.darkPawns<THEM>() / 2 + pawns.darkPawns<Us>();
    return S(light, light) * popCount(bishops & ~DARK_SQUARES) + S(dark, dark) * popCount(bishops & DARK_SQUARES);
}

template <Color Us>
PackedScore trappedBishop(const SideView<Us>& v, Square b) {
    const int index = trapIndex.bySquare[b];
    if (index == NO_TRAP) return 0;
    const TrapSquares& trap = bishopTraps[index];
    if (!(v.theirPawns() & bitOf(trap.first))) return 0;
    return (v.theirPawns() & bitOf(trap.second)) ? S(80, 80) : S(40, 40);
}

// Threats of a bishop or knight on s attacking a: undefended pawns and
// undefended minors of the other kind, any rook or queen; and the threat
// against it by an enemy pawn. Both count toward each side's threat total.
template <Color Us>
PackedScore minorThreats(TermWork& w, const SideView<Us>& v, Square s, Bitboard a, Bitboard otherMinors) {
    using T = Side<Side<Us>::THEM>;
    const Bitboard undefended = v.theirUndefended();
    PackedScore e = 0;
    if (a & undefended & v.theirPawns()) e += S(3, 4);
    if (a & undefended & otherMinors) e += S(5, 5);
    if (a & (w.p.pieceBB[T::QUEEN] | w.p.pieceBB[T::ROOK])) {
        e += S(7, 10);
        w.side[Us].threats += 1;
    }
    if (v.theirPawnAttacks() & bitOf(s)) {
        e -= S(5, 7);
        w.side[Side<Us>::THEM].threats += 1;
    }
    return e;
}

template <Color Us>
PackedScore bishopTerms(TermWork& w, const SideView<Us>& v, Square b, Bitboard minorArea) {
    using T = Side<Side<Us>::THEM>;
    const Bitboard a = bishopAttacks(b, w.p);
    PackedScore e = sliderPins(w, v, b, a, 0, false);
    e += pieceContact(w, v, b, a, 15, v.theirKingZone(), S(2, 1), v.ownKingZone());
    e += S(5, 5) * popCount(a & minorArea & ranksAhead<Us>(b));
    const Bitboard undefended = v.theirUndefended();
    e += minorThreats(w, v, b, a, w.p.pieceBB[T::KNIGHT]);
    const bool light = !isDarkSquare(b);
    const Bitboard colour = light ? ~DARK_SQUARES : DARK_SQUARES;
    e += 2 * popCount(undefended & v.theirPawns() & colour & ranksAhead<Side<Us>::THEM>(b));
    if (v.onOutpostSquare(b) && (v.ownPawnAttacks() & bitOf(b))) {
        e += S(1, 2);
        if (a & (undefended | v.theirKingZone())) e += S(3, 4);
    }
    return e - trappedBishop(v, b);
}

template <Color Us>
PackedScore knightTerms(TermWork& w, const SideView<Us>& v, Square n, Bitboard minorArea) {
    const Bitboard a = attackTables.knightAttacks[n];
    PackedScore e = pieceContact(w, v, n, a, 15, v.theirKingZone() | bitOf(v.theirKing()), S(4, 2),
                                 v.ownKingZone() | bitOf(v.ownKing()));
    e += S(6, 8) * popCount(a & minorArea & ranksAhead<Us>(n));
    const Bitboard undefended = v.theirUndefended();
    e += minorThreats(w, v, n, a, v.theirBishops());
    if (v.onOutpostSquare(n)) {
        e += S(2, 3);
        if (v.ownPawnAttacks() & bitOf(n)) {
            e += S(2, 3);
            if (a & (undefended | v.theirKingZone())) {
                e += S(5, 5);
                if (Side<Us>::relativeRankOf(n) == 4) e += S(2, 2);
                if (fileOf(n) == 3 || fileOf(n) == 4) e += S(3, 3);
            }
        }
    }
    return e;
}

// Pawns and pieces of one side, from that side's point of view.
template <Color Us>
PackedScore pieceWalk(TermWork& w) {
    using S_ = Side<Us>;
    const SideView<Us> v{w.p, w};
    PlyState& st = w.st;
    st.attacksBy<Us>() = v.ownPawnAttacks();
    st.checkersOf<S_::THEM>() = v.ownPawns() & attackTables.pawnAttacks[S_::THEM][v.theirKing()];
    st.lineBlockersOf<Us>() = 0;
    if (v.ownPawnAttacks() & v.theirKingZone()) w.side[Us].attackCount = 1;
    PackedScore e = -S(3, 10) * popCount(S_::forward(v.ownPawns()) & w.p.occupied);

    const Bitboard queenArea = ~(v.theirPawnAttacks() | v.ownPieces());
    const Bitboard minorArea = queenArea | (v.theirPieces() & ~v.theirPawns());
    forEachSquare(v.own(S_::QUEEN), [&](Square s) { e += queenTerms(w, v, s); });
    forEachSquare(v.own(S_::ROOK), [&](Square s) { e += rookTerms(w, v, s); });
    forEachSquare(v.ownBishops(), [&](Square s) { e += bishopTerms(w, v, s, minorArea); });
    forEachSquare(v.own(S_::KNIGHT), [&](Square s) { e += knightTerms(w, v, s, minorArea); });
    return e;
}

template <Color Us>
PackedScore trappedRook(const SideView<Us>& v) {
    const Square king = Side<Us>::relativeSquare(v.ownKing());
    Bitboard trapped = trappedRookSquares(king);
    if (Us == BLACK) trapped = __builtin_bswap64(trapped);
    const Bitboard rooks = trapped & v.own(Side<Us>::ROOK);
    if (!rooks) return 0;
    const Square rook = relativeLowest<Us>(rooks);
    const Bitboard pawnsAhead = attackTables.fileAhead[Us][rook] & v.ownPawns();
    if (!pawnsAhead) return 0;
    const int p = Side<Us>::relativeRankOf(relativeLowest<Us>(pawnsAhead));
    return S(60 - 10 * p, 0);
}

// King terms of Us's king, from Us's point of view.
template <Color Us>
PackedScore kingTerms(TermWork& w, const PawnEntry& pawns) {
    constexpr Color THEM = Side<Us>::THEM;
    const SideView<Us> v{w.p, w};
    PackedScore e = 0;
    if (v.ownKingZone() & v.theirPawns() & ~w.st.attacksBy<THEM>()) e += 5;
    e -= trappedRook(v);
    const Position& p = w.p;
    const int shelter = openingHalf(pawns.shelter<Us>());
    const int minorsAndRooks = popCount(p.pieceBB[Side<THEM>::ROOK] | p.pieceBB[Side<THEM>::KNIGHT] |
                                        p.pieceBB[Side<THEM>::LIGHT_BISHOP] | p.pieceBB[Side<THEM>::DARK_BISHOP]);
    const int d = kingDangerPenalty(w.side[THEM].attackCount, w.side[THEM].attackUnits, shelter,
                                    evalSettings.kingSafetyWeighting, p.pieceBB[Side<THEM>::QUEEN] != 0,
                                    minorsAndRooks);
    return e - S(d, 0);
}

// Heavy pieces of Us on the file next to an enemy king on the edge file.
template <Color Us>
PackedScore cornerKingFiles(const SideView<Us>& v) {
    const int kingFile = fileOf(v.theirKing());
    if (kingFile != 0 && kingFile != 7) return 0;
    const Bitboard next = fileMask(kingFile == 0 ? 1 : 6);
    if (!(next & (v.own(Side<Us>::ROOK) | v.own(Side<Us>::QUEEN)))) return 0;
    return 5 + ((next & (v.ownPawns() | v.theirPawns())) ? 0 : S(5, 15));
}

template <Color Us>
PackedScore passedPawnTerms(const TermWork& w, const PawnEntry& pawns) {
    using S_ = Side<Us>;
    using T = Side<S_::THEM>;
    const SideView<Us> v{w.p, w};
    const Position& p = w.p;
    const uint8_t files = pawns.passedFiles<Us>();
    const int ending = w.st.pieceFlags & ENDING_CLASS_MASK;
    PackedScore e = 0;
    for (unsigned rest = files; rest; rest &= rest - 1) {
        const Bitboard onFile = v.ownPawns() & fileMask(__builtin_ctz(rest));
        if (!onFile) continue;
        const Square q = mostAdvanced<Us>(onFile);
        const int r = S_::relativeRankOf(q);
        if (r < 3) continue;
        const Bitboard ahead = attackTables.fileAhead[Us][q];
        if (ending == ENDING_ROOKS) {
            if (ahead & v.own(S_::ROOK)) e -= r == 6 ? S(100, 100) : r == 5 ? S(25, 25) : 0;
            const int kingFile = fileOf(v.ownKing());
            if ((ahead & bitOf(v.ownKing())) && (kingFile == 0 || kingFile == 7) &&
                (p.pieceBB[T::ROOK] & fileMask(kingFile == 0 ? 1 : 6)))
                e -= 1 << (r - 1);
        }
        if (!p.board[q + S_::PUSH]) e += passerFreeSquare[r];
        if (!(ahead & v.ownPieces())) e += passerNoOwnPiece[r];
        if (!(ahead & v.theirPieces())) e += passerNoEnemyPiece[r];
        if (!(ahead & w.st.attacksBy<S_::THEM>() & ~w.st.attacksBy<Us>())) e += passerSafePath[r];
        if (ending == ENDING_QUEENS) {
            if (r == 6 && (ahead & v.own(S_::QUEEN))) e -= S(10, 10);
            e += passerQueenEnding[r];
        }
    }
    return e;
}

}  // namespace

int kingDangerPenalty(int attackCount, int attackUnits, int shelter, int weighting, bool enemyHasQueen,
                      int enemyMinorsAndRooks) {
    const int v = kingDanger[attackCount > 15 ? 15 : attackCount] * attackUnits / 8 + shelter;
    int d = v * weighting / 1024;
    if (!enemyHasQueen) d = d * enemyMinorsAndRooks / 8;
    return d;
}

TARVESK_INSTRUCTION_SET_COPIES
PackedScore evaluatePieceTerms(Position& position, PawnEntry& pawns, bool pawnsCurrent) {
    PlyState& st = *position.current;
    TermWork w{position, st, {}, {}, {}};
    w.pawnAttacks[WHITE] = pawnAttackSet<WHITE>(position.pieceBB[WHITE_PAWN]);
    w.pawnAttacks[BLACK] = pawnAttackSet<BLACK>(position.pieceBB[BLACK_PAWN]);
    w.undefended[WHITE] = position.pieceBB[WHITE_PIECES] & ~w.pawnAttacks[WHITE];
    w.undefended[BLACK] = position.pieceBB[BLACK_PIECES] & ~w.pawnAttacks[BLACK];

    PackedScore e = st.psqScore;
    e += pieceWalk<WHITE>(w);
    e -= pieceWalk<BLACK>(w);

    const Square whiteKing = position.whiteKingSquare, blackKing = position.blackKingSquare;
    st.whiteAttacks |= attackTables.kingAttacks[whiteKing];
    st.blackAttacks |= attackTables.kingAttacks[blackKing];
    if (attackTables.kingAttacks[whiteKing] & bitOf(blackKing)) {
        st.checkersOfBlackKing |= bitOf(whiteKing);
        st.checkersOfWhiteKing |= bitOf(blackKing);
    }

    if (w.side[WHITE].threats >= 2) e += S(15, 25);
    if (w.side[BLACK].threats >= 2) e -= S(15, 25);
    e += cornerKingFiles(SideView<WHITE>{position, w});
    e -= cornerKingFiles(SideView<BLACK>{position, w});

    if (!pawnsCurrent) probePawnHash(position, pawns);
    e += pawns.score;
    e -= bishopColourPenalty<WHITE>(position, pawns);
    e += bishopColourPenalty<BLACK>(position, pawns);
    e += kingTerms<WHITE>(w, pawns);
    e -= kingTerms<BLACK>(w, pawns);
    e += passedPawnTerms<WHITE>(w, pawns);
    e -= passedPawnTerms<BLACK>(w, pawns);
    return e;
}

}  // namespace tarvesk
