// The generator's own small board: two kings and up to three units, with
// legal move generation for either side, en-passant captures, and the moves
// taken back (un-moves) that retrograde analysis walks. Knight, king and
// pawn steps come from the engine's attack tables; sliders use ray masks.
#pragma once

#include <array>
#include <cstdint>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/types.h"
#include "tablebase/totalbase_index.h"

namespace tarvesk::tbgen {

constexpr int UNITS_MAX = 3;
constexpr int NO_SQUARE = -1;

struct Unit {
    uint8_t square;
    uint8_t kind;   // TotalBase code of the White piece: TB_PAWN .. TB_QUEEN
    uint8_t color;  // WHITE or BLACK
};

struct Board {
    uint8_t king[2];  // by colour
    Unit unit[UNITS_MAX];
    int unitCount;
    Bitboard occupied;

    Bitboard colorUnits(Color c) const {
        Bitboard b = 0;
        for (int u = 0; u < unitCount; ++u)
            if (unit[u].color == c) b |= bitOf(unit[u].square);
        return b;
    }
    int unitOn(Square s) const {
        for (int u = 0; u < unitCount; ++u)
            if (unit[u].square == s) return u;
        return -1;
    }
};

// A generated move: the unit that moves (-1 the king), the unit it takes
// (-1 none), the piece a pawn becomes (0 none).
struct GenMove {
    uint8_t from;
    uint8_t to;
    int8_t mover;
    int8_t captured;
    uint8_t promotion;
    bool doublePush;
    bool enPassant;
    bool external() const { return captured >= 0 || promotion != 0; }
};

constexpr int GEN_MOVES_MAX = 128;

namespace boardDetail {

constexpr int DIRECTION_STEP[8][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}, {1, -1}};

struct RayTables {
    Bitboard ray[8][64];  // directions 0-3 go up the square numbers, 4-7 down
    Bitboard between[64][64];
    uint8_t line[64][64];  // 1 rank or file, 2 diagonal, 0 none
};

constexpr RayTables buildRays() {
    RayTables t{};
    for (int d = 0; d < 8; ++d)
        for (Square s = 0; s < 64; ++s) {
            int f = fileOf(s) + DIRECTION_STEP[d][0], r = rankOf(s) + DIRECTION_STEP[d][1];
            Bitboard passed = 0;
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                const Square to = makeSquare(f, r);
                t.ray[d][s] |= bitOf(to);
                t.between[s][to] = passed;
                t.line[s][to] = DIRECTION_STEP[d][0] == 0 || DIRECTION_STEP[d][1] == 0 ? 1 : 2;
                passed |= bitOf(to);
                f += DIRECTION_STEP[d][0];
                r += DIRECTION_STEP[d][1];
            }
        }
    return t;
}

inline constexpr RayTables rays = buildRays();

inline Bitboard rayAttack(int direction, Square s, Bitboard occupied) {
    Bitboard ray = rays.ray[direction][s];
    const Bitboard blockers = ray & occupied;
    if (blockers) ray &= ~rays.ray[direction][direction < 4 ? lowestSquare(blockers) : highestSquare(blockers)];
    return ray;
}

}  // namespace boardDetail

inline Bitboard sliderAttacks(uint8_t kind, Square s, Bitboard occupied) {
    using namespace boardDetail;
    Bitboard attacks = 0;
    const bool straight = kind == TB_ROOK || kind == TB_QUEEN, diagonal = kind == TB_BISHOP || kind == TB_QUEEN;
    for (int d = 0; d < 8; ++d)
        if ((d % 4 < 2) ? straight : diagonal) attacks |= rayAttack(d, s, occupied);
    return attacks;
}

// The squares a unit attacks.
inline Bitboard unitAttacks(const Unit& u, Bitboard occupied) {
    switch (u.kind) {
        case TB_PAWN: return attackTables.pawnAttacks[u.color][u.square];
        case TB_KNIGHT: return attackTables.knightAttacks[u.square];
        default: return sliderAttacks(u.kind, u.square, occupied);
    }
}

// Whether a unit attacks one square (sliders through the line between).
inline bool unitAttacksSquare(const Unit& u, Square s, Bitboard occupied) {
    using namespace boardDetail;
    switch (u.kind) {
        case TB_PAWN: return attackTables.pawnAttacks[u.color][u.square] & bitOf(s);
        case TB_KNIGHT: return attackTables.knightAttacks[u.square] & bitOf(s);
        default: {
            const int line = rays.line[u.square][s];
            if (!line || (rays.between[u.square][s] & occupied)) return false;
            return u.kind == TB_QUEEN || (line == 1) == (u.kind == TB_ROOK);
        }
    }
}

// Whether side `by` attacks the square.
inline bool attacked(const Board& b, Square s, Color by) {
    if (attackTables.kingAttacks[b.king[by]] & bitOf(s)) return true;
    for (int u = 0; u < b.unitCount; ++u)
        if (b.unit[u].color == by && unitAttacksSquare(b.unit[u], s, b.occupied))
            return true;
    return false;
}

