#include "core/attack_info.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/attacks.h"
#include "core/move.h"
#include "platform/instruction_sets.h"

namespace tarvesk {

namespace {

constexpr bool isDiagonalLine(int kind) { return kind == LINE_ANTI_DIAGONAL || kind == LINE_DIAGONAL; }

Bitboard bishopsAndQueens(const Position& p) {
    return p.pieceBB[WHITE_LIGHT_BISHOP] | p.pieceBB[WHITE_DARK_BISHOP] | p.pieceBB[WHITE_QUEEN] |
           p.pieceBB[BLACK_LIGHT_BISHOP] | p.pieceBB[BLACK_DARK_BISHOP] | p.pieceBB[BLACK_QUEEN];
}

Bitboard rooksAndQueens(const Position& p) {
    return p.pieceBB[WHITE_ROOK] | p.pieceBB[WHITE_QUEEN] | p.pieceBB[BLACK_ROOK] | p.pieceBB[BLACK_QUEEN];
}

// The sets one side's pieces produce, gathered in locals so that the
// compiler can keep them in registers and store each once.
struct SideAttackSets {
    Bitboard attacks = 0;
    Bitboard checkers = 0;  // our pieces giving check to the enemy king
    Bitboard blockers = 0;  // single pieces between one of our sliders and the enemy king
};

// Sliders of Us: attack sets, checks of the enemy king, and the single
// piece standing between a slider and that king on a common line.
template <Color Us, bool Diagonal, bool Straight>
void addSliderAttacks(Position& p, Bitboard sliders, SideAttackSets& sets) {
    constexpr Color Them = opposite(Us);
    const Square king = p.kingSquare<Them>();
    const Bitboard kingBit = bitOf(king);
    forEachSquare(sliders, [&](Square s) {
        const Bitboard diagonal = Diagonal ? bishopAttacks(s, p) : 0;
        const Bitboard straight = Straight ? rookAttacks(s, p) : 0;
        sets.attacks |= diagonal | straight;
        // Most sliders share no line with the king even on an empty board:
        // that test comes first, the check test only after it. Two or more
        // pieces between slider and king leave the intersection empty.
        const bool onDiagonal = Diagonal && (attackTables.bishopEmptyAttacks[s] & kingBit);
        if (!onDiagonal && !(Straight && (attackTables.rookEmptyAttacks[s] & kingBit))) return;
        if ((diagonal | straight) & kingBit) {
            sets.checkers |= bitOf(s);
            return;
        }
        const Bitboard between = onDiagonal ? diagonal & bishopAttacks(king, p) : straight & rookAttacks(king, p);
        if (between) {
            sets.blockers |= between;
            p.lineSource<Us>()[lowestSquare(between)] = uint8_t(s);
        }
    });
}

template <Color Us>
void computeSideAttacks(Position& p) {
    using S = Side<Us>;
    constexpr Color Them = opposite(Us);
    const Square ownKing = p.kingSquare<Us>();
    const Bitboard enemyKing = bitOf(p.kingSquare<Them>());
    SideAttackSets sets;
    sets.attacks = attackTables.kingAttacks[ownKing];
    // Adjacent kings only occur in an illegal position; recording them exposes it.
    if (sets.attacks & enemyKing) sets.checkers = bitOf(ownKing);
    forEachSquare(p.pieceBB[S::KNIGHT], [&](Square s) {
        sets.attacks |= attackTables.knightAttacks[s];
        if (attackTables.knightAttacks[s] & enemyKing) sets.checkers |= bitOf(s);
    });
    addSliderAttacks<Us, true, false>(p, p.pieceBB[S::LIGHT_BISHOP] | p.pieceBB[S::DARK_BISHOP], sets);
    addSliderAttacks<Us, false, true>(p, p.pieceBB[S::ROOK], sets);
    addSliderAttacks<Us, true, true>(p, p.pieceBB[S::QUEEN], sets);
    const Bitboard pawns = p.pieceBB[S::PAWN];
    sets.attacks |= pawnAttackSet<Us>(pawns);
    sets.checkers |= pawns & attackTables.pawnAttacks[Them][p.kingSquare<Them>()];
    PlyState& st = *p.current;
    st.attacksBy<Us>() = sets.attacks;
    st.checkersOf<Them>() = sets.checkers;
    st.lineBlockersOf<Us>() = sets.blockers;
}

// Least valuable attacker of side C among attackers: removes it, uncovers the
// slider behind it (only squares in usable count) and returns its exchange
// value; KING_ONLY when just the king of C attacks, 0 when nothing does.
constexpr int KING_ONLY = -1;

template <Color C>
int takeLeastValuable(const Position& p, Bitboard& attackers, Bitboard usable, Square to) {
    using S = Side<C>;
    struct Kind {
        Bitboard pieces;
        int value;
        bool slider;
    };
    const Kind kinds[5] = {
        {p.pieceBB[S::PAWN], 100, false},
        {p.pieceBB[S::KNIGHT], 325, false},
        {p.pieceBB[S::LIGHT_BISHOP] | p.pieceBB[S::DARK_BISHOP], 325, true},
        {p.pieceBB[S::ROOK], 500, true},
        {p.pieceBB[S::QUEEN], 975, true},
    };
    for (const Kind& kind : kinds) {
        const Bitboard candidates = attackers & kind.pieces;
        if (!candidates) continue;
        const Square s = lowestSquare(candidates);
        attackers ^= bitOf(s);
        if (kind.slider) {
            const int line = attackTables.lineType[s][to];
            const Bitboard family = isDiagonalLine(line) ? bishopsAndQueens(p) : rooksAndQueens(p);
            attackers |= lineAttack(line, s, p) & usable & family;
        }
        return kind.value;
    }
    return (attackers & p.pieceBB[S::KING]) ? KING_ONLY : 0;
}

// Flips a piece on or off a square in the board part of a record.
void togglePiece(Position& p, Square s, uint8_t code) {
    const Bitboard bit = bitOf(s);
    p.pieceBB[code] ^= bit;
    p.pieceBB[code & 8] ^= bit;
    toggleOccupancy(p, s);
}

// Plays the move on a copy of the board part and looks at the mover's king
// there. This gives the answer of making the move and recomputing the
// attacks, without touching the record's ply stack.
template <Color Us>
bool isLegalMoveOf(const Position& position, uint32_t move) {
    using S = Side<Us>;
    const Square from = moveFrom(move), to = moveTo(move);
    Position board;
    std::memcpy(static_cast<void*>(&board), &position, offsetof(Position, lineSourceWhite));
    const uint8_t mover = position.board[from];
    const uint8_t captured = position.board[to];
    togglePiece(board, from, mover);
    if (captured) togglePiece(board, to, captured);
    togglePiece(board, to, mover);
    if (moveKind(move) == KIND_EN_PASSANT) togglePiece(board, to - S::PUSH, Side<opposite(Us)>::PAWN);
    if (moveKind(move) == KIND_CASTLING) {
        const bool kingSide = to > from;
        togglePiece(board, S::relativeSquare(kingSide ? H1 : A1), S::ROOK);
        togglePiece(board, S::relativeSquare(kingSide ? F1 : D1), S::ROOK);
    }
    const Square king = (mover == S::KING) ? to : position.kingSquare<Us>();
    return !isAttackedBy<opposite(Us)>(board, king);
}

}  // namespace

template <Color By>
bool isAttackedBy(const Position& p, Square s) {
    using S = Side<By>;
    const auto& t = attackTables;
    return (t.knightAttacks[s] & p.pieceBB[S::KNIGHT]) || (t.kingAttacks[s] & p.pieceBB[S::KING]) ||
           (t.pawnAttacks[opposite(By)][s] & p.pieceBB[S::PAWN]) ||
           (bishopAttacks(s, p) & (p.pieceBB[S::LIGHT_BISHOP] | p.pieceBB[S::DARK_BISHOP] | p.pieceBB[S::QUEEN])) ||
           (rookAttacks(s, p) & (p.pieceBB[S::ROOK] | p.pieceBB[S::QUEEN]));
}

template bool isAttackedBy<WHITE>(const Position&, Square);
template bool isAttackedBy<BLACK>(const Position&, Square);

TARVESK_INSTRUCTION_SET_COPIES
void computeAttacks(Position& position) {
    computeSideAttacks<WHITE>(position);
    computeSideAttacks<BLACK>(position);
}

template <Color Us>
bool see(const Position& p, uint32_t move) {
    using S = Side<Us>;
    using T = Side<opposite(Us)>;
    constexpr Color Them = opposite(Us);
    const PlyState& st = *p.current;
    const auto& t = attackTables;
    const Square from = moveFrom(move), to = moveTo(move);
    // Every enemy piece that could take on the destination attacks it now, or
    // attacks the origin from behind along the move's line: with neither
    // square attacked the enemy has no capture, and the move loses nothing.
    if (!(st.attacksBy<Them>() & (bitOf(from) | bitOf(to)))) return true;
    const uint8_t mover = p.board[from], captured = p.board[to];

    // Enemy pieces pinned by our sliders cannot defend, unless the pinner is
    // the piece moving or the capture would run along the pin line.
    Bitboard pinned = 0;
    const Square enemyKing = p.kingSquare<Them>();
    forEachSquare(st.lineBlockersOf<Us>() & p.pieceBB[T::PIECES], [&](Square b) {
        if (p.lineSource<Us>()[b] == from) return;
        if (t.lineType[b][enemyKing] == t.lineType[to][b]) return;
        pinned |= bitOf(b);
    });

    // A piece stepping onto a square guarded by a lesser enemy piece loses.
    const int32_t loss = exchangeValue[mover] - exchangeValue[captured];
    if (loss > 100 && (t.pawnAttacks[Us][to] & p.pieceBB[T::PAWN] & ~pinned)) return false;
    if (loss > 325 && (t.knightAttacks[to] & p.pieceBB[T::KNIGHT] & ~pinned)) return false;
    if (loss > 325 &&
        (bishopAttacks(to, p) & (p.pieceBB[T::LIGHT_BISHOP] | p.pieceBB[T::DARK_BISHOP]) & ~pinned))
        return false;

    const Bitboard diagonalSliders = bishopsAndQueens(p);
    const Bitboard straightSliders = rooksAndQueens(p);
    Bitboard attackers = (t.knightAttacks[to] & (p.pieceBB[WHITE_KNIGHT] | p.pieceBB[BLACK_KNIGHT])) |
                         (bishopAttacks(to, p) & diagonalSliders) | (rookAttacks(to, p) & straightSliders) |
                         (t.kingAttacks[to] & (p.pieceBB[WHITE_KING] | p.pieceBB[BLACK_KING])) |
                         (t.pawnAttacks[Us][to] & p.pieceBB[T::PAWN]) |
                         (t.pawnAttacks[Them][to] & p.pieceBB[S::PAWN]);
    const int moverLine = t.lineType[from][to];
    if (moverLine != LINE_NONE)
        attackers |= lineAttack(moverLine, from, p) &
                     (isDiagonalLine(moverLine) ? diagonalSliders : straightSliders);
    attackers &= ~pinned & ~bitOf(from) & ~bitOf(to);
    Bitboard usable = ~(bitOf(from) | bitOf(to));

    int32_t balance = exchangeValue[captured] - exchangeValue[mover];
    for (;;) {
        usable &= ~attackers;
        int value = takeLeastValuable<Them>(p, attackers, usable, to);
        if (value == 0) return true;
        if (value == KING_ONLY) value = 12345;
        balance += value;
        if (balance < SEE_MARGIN) return false;

        value = takeLeastValuable<Us>(p, attackers, usable, to);
        if (value == 0) return false;
        if (value == KING_ONLY) {
            if (balance > 6174) return true;  // the enemy king took last and stands attacked
            value = 23456;
        }
        balance -= value;
        if (balance >= SEE_MARGIN) return true;
    }
}

template bool see<WHITE>(const Position&, uint32_t);
template bool see<BLACK>(const Position&, uint32_t);

bool see(const Position& position, uint32_t move) {
    return position.sideToMove == WHITE ? see<WHITE>(position, move) : see<BLACK>(position, move);
}

bool isLegalMove(Position& position, uint32_t move) {
    return position.sideToMove == WHITE ? isLegalMoveOf<WHITE>(position, move)
                                        : isLegalMoveOf<BLACK>(position, move);
}

namespace {

constexpr int SORT_LANES = 8;
// Lists of up to this many kept words go through the sorting network.
constexpr int NETWORK_WORDS_MAX = 64;

// Eight words, and eight lane numbers or lane masks (-1 or 0), for the
// network below.
using SortLanes = uint32_t __attribute__((vector_size(32)));
using LaneMask = int32_t __attribute__((vector_size(32)));
constexpr LaneMask LANE = {0, 1, 2, 3, 4, 5, 6, 7};

// One step of a bitonic merge over the 8N words of v (word i is lane i % 8
// of v[i / 8]): words i and i ^ J are put in order, ascending where bit K of
// i is 0 and descending where it is 1; then the steps for J / 2 down to 1.
template <int N, int K, int J>
[[gnu::always_inline]] inline void mergeStep(SortLanes (&v)[N]) {
    if constexpr (J >= SORT_LANES) {
        constexpr int apart = J / SORT_LANES;
        for (int r = 0; r < N; ++r) {
            if (r & apart) continue;
            const bool ascending = ((SORT_LANES * r) & K) == 0;
            const SortLanes a = v[r], b = v[r + apart];
            const SortLanes low = a < b ? a : b, high = a < b ? b : a;
            v[r] = ascending ? low : high;
            v[r + apart] = ascending ? high : low;
        }
    } else {
        constexpr LaneMask partner = LANE ^ J;
        constexpr LaneMask lowerLane = (LANE & J) == 0;
        for (int r = 0; r < N; ++r) {
            const LaneMask ascending = ((LANE + SORT_LANES * r) & K) == 0;
            const SortLanes other = __builtin_shuffle(v[r], partner);
            const SortLanes low = v[r] < other ? v[r] : other, high = v[r] < other ? other : v[r];
            v[r] = lowerLane == ascending ? low : high;
        }
    }
    if constexpr (J > 1) mergeStep<N, K, J / 2>(v);
}

// Sorts the 8N words of v ascending: bitonic sequences of 2K words merged
// from K = 2 on, with no branch on the words.
template <int N, int K = 2>
[[gnu::always_inline]] inline void sortLanes(SortLanes (&v)[N]) {
    mergeStep<N, K, K / 2>(v);
    if constexpr (K < SORT_LANES * N) sortLanes<N, 2 * K>(v);
}

// The count kept words of `kept` (zero-padded to 8N) in descending order
// into out[0, count).
template <int N>
[[gnu::always_inline]] inline void networkSort(const uint32_t* kept, int count, uint32_t* out) {
    SortLanes v[N];
    std::memcpy(v, kept, sizeof v);
    sortLanes<N>(v);
    alignas(32) uint32_t sorted[SORT_LANES * N];
    std::memcpy(sorted, v, sizeof v);
    for (int i = 0; i < count; ++i) out[i] = sorted[SORT_LANES * N - 1 - i];
}

// Longer lists: each kept word goes straight to its place in the descending
// order, the number of kept words above it; equal words take the free
// places after the first in their order. Counting compares every pair, but
// with no branch on the words, eight words per instruction. out[0, count)
// starts zeroed: a zero marks a free place.
[[gnu::always_inline]] inline void countingSort(const uint32_t* kept, int count, uint32_t* out) {
    std::fill(out, out + count, 0u);
    const int padded = (count + SORT_LANES - 1) / SORT_LANES * SORT_LANES;
    for (int i = 0; i < count; ++i) {
        const uint32_t word = kept[i];
        int place = 0;
        for (int j = 0; j < padded; ++j) place += kept[j] > word;
        while (out[place]) ++place;
        out[place] = word;
    }
}

}  // namespace

// Both sorts leave no branch on the words to mispredict: the shifting sort
// they replace mispredicted the end of almost every shift. Equal words are
// the same value, so their order cannot show in the result.
TARVESK_INSTRUCTION_SET_COPIES
uint32_t* sortMoves(uint32_t* begin, uint32_t* end, uint32_t m1, uint32_t m2, uint32_t m3) {
    const uint32_t id1 = moveId(m1), id2 = moveId(m2), id3 = moveId(m3);
    const int total = int(end - begin);
    // Padded with zeros: a 0 is above no word and sorts below every word.
    alignas(32) uint32_t kept[MAX_MOVES + NETWORK_WORDS_MAX];
    int count = 0;
    for (int i = 0; i < total; ++i) {
        const uint32_t word = begin[i];
        const uint32_t id = moveId(word);
        kept[count] = word;
        count += id != id1 && id != id2 && id != id3;
    }
    for (int i = count; i < count + NETWORK_WORDS_MAX; ++i) kept[i] = 0;
    // The removed words' places, after the kept ones, end up zero.
    std::fill(begin + count, end, 0u);
    if (count <= SORT_LANES) networkSort<1>(kept, count, begin);
    else if (count <= 2 * SORT_LANES) networkSort<2>(kept, count, begin);
    else if (count <= 4 * SORT_LANES) networkSort<4>(kept, count, begin);
    else if (count <= NETWORK_WORDS_MAX) networkSort<8>(kept, count, begin);
    else countingSort(kept, count, begin);
    return begin + count;
}

}  // namespace tarvesk
