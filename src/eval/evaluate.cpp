/*
 * Values a position by trying sources in turn, from a cached result through tablebases, a
 * pawn-ending routine and an estimate based on the previous ply to the full sum of piece terms;
 * the first that applies ends the call. Inside, values are kept from White's view and split into a
 * material part and a positional remainder; staticValue is turned to the side to move at the end.
 * The remainder and valueSpecial stay in the ply record, where the next ply's estimate and gain
 * learning read them, so plies must be evaluated in the order they are made.
 */
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/attack_info.h"
#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/move.h"
#include "eval/gain.h"
#include "eval/material.h"
#include "eval/pawn_ending.h"
#include "eval/pawns.h"
#include "eval/psq.h"
#include "eval/settings.h"
#include "eval/terms.h"
#include "platform/memory.h"
#include "tablebase/settings.h"
#include "tablebase/triple_search.h"

namespace tarvesk {

EvalCaches evalCaches;

// A zeroed entry matches only a key whose top 48 bits are zero, and then reads as value 0. The
// plain memset is not atomic, so no thread may be evaluating meanwhile.
void clearEvalCache() { std::memset(&evalCaches, 0, sizeof evalCaches); }

int interpolate(PackedScore s, int phase) {
    const int p = std::min(phase, 32);
    // With opening 40, endgame 8 and phase 24 this gives (8 * 8 + 24 * 40) / 32 = 32.
    return ((32 - p) * endgameHalf(s) + p * openingHalf(s)) / 32;
}

int bishopKnightCornerPenalty(Square king, bool lightBishop) {
    const Square cornerA = lightBishop ? A8 : A1, cornerB = lightBishop ? H1 : H8;
    const int corner = std::min(squareDistance(king, cornerA), squareDistance(king, cornerB));
    const int f = fileOf(king), r = rankOf(king);
    const int edge = std::min({f, 7 - f, r, 7 - r});
    return 10 * (2 * corner + edge);
}

// Past 50 plies the value shrinks toward 0, reaching it at 114. A FEN may
// carry a larger count (up to 255); the factor stays at 0 there rather than
// turning the sign of the value.
int fiftyMoveDamping(int value, int reversible) {
    // A value of 128 after 82 reversible plies becomes 32 * 128 / 64 = 64.
    return reversible > 50 ? (114 - std::min(reversible, 114)) * value / 64 : value;
}

namespace {

constexpr uint64_t CACHE_KEY_MASK = ~uint64_t(0xFFFF);

inline void storeInCache(const Position& p, const PlyState& st) {
    storeRelaxed(evalCacheSlot(p, st.key), (st.key & CACHE_KEY_MASK) | uint16_t(st.staticValue));
}

inline int fromWhiteView(const Position& p, int whiteValue) {
    // Negation undoes itself, so the same call also turns a side-to-move value back into White's
    // view.
    return p.sideToMove == WHITE ? whiteValue : -whiteValue;
}

inline int phaseOf(const PlyState& st) { return int(st.material & 0xFF); }

// Gains are learned only from positions whose previous ply was evaluated
// exactly, so that estimates do not feed the table.
inline void maybeUpdateGain(Position& p, uint32_t move) {
    if (move && p.current[-1].valueSpecial == 0) updateGain(p, move);
}

bool probeCache(Position& p, int materialValue, uint32_t move) {
    PlyState& st = *p.current;
    const uint64_t entry = loadRelaxed(evalCacheSlot(p, st.key));
    // The low 16 bits of an entry hold the value, not key bits, so they are masked out of the
    // comparison.
    if ((entry ^ st.key) & CACHE_KEY_MASK) return false;
    const int v = int16_t(uint16_t(entry));
    st.valueSpecial = 0;
    computeAttacks(p);
    // Rebuilds the remainder the full evaluation would have left: with Black to move, v = -30 and
    // material 20, White's view is 30 and the remainder 10. It must be set before the gain update,
    // which reads it.
    st.positionalValue = fromWhiteView(p, v) - materialValue;
    st.staticValue = v;
    maybeUpdateGain(p, move);
    if (v > TABLEBASE_VALUE_BOUND || v < -TABLEBASE_VALUE_BOUND) st.valueFinal = 1;
    return true;
}

}  // namespace

// Wins come sooner with fewer plies and fewer men; the whole count of men
// (pawn pairs included) measures the distance.
int tablebaseValue(const Position& p, int result, int materialValue) {
    if (result == 0) return 0;
    const int sign = result > 0 ? 1 : -1;
    const int men = popCount(p.occupied);
    // A win at height 10 with 5 men scores 21000 - 64 * 20 = 19720 before material; one man fewer
    // adds 128, which favours captures that keep the win.
    return sign * (TABLEBASE_WIN_VALUE - TABLEBASE_DISTANCE_STEP * (p.height + 2 * men)) +
           fromWhiteView(p, materialValue);
}

namespace {

int reducedMenCount(const Position& p) {
    // Shifting Black's pawns down a rank puts each on the White pawn it blocks, so a blocked pair
    // counts once: six men with one such pair count as 5.
    return popCount(p.occupied) - popCount(p.pieceBB[WHITE_PAWN] & (p.pieceBB[BLACK_PAWN] >> 8));
}

bool probeTripleBases(Position& p, int materialValue) {
    if (!tablebaseFlags.tripleBasesLoaded || !tablebaseFlags.tablebaseEvalEnabled) return false;
    if (reducedMenCount(p) > 5) return false;
    computeAttacks(p);
    int result = 0;
    if (!searchTripleBase(p, result)) return false;
    PlyState& st = *p.current;
    st.staticValue = tablebaseValue(p, result, materialValue);
    // Marks the zero remainder as not measured, so the next ply learns no gain from it and widens
    // its estimate margin by 16.
    st.valueSpecial = 1;
    st.positionalValue = 0;
    storeInCache(p, st);
    st.valueFinal = 1;
    return true;
}

// The side to move cannot lose more than its opponent hands it: an estimate
// from the previous ply's positional value and the piece-square change of the
// move, accepted when it lies clearly outside the caller's window.
bool lazyEstimate(Position& p, int materialValue, int lowBound, int highBound, uint32_t move, const PawnEntry& pawns) {
    PlyState& st = *p.current;
    const uint8_t flags = st.pieceFlags;
    // The pawn entry is filled by this point only if a lone-minor flag is set, so the flag must be
    // tested before the file count is read.
    if ((flags & PF_WHITE_LONE_MINOR) && pawns.whiteFileCount <= 1) return false;
    if ((flags & PF_BLACK_LONE_MINOR) && pawns.blackFileCount <= 1) return false;
    if (flags & PF_BISHOP_KNIGHT_MATE) return false;
    const PlyState& previous = p.current[-1];
    const Square to = moveTo(move), from = moveFrom(move);
    // The move is already on the board, so the mover is found on its destination square.
    const uint8_t moved = p.board[to];
    PackedScore d = pieceSquareTables.pieceSquareValue[moved][to] - pieceSquareTables.pieceSquareValue[moved][from];
    if (st.captured) d -= pieceSquareTables.pieceSquareValue[st.captured][to];
    const int estimate = previous.positionalValue + interpolate(d, phaseOf(st));
    // Each estimate built on another adds 16 to the margin. With window [20, 21] and two estimates
    // before this one, the margin is 32 and only results below -12 or above 53 are accepted.
    const int margin = 16 * previous.valueSpecial;
    const int total = estimate + materialValue;
    const int forMover = p.sideToMove == WHITE ? -total : total;
    if (forMover >= lowBound - margin && forMover <= highBound + margin) return false;
    // The cap keeps the byte from wrapping to 0, which would mark a long chain of estimates as
    // exact. Estimates are not cached, as they depend on the path and the window.
    st.valueSpecial = uint8_t(std::min(previous.valueSpecial + 1, 255));
    st.staticValue = fromWhiteView(p, total);
    st.positionalValue = estimate;
    computeAttacks(p);
    return true;
}

inline Bitboard kingAndNeighbours(Square s) {
    return attackTables.kingAttacks[s] | bitOf(s);
}

// Positions where the side ahead, Strong, cannot win although it is ahead.
template <Color Strong>
bool isDrawPattern(const Position& p, const PlyState& st) {
    using S = Side<Strong>;
    constexpr Color Weak = S::THEM;
    using W = Side<Weak>;
    const Bitboard weakPawns = p.pieceBB[W::PAWN], strongPawns = p.pieceBB[S::PAWN];
    const Square weakKing = p.kingSquare<Weak>();
    if (p.sideToMove == Weak && p.pieceBB[W::PIECES] == (weakPawns | bitOf(weakKing)) &&
        !(W::forward(weakPawns) & ~p.occupied) && !(attackTables.kingAttacks[weakKing] & ~st.attacksBy<Strong>()) &&
        !st.checkersOf<Weak>())
        return true;  // stalemate
    constexpr uint8_t loneMinor = Strong == WHITE ? PF_WHITE_LONE_MINOR : PF_BLACK_LONE_MINOR;
    if (!(st.pieceFlags & loneMinor)) return false;
    for (const int file : {0, 7}) {
        // The promotion corner from the strong side's view: a8 and h8 for White, a1 and h1 for
        // Black.
        const Square corner = S::relativeSquare(makeSquare(file, 7));
        const bool nearCorner = kingAndNeighbours(corner) & bitOf(weakKing);
        if (!nearCorner) continue;
        if (p.pieceBB[S::KNIGHT]) {
            if (strongPawns == bitOf(S::relativeSquare(makeSquare(file, 6)))) return true;
            continue;
        }
        // The bishop that cannot cover the promotion square.
        const uint8_t wrongBishop = isDarkSquare(corner) ? S::LIGHT_BISHOP : S::DARK_BISHOP;
        // For White on the a file the corner a8 is light, so the dark bishop is the wrong one; a
        // pawn on another file rules the pattern out.
        if (!p.pieceBB[wrongBishop] || (strongPawns & ~fileMask(file))) continue;
        const int inner = file == 0 ? 1 : 6;
        // The exception for White on the a file is a pawn on a5 against exactly a6 and b7: a
        // capture on b6 would take the pawn off the corner file.
        const bool fortressBroken = (strongPawns & bitOf(S::relativeSquare(makeSquare(file, 4)))) &&
                                    weakPawns == (bitOf(S::relativeSquare(makeSquare(file, 5))) |
                                                  bitOf(S::relativeSquare(makeSquare(inner, 6))));
        if (!fortressBroken) return true;
    }
    return strongPawns == 0;
}

int applyNoise(int v, uint64_t& randomState) {
    const int count = evalSettings.randomCount;
    if (count <= 0) return v;
    const int bits = evalSettings.randomBits;
    uint32_t x = threadRandom(randomState);
    for (int i = 0; i < count; ++i) {
        // Each round uses up bits + 1 bits of the single 32-bit draw, for size and sign: with bits
        // = 3 it adds -7 to 7. Once the draw is used up, further rounds add 0.
        const int magnitude = int(x & ((1u << bits) - 1));
        x >>= bits;
        v += (x & 1) ? magnitude : -magnitude;
        x >>= 1;
    }
    return v;
}

// Draw factors, mating corners, the fifty-move rule and drawn patterns on
// the combined value (White's view).
int scaleValue(const Position& p, const PlyState& st, const PawnEntry& pawns, int v) {
    // Only the first 100 points are reduced: with factor 32, 300 becomes 250 and 40 becomes 20.
    if (v > 0) v -= std::min(v, 100) * pawns.whiteDrawFactor / 64;
    else v += std::min(-v, 100) * pawns.blackDrawFactor / 64;
    if (st.pieceFlags & PF_BISHOP_KNIGHT_MATE) {
        if (v > 0 && (p.pieceBB[WHITE_LIGHT_BISHOP] | p.pieceBB[WHITE_DARK_BISHOP]))
            v -= bishopKnightCornerPenalty(p.blackKingSquare, p.pieceBB[WHITE_LIGHT_BISHOP] != 0);
        else if (v <= 0 && (p.pieceBB[BLACK_LIGHT_BISHOP] | p.pieceBB[BLACK_DARK_BISHOP]))
            v += bishopKnightCornerPenalty(p.whiteKingSquare, p.pieceBB[BLACK_LIGHT_BISHOP] != 0);
    }
    v = fiftyMoveDamping(v, st.reversible);
    // The sign is read afresh because the corner penalty may have changed it; a value of 0 stays 0
    // whichever side is tested.
    if (v > 0 ? isDrawPattern<WHITE>(p, st) : isDrawPattern<BLACK>(p, st)) v = 0;
    return v;
}

}  // namespace

void evaluate(Position& position, int lowBound, int highBound, uint32_t move) {
    Position& p = position;
    PlyState& st = *p.current;
    int evalScale = 128;
    const int m = lookupMaterial(p, evalScale);
    st.valueFinal = 0;
    if (probeCache(p, m, move)) return;
    if (probeTripleBases(p, m)) return;

    PawnEntry pawns;
    bool pawnsCurrent = false;
    // Fills the entry at most once; pawnsCurrent also tells evaluatePieceTerms whether that has
    // been done.
    auto ensurePawns = [&] {
        if (!pawnsCurrent) probePawnHash(p, pawns);
        pawnsCurrent = true;
    };
    if (phaseOf(st) == 0) {
        ensurePawns();
        evaluatePawnEnding(p, m, evalScale, pawns);
        st.valueSpecial = 1;
        st.positionalValue = 0;
        storeInCache(p, st);
        return;
    }
    if (st.pieceFlags & (PF_WHITE_LONE_MINOR | PF_BLACK_LONE_MINOR)) ensurePawns();
    if (lazyEstimate(p, m, lowBound, highBound, move, pawns)) return;

    const PackedScore e = evaluatePieceTerms(p, pawns, pawnsCurrent);
    // An evalScale of 128 changes nothing, while 64 halves the material along with the positional
    // part.
    int v = (interpolate(e, phaseOf(st)) + m) * evalScale / 128;
    v = scaleValue(p, st, pawns, v);
    // Noise goes in before the value is stored, so a later cache hit repeats the same noisy value
    // without a new draw.
    v = applyNoise(v, p.tables->randomState);
    st.staticValue = fromWhiteView(p, v);
    // Taking m off the final value leaves scaling and noise in the remainder, so adding m back
    // gives exactly v.
    st.positionalValue = v - m;
    st.valueSpecial = 0;
    storeInCache(p, st);
    maybeUpdateGain(p, move);
}

}  // namespace tarvesk