inline bool inCheck(const Board& b, Color side) { return attacked(b, b.king[side], opposite(side)); }

inline void removeUnit(Board& b, int u) {
    for (int i = u; i + 1 < b.unitCount; ++i) b.unit[i] = b.unit[i + 1];
    --b.unitCount;
}

// The board after the move (units keep their order; a taken unit leaves it).
inline Board afterMove(const Board& b, const GenMove& m, Color mover) {
    Board c = b;
    c.occupied &= ~bitOf(m.from);
    if (m.enPassant) {
        const Square taken = m.to - Side<WHITE>::PUSH * (mover == WHITE ? 1 : -1);
        c.occupied &= ~bitOf(taken);
    }
    c.occupied |= bitOf(m.to);
    if (m.mover < 0) c.king[mover] = m.to;
    else {
        c.unit[m.mover].square = m.to;
        if (m.promotion) c.unit[m.mover].kind = m.promotion;
    }
    if (m.captured >= 0) removeUnit(c, m.captured);
    return c;
}

namespace boardDetail {

// Moves whose legality needs a look at the board after them: those of the
// king, en-passant captures, every move when in check, and moves of pinned
// units. Any other move of Us cannot leave its king attacked.
template <Color Us>
inline Bitboard originsToTest(const Board& b) {
    constexpr Color Them = opposite(Us);
    const Square king = b.king[Us];
    Bitboard test = bitOf(king);
    for (int u = 0; u < b.unitCount; ++u) {
        const Unit& unit = b.unit[u];
        if (unit.color != Them) continue;
        if (unitAttacksSquare(unit, king, b.occupied)) return ~Bitboard(0);
        if (unit.kind == TB_PAWN || unit.kind == TB_KNIGHT) continue;
        const int line = rays.line[unit.square][king];
        if (!line || (unit.kind != TB_QUEEN && (line == 1) != (unit.kind == TB_ROOK))) continue;
        const Bitboard between = rays.between[unit.square][king] & b.occupied;
        if (between && !(between & (between - 1))) test |= between;  // one piece between: it may be pinned
    }
    return test;
}

// Hands a move to the sink when it does not leave the mover's king
// attacked; false when the sink wants no more moves.
template <Color Us, typename Sink>
inline bool offerIfLegal(const Board& b, const GenMove& m, Bitboard test, Sink& sink) {
    if ((test & bitOf(m.from)) || m.enPassant) {
        const Board c = afterMove(b, m, Us);
        if (inCheck(c, Us)) return true;
    }
    return sink(m);
}

template <Color Us, typename Sink>
inline bool offerPawnMoves(const Board& b, int u, Bitboard theirs, Square epSquare, Bitboard test, Sink& sink) {
    using S = Side<Us>;
    const Square from = b.unit[u].square;
    const auto offer = [&](Square to, int captured, bool doublePush, bool enPassant) {
        if (S::relativeRankOf(to) == 7) {
            for (uint8_t kind : {TB_QUEEN, TB_ROOK, TB_BISHOP, TB_KNIGHT})
                if (!offerIfLegal<Us>(
                        b, GenMove{uint8_t(from), uint8_t(to), int8_t(u), int8_t(captured), kind, false, false}, test,
                        sink))
                    return false;
            return true;
        }
        return offerIfLegal<Us>(
            b, GenMove{uint8_t(from), uint8_t(to), int8_t(u), int8_t(captured), 0, doublePush, enPassant}, test, sink);
    };
    const Square push = from + S::PUSH;
    if (!(b.occupied & bitOf(push))) {
        if (!offer(push, -1, false, false)) return false;
        if (S::relativeRankOf(from) == 1 && !(b.occupied & bitOf(push + S::PUSH)) &&
            !offer(push + S::PUSH, -1, true, false))
            return false;
    }
    for (Bitboard targets = attackTables.pawnAttacks[Us][from] & theirs; targets; targets &= targets - 1) {
        const Square to = lowestSquare(targets);
        if (!offer(to, b.unitOn(to), false, false)) return false;
    }
    if (epSquare != NO_SQUARE && (attackTables.pawnAttacks[Us][from] & bitOf(epSquare)))
        return offer(epSquare, b.unitOn(epSquare - S::PUSH), false, true);
    return true;
}

}  // namespace boardDetail

// Hands every legal move of side Us to sink(const GenMove&), which returns
// false to stop; false when it stopped. epSquare: the square a pawn of the
// other side has just passed with a double step, or NO_SQUARE.
template <Color Us, typename Sink>
inline bool forEachLegalMove(const Board& b, Sink&& sink, Square epSquare = NO_SQUARE) {
    constexpr Color Them = opposite(Us);
    const Bitboard theirs = b.colorUnits(Them);
    const Bitboard targets = ~(b.occupied & ~theirs);  // empty squares and their units; never the king
    const Bitboard test = boardDetail::originsToTest<Us>(b);
    for (Bitboard to = attackTables.kingAttacks[b.king[Us]] & targets; to; to &= to - 1) {
        const Square square = lowestSquare(to);
        if (!boardDetail::offerIfLegal<Us>(
                b, GenMove{b.king[Us], uint8_t(square), -1, int8_t(b.unitOn(square)), 0, false, false}, test, sink))
            return false;
    }
    for (int u = 0; u < b.unitCount; ++u) {
        if (b.unit[u].color != Us) continue;
        if (b.unit[u].kind == TB_PAWN) {
            if (!boardDetail::offerPawnMoves<Us>(b, u, theirs, epSquare, test, sink)) return false;
            continue;
        }
        for (Bitboard to = unitAttacks(b.unit[u], b.occupied) & targets; to; to &= to - 1) {
            const Square square = lowestSquare(to);
            if (!boardDetail::offerIfLegal<Us>(
                    b, GenMove{b.unit[u].square, uint8_t(square), int8_t(u), int8_t(b.unitOn(square)), 0, false, false},
                    test, sink))
                return false;
        }
    }
    return true;
}

// The legal moves of side Us into `moves`; their count.
template <Color Us>
inline int legalMoves(const Board& b, GenMove* moves, Square epSquare = NO_SQUARE) {
    GenMove* out = moves;
    forEachLegalMove<Us>(
        b,
        [&](const GenMove& m) {
            *out++ = m;
            return true;
        },
        epSquare);
    return int(out - moves);
}

inline int legalMoves(const Board& b, Color us, GenMove* moves, Square epSquare = NO_SQUARE) {
    return us == WHITE ? legalMoves<WHITE>(b, moves, epSquare) : legalMoves<BLACK>(b, moves, epSquare);
}

// The legal en-passant captures of Us after the other side's pawn went two
// squares to `pushedTo`.
template <Color Us>
inline int enPassantCaptures(const Board& b, Square pushedTo, GenMove* moves) {
    using S = Side<Us>;
    GenMove* out = moves;
    const auto keep = [&](const GenMove& m) {
        *out++ = m;
        return true;
    };
    const Square passed = pushedTo + S::PUSH;
    const int taken = b.unitOn(pushedTo);
    for (int u = 0; u < b.unitCount; ++u) {
        const Unit& unit = b.unit[u];
        if (unit.color == Us && unit.kind == TB_PAWN && (attackTables.pawnAttacks[Us][unit.square] & bitOf(passed)))
            boardDetail::offerIfLegal<Us>(
                b, GenMove{unit.square, uint8_t(passed), int8_t(u), int8_t(taken), 0, false, true}, ~Bitboard(0), keep);
    }
    return int(out - moves);
}

inline int enPassantCaptures(const Board& b, Color us, Square pushedTo, GenMove* moves) {
    return us == WHITE ? enPassantCaptures<WHITE>(b, pushedTo, moves) : enPassantCaptures<BLACK>(b, pushedTo, moves);
}

// Calls f(predecessor, mover, doublePush, pushedTo) for every board from
// which side Mover reached b with a move that neither took nor promoted;
// mover is the unit that moved, -1 the king. Predecessors
// may be illegal (the other side in check); the caller's tables say so.
template <Color Mover, typename F>
inline void forEachUnmove(const Board& b, F&& f) {
    using S = Side<Mover>;
    const Bitboard empty = ~b.occupied;
    forEachSquare(attackTables.kingAttacks[b.king[Mover]] & empty, [&](Square from) {
        Board p = b;
        p.occupied ^= bitOf(from) | bitOf(b.king[Mover]);
        p.king[Mover] = uint8_t(from);
        f(p, -1, false, NO_SQUARE);
    });
    for (int u = 0; u < b.unitCount; ++u) {
        const Unit& unit = b.unit[u];
        if (unit.color != Mover) continue;
        const auto from = [&](Square origin, bool doublePush) {
            Board p = b;
            p.occupied ^= bitOf(origin) | bitOf(unit.square);
            p.unit[u].square = uint8_t(origin);
            f(p, u, doublePush, doublePush ? Square(unit.square) : Square(NO_SQUARE));
        };
        if (unit.kind != TB_PAWN) {
            forEachSquare(unitAttacks(unit, b.occupied) & empty, [&](Square origin) { from(origin, false); });
            continue;
        }
        const int rank = S::relativeRankOf(unit.square);
        const Square back = unit.square - S::PUSH;
        if (rank >= 2 && (empty & bitOf(back))) {
            from(back, false);
            if (rank == 3 && (empty & bitOf(back - S::PUSH))) from(back - S::PUSH, true);
        }
    }
}

}  // namespace tarvesk::tbgen
