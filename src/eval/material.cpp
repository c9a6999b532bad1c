/*
 * Turns piece counts into a mixed-radix index and precomputes a value, an evaluation scale and
 * ending flags for every index, so an ordinary lookup is one array read. buildMaterialTable
 * decodes each index, blends four phase anchors derived from the options, reduces the result by an
 * ending factor and applies the weighting. lookupMaterial takes its index from the word the
 * position carries; if that word is marked as outside the table, it recounts the bitboards and
 * either returns to the table or falls back to a plain piece sum. The table depends on
 * evalSettings, so it must be rebuilt when a material option changes.
 */
#include "eval/material.h"

#include <algorithm>

#include "core/bitboard.h"
#include "eval/evaluate.h"
#include "eval/settings.h"

namespace tarvesk {

// Starts zero-filled, and an evalScale of 0 would cancel the whole evaluation, so
// buildMaterialTable has to run before the first lookup.
MaterialTables materialTables;

// ---------------------------------------------------------------------------
// Index digits

namespace {

// Radix and place value of each digit, in index order.
struct Digit {
    int place;
    int radix;
    Color color;
    // A member pointer lets one loop serve every piece type and both colours.
    int SideCounts::*count;
};

// Each place is the product of the radices before it. The full starting set has every digit at its
// maximum and lands on the last index, 419903.
constexpr Digit DIGITS[12] = {
    {1, 2, WHITE, &SideCounts::queens},           {2, 2, BLACK, &SideCounts::queens},
    {4, 3, WHITE, &SideCounts::rooks},            {12, 3, BLACK, &SideCounts::rooks},
    {36, 2, WHITE, &SideCounts::lightBishops},    {72, 2, WHITE, &SideCounts::darkBishops},
    {144, 2, BLACK, &SideCounts::lightBishops},   {288, 2, BLACK, &SideCounts::darkBishops},
    {576, 3, WHITE, &SideCounts::knights},        {1728, 3, BLACK, &SideCounts::knights},
    {5184, 9, WHITE, &SideCounts::pawns},         {46656, 9, BLACK, &SideCounts::pawns},
};

// Ties the last digit to the table size: 46656 * 9 = 419904. Changing a radix means updating every
// later place as well.
static_assert(DIGITS[11].place * DIGITS[11].radix == MATERIAL_TABLE_SIZE);

}  // namespace

MaterialCounts decodeMaterialIndex(int index) {
    MaterialCounts counts;
    // Index 5189 = 5184 + 4 + 1 decodes to a white pawn, a white rook and a white queen; the other
    // digits come out as 0.
    for (const Digit& d : DIGITS) counts.side[d.color].*d.count = (index / d.place) % d.radix;
    return counts;
}

// Inverse of decodeMaterialIndex for counts that pass countsInTable. Larger counts carry into the
// next digit: three white rooks give 12, the same index as one black rook.
int encodeMaterialIndex(const MaterialCounts& counts) {
    int index = 0;
    for (const Digit& d : DIGITS) index += d.place * (counts.side[d.color].*d.count);
    return index;
}

// Tests each digit separately, so two light-squared bishops on one side are rejected although two
// bishops on different colours fit.
bool countsInTable(const MaterialCounts& counts) {
    for (const Digit& d : DIGITS) {
        const int n = counts.side[d.color].*d.count;
        if (n < 0 || n >= d.radix) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Anchor values

namespace {

// Option value v gives v * k / base at each anchor phase (0, 8, 24, 32).
struct AnchorRatio {
    // An option equal to base reproduces this row, so a pawn option of 100 gives 125, 110, 90 and
    // 80.
    int k[ANCHOR_COUNT];
    int base;
};

constexpr AnchorRatio PAWN_RATIO = {{125, 110, 90, 80}, 100};
constexpr AnchorRatio KNIGHT_RATIO = {{355, 320, 280, 265}, 300};
constexpr AnchorRatio BISHOP_RATIO = {{360, 325, 295, 280}, 310};
constexpr AnchorRatio ROOK_RATIO = {{610, 550, 450, 405}, 500};
constexpr AnchorRatio QUEEN_RATIO = {{1150, 1025, 875, 800}, 950};
constexpr AnchorRatio BISHOP_PAIR_RATIO = {{55, 50, 40, 35}, 45};

// Corrections per anchor phase.
constexpr int TWO_ROOKS_PENALTY[ANCHOR_COUNT] = {32, 28, 20, 16};
// Applies to two or more rooks and queens together, so a pair of rooks pays this on top of
// TWO_ROOKS_PENALTY: 32 + 16 = 48 at the first anchor.
constexpr int HEAVY_PAIR_PENALTY[ANCHOR_COUNT] = {16, 14, 10, 8};
constexpr int MORE_MINORS_BONUS[ANCHOR_COUNT] = {5, 10, 15, 20};
// Per knight and per pawn above or below five. The rook slope below is subtracted instead, so
// knights gain from many pawns and rooks from few.
constexpr int KNIGHT_PAWN_SLOPE[ANCHOR_COUNT] = {5, 4, 2, 0};
constexpr int ROOK_PAWN_SLOPE[ANCHOR_COUNT] = {0, 2, 4, 5};

void scaleAnchors(int (&out)[ANCHOR_COUNT], int optionValue, const AnchorRatio& ratio) {
    // Multiplying before dividing keeps the precision: a knight option of 100 gives 100 * 355 /
    // 300 = 118 at the first anchor.
    for (int a = 0; a < ANCHOR_COUNT; ++a) out[a] = optionValue * ratio.k[a] / ratio.base;
}

// Material of one side at anchor a, from that side's point of view.
int sideAnchorSum(const SideCounts& own, const SideCounts& other, const PieceAnchorValues& v, int a) {
    int sum = own.pawns * v.pawn[a] + own.knights * v.knight[a] + own.lightBishops * v.lightBishop[a] +
              own.darkBishops * v.darkBishop[a] + own.rooks * v.rook[a] + own.queens * v.queen[a];
    if (own.hasBishopPair()) sum += v.bishopPair[a];
    if (own.rooks == 2) sum -= TWO_ROOKS_PENALTY[a];
    if (own.rooks + own.queens >= 2) sum -= HEAVY_PAIR_PENALTY[a];
    // Compares with the opponent, so at most one side receives it and equal minor counts give
    // nothing.
    if (own.minors() > other.minors()) sum += MORE_MINORS_BONUS[a];
    // Zero at five pawns. Two knights with eight pawns gain 2 * 3 * 5 = 30 at the first anchor;
    // one knight without pawns loses 25 there.
    sum += own.knights * (own.pawns - 5) * KNIGHT_PAWN_SLOPE[a];
    sum -= own.rooks * (own.pawns - 5) * ROOK_PAWN_SLOPE[a];
    return sum;
}

// Blends the anchors at phase w (0..32); divisions truncate toward zero.
int interpolateAnchors(const int (&v)[ANCHOR_COUNT], int w) {
    // The two weights in each branch add up to its divisor, and neighbouring branches agree at 8
    // and 24, so there is no jump between segments. Phase 16 is the plain mean of v[1] and v[2].
    if (w < 8) return (v[0] * (8 - w) + v[1] * w) / 8;
    if (w < 24) return (v[1] * (24 - w) + v[2] * (w - 8)) / 16;
    return (v[2] * (32 - w) + v[3] * (w - 24)) / 8;
}

}  // namespace

PieceAnchorValues pieceAnchorValues(Color c) {
    const EvalSettings& o = evalSettings;
    PieceAnchorValues v;
    scaleAnchors(v.pawn, o.pawn[c], PAWN_RATIO);
    scaleAnchors(v.knight, o.knight[c], KNIGHT_RATIO);
    scaleAnchors(v.lightBishop, o.lightBishop[c], BISHOP_RATIO);
    scaleAnchors(v.darkBishop, o.darkBishop[c], BISHOP_RATIO);
    scaleAnchors(v.rook, o.rook[c], ROOK_RATIO);
    scaleAnchors(v.queen, o.queen[c], QUEEN_RATIO);
    scaleAnchors(v.bishopPair, o.bishopPair[c], BISHOP_PAIR_RATIO);
    return v;
}

// ---------------------------------------------------------------------------
// Ending scale factor

namespace {

// Shapes of one side's pieces, named as the rules below use them.
constexpr bool onlyQueen(const SideCounts& s) { return s.queens == 1 && s.weight() == 4; }
// Because weight() covers all pieces, fixing both the count and the weight rules out any other
// piece. Pawns are not part of the weight, so these shapes hold with or without them.
constexpr bool onlyRook(const SideCounts& s) { return s.rooks == 1 && s.weight() == 2; }
constexpr bool twoRooksOnly(const SideCounts& s) { return s.rooks == 2 && s.weight() == 4; }
constexpr bool onlyMinors(const SideCounts& s, int n) { return s.minors() == n && s.weight() == n; }
constexpr bool rookAndMinors(const SideCounts& s, int n) { return s.rooks == 1 && s.queens == 0 && s.minors() == n; }
constexpr bool twoRooksAndMinors(const SideCounts& s, int n) { return s.rooks == 2 && s.queens == 0 && s.minors() == n; }
constexpr bool queenAndMinors(const SideCounts& s, int n) { return s.queens == 1 && s.rooks == 0 && s.minors() == n; }
constexpr bool queenAndRook(const SideCounts& s) { return s.queens == 1 && s.rooks == 1 && s.minors() == 0; }
constexpr bool onlyKnights(const SideCounts& s, int n) { return s.knights == n && s.weight() == n; }
constexpr bool knightAndBishopOnly(const SideCounts& s) { return s.knights == 1 && s.bishops() == 1 && s.weight() == 2; }
constexpr bool bishopPairOnly(const SideCounts& s) { return s.hasBishopPair() && s.weight() == 2; }

// The ahead side has exactly one pawn.
int onePawnFactor(const SideCounts& s, const SideCounts& w) {
    // The tests run from special to general: weight-1 defenders first, then a lone rook and two
    // minors, and only then the comparison of weights.
    const int sm = s.weight(), wm = w.weight();
    if (wm == 1) {
        if (sm == 1) return 3;
        if (onlyRook(s)) return 7;
        if (onlyKnights(s, 2)) return w.pawns > 0 ? 5 : 3;
        return 10;
    }
    if (onlyRook(w)) return onlyRook(s) ? 8 : 10;
    if (onlyMinors(w, 2)) return sm == 2 ? 4 : 10;
    // Must precede the equality test below; otherwise a pawn ending, with weight 0 on both sides,
    // would fall through to 5 instead of keeping its full value.
    if (wm == 0) return 10;
    if (sm != wm) return 10;
    if (sm == 4 && w.queens > 0) return 7;
    // Equal weights remain here. A defender with a minor gives 3; one with only rooks, such as two
    // rooks against two rooks, gives 5.
    if (w.minors() > 0) return 3;
    return 5;
}

// The side ahead has a rook or two minors and no pawns. The result is in tenths, so 2 keeps a
// fifth of the value.
int pawnlessWeightTwo(const SideCounts& s, const SideCounts& w, bool blackAhead) {
    const int wm = w.weight();
    if (wm == 0) {
        if (!onlyKnights(s, 2)) return 10;
        // Two knights cannot force mate; against pawns the winning tries exist,
        // but only White, as the side ahead, is credited with them.
        return w.pawns == 0 || blackAhead ? 0 : 3;
    }
    if (wm == 1) {
        // A rook against a knight keeps 2 and the bishop pair against a knight 8; other weight-2
        // sides against a single minor, including a rook against a bishop, keep 1.
        if (w.knights == 1 && onlyRook(s)) return 2;
        if (w.knights == 1 && bishopPairOnly(s)) return 8;
        return 1;
    }
    if (wm == 2) return 1;
    return 10;
}

int pawnlessWeightThree(const SideCounts& s, const SideCounts& w) {
    const int wm = w.weight();
    if (wm == 3) return 2;
    // Covers weights 0 and 1, where the lead is large, and also defenders of weight 4 or more.
    // Below this line the defender has a rook or two minors.
    if (wm != 2) return 10;
    if (onlyMinors(s, 3)) {
        // Within the table three minors are either the bishop pair with a knight or two knights
        // with a bishop; only the first keeps 7 against a lone rook.
        if (onlyRook(w)) return s.hasBishopPair() && s.knights == 1 ? 7 : 2;
        return s.hasBishopPair() && w.knights == 2 ? 4 : 2;
    }
    // Rook and one minor.
    if (onlyRook(w)) return 1;
    // With a bishop beside the rook the factor is 6; with a knight it is 2.
    if (onlyKnights(w, 2)) return s.bishops() == 1 ? 6 : 2;
    if (bishopPairOnly(w)) return 2;
    // Against knight and bishop: the bishop on the other colour holds better chances.
    const bool oppositeBishops = (s.lightBishops == 1 && w.darkBishops == 1) || (s.darkBishops == 1 && w.lightBishops == 1);
    return oppositeBishops ? 7 : 2;
}

int pawnlessWeightFour(const SideCounts& s, const SideCounts& w) {
    const int wm = w.weight();
    if (onlyQueen(s)) {
        // Removes the heavier defenders first, so the shapes tested below are the weight-2 ones; a
        // single minor or no piece falls to 10.
        if (wm == 3 || wm == 4) return 1;
        if (onlyKnights(w, 2)) return 2;
        if (knightAndBishopOnly(w)) return 8;
        if (onlyRook(w) || bishopPairOnly(w)) return 7;
        return 10;
    }
    if (twoRooksOnly(s)) {
        if (wm == 3) return 2;
        if (wm == 4) return 1;
        if (onlyRook(w)) return 10;
        if (onlyMinors(w, 2)) return 7;
        return 10;
    }
    if (onlyMinors(s, 4)) {
        if (onlyMinors(w, 3)) return 2;
        if (rookAndMinors(w, 1)) return 4;
        // The only weight-4 defender with a queen is the lone queen, against which four minors
        // keep 8.
        if (wm == 4) return w.queens > 0 ? 8 : 1;
        return 10;
    }
    // Rook and two minors.
    if (onlyMinors(w, 3)) return 2;
    if (rookAndMinors(w, 1)) return 3;
    if (wm == 4) return 2;
    return 10;
}

// Weight 5 within the table is queen and minor, rook and three minors, or two rooks and a minor.
// Five minors cannot occur, since the digits allow four per side.
int pawnlessWeightFive(const SideCounts& s, const SideCounts& w) {
    const int wm = w.weight();
    if (queenAndMinors(s, 1)) {
        if (wm == 5) return 1;
        // Two rooks also weigh 4, so this test has to come before the general weight-4 rule.
        if (twoRooksOnly(w)) return s.bishops() == 1 ? 7 : 3;
        if (wm == 4) return 2;
        return 10;
    }
    if (rookAndMinors(s, 3)) {
        if (wm == 5) return 2;
        if (twoRooksOnly(w)) return 7;
        if (rookAndMinors(w, 2)) return 3;
        if (onlyQueen(w)) return 9;
        if (onlyMinors(w, 4)) return 1;
        return 10;
    }
    // Two rooks and a minor.
    if (wm == 5) return 1;
    if (onlyMinors(w, 4)) return 1;
    if (twoRooksOnly(w)) return 3;
    if (rookAndMinors(w, 2)) return 2;
    if (onlyQueen(w)) return s.knights == 1 ? 7 : 8;
    return 10;
}

// Splits by the attacker's shape: rook and four minors, two rooks and two minors, queen and rook,
// and last queen and two minors. The named defender shapes of weight 5 have their own factors,
// separate from equal weight 6.
int pawnlessWeightSix(const SideCounts& s, const SideCounts& w) {
    const int wm = w.weight();
    if (rookAndMinors(s, 4)) {
        if (twoRooksAndMinors(w, 1)) return 3;
        if (rookAndMinors(w, 3)) return 2;
        if (queenAndMinors(w, 1)) return 9;
        if (wm == 6) {
            if (w.queens == 0) return 1;
            if (queenAndRook(w)) return 4;
            return 2;
        }
        return 10;
    }
    if (twoRooksAndMinors(s, 2)) {
        if (rookAndMinors(w, 3)) return 1;
        if (twoRooksAndMinors(w, 1)) return 2;
        if (queenAndMinors(w, 1)) return 7;
        if (wm == 6) return 1;
        return 10;
    }
    if (queenAndRook(s)) {
        if (onlyMinors(w, 4)) return 2;
        if (rookAndMinors(w, 2)) return 6;
        if (twoRooksOnly(w)) return 3;
        if (onlyQueen(w)) return 10;
        if (wm == 5 || wm == 6) return 1;
        return 10;
    }
    // Queen and two minors.
    if (twoRooksAndMinors(w, 1)) return 2;
    if (rookAndMinors(w, 3)) return 1;
    if (queenAndMinors(w, 1)) return 2;
    if (onlyMinors(w, 4)) return 5;
    if (wm == 6) return 1;
    return 10;
}

int pawnlessHeavyFactor(const SideCounts& s, const SideCounts& w) {
    // From weight 7 on, a point count replaces the shape rules. Queen, rook and minor against
    // queen and rook is 17 - 14 = 3, which gives factor 4; a negative difference gives 1.
    auto points = [](const SideCounts& c) { return 9 * c.queens + 5 * c.rooks + 3 * c.minors(); };
    const int d = points(s) - points(w);
    if (d < 2) return 1;
    if (d == 2) return 2;
    if (d == 3) return 4;
    if (d == 4) return 7;
    return 9;
}

int pawnlessFactor(const SideCounts& s, const SideCounts& w, bool blackAhead) {
    switch (s.weight()) {
        case 0: return 10;
        // A lone minor without pawns cannot force mate, so its lead is worth nothing, whatever the
        // other side has.
        case 1: return 0;
        case 2: return pawnlessWeightTwo(s, w, blackAhead);
        case 3: return pawnlessWeightThree(s, w);
        case 4: return pawnlessWeightFour(s, w);
        case 5: return pawnlessWeightFive(s, w);
        case 6: return pawnlessWeightSix(s, w);
        default: return pawnlessHeavyFactor(s, w);
    }
}

}  // namespace

int endingScaleFactor(const SideCounts& ahead, const SideCounts& behind, bool blackAhead) {
    // Only the leading side's pawns choose the rule set; the other side's pawns matter just in the
    // two-knights cases.
    if (ahead.pawns >= 2) return 10;
    if (ahead.pawns == 1) return onePawnFactor(ahead, behind);
    return pawnlessFactor(ahead, behind, blackAhead);
}

// ---------------------------------------------------------------------------
// Evaluation scale and flags

namespace {

// Results are in 1/128 units and reach at most 192, so they fit the byte in MaterialEntry. maxP is
// the larger pawn count of the two sides, not the sum.
int evalScaleOf(const SideCounts& w, const SideCounts& b) {
    const int maxP = std::max(w.pawns, b.pawns);
    if (onlyKnights(w, 1) && onlyKnights(b, 1)) return 128 + maxP;
    const bool noMinors = w.minors() + b.minors() == 0;
    if (noMinors) {
        if (w.queens == 1 && b.queens == 1 && w.rooks + b.rooks == 0) return 112 + maxP;
        if (w.rooks == 1 && b.rooks == 1 && w.queens + b.queens == 0) return 96 + 2 * maxP;
        // Pawn endings are amplified, more so with fewer pawns: 8 pawns give 16 * 8 = 128,
        // neutral, while 1 pawn gives 23 * 8 = 184.
        if (!w.hasPiece() && !b.hasPiece()) return (24 - maxP) * 8;
    }
    const bool oneBishopEach = w.knights + b.knights == 0 && w.bishops() == 1 && b.bishops() == 1;
    // Each side has exactly one bishop here, so differing light-bishop counts mean opposite
    // colours. Rooks and queens are still possible and are sorted out by the next two tests.
    const bool oppositeBishops = oneBishopEach && w.lightBishops != b.lightBishops;
    if (oneBishopEach && w.rooks + b.rooks + w.queens + b.queens == 0)
        return oppositeBishops ? 48 + 4 * maxP : 120 + 2 * maxP;
    if (oppositeBishops && w.queens + b.queens == 0 && w.rooks == 1 && b.rooks == 1) return 112 + maxP;
    return EVAL_SCALE_NEUTRAL;
}

// The classes exclude each other and share the three bits of ENDING_CLASS_MASK, so they are
// compared as a value and not tested bit by bit. 0 means no class.
uint8_t endingClassOf(const SideCounts& w, const SideCounts& b) {
    if (onlyQueen(w) && onlyQueen(b)) return ENDING_QUEENS;
    if (onlyRook(w) && onlyRook(b)) return ENDING_ROOKS;
    if (onlyMinors(w, 1) && onlyMinors(b, 1)) {
        if (w.knights + b.knights == 0) return w.lightBishops == b.lightBishops ? ENDING_SAME_BISHOPS : ENDING_OPPOSITE_BISHOPS;
        if (w.knights == 1 && b.knights == 1) return ENDING_KNIGHTS;
        return ENDING_KNIGHT_BISHOP;
    }
    // Requires one pawn in total; the pawn ending code consults the king-and-pawn bitbase only for
    // this class.
    if (!w.hasPiece() && !b.hasPiece() && w.pawns + b.pawns == 1) return ENDING_SINGLE_PAWN;
    return 0;
}

constexpr bool loneMinor(const SideCounts& s) { return s.queens + s.rooks == 0 && s.minors() == 1; }

uint8_t pieceFlagsOf(const MaterialCounts& counts) {
    const SideCounts& w = counts.side[WHITE];
    const SideCounts& b = counts.side[BLACK];
    const bool fewPawns = w.pawns <= 4 && b.pawns <= 4;
    uint8_t flags = endingClassOf(w, b);
    // A lone minor with few pawns gives no null-move safety.
    for (Color c : {WHITE, BLACK}) {
        const SideCounts& s = counts.side[c];
        // fewPawns needs at most four pawns on both sides, so a lone knight keeps its flag as soon
        // as either side has five.
        if (s.hasPiece() && !(onlyMinors(s, 1) && fewPawns)) flags |= piecesFlagOf(c);
    }
    if (loneMinor(w)) flags |= PF_WHITE_LONE_MINOR;
    if (loneMinor(b)) flags |= PF_BLACK_LONE_MINOR;
    const bool noPawns = w.pawns + b.pawns == 0;
    if (noPawns && ((knightAndBishopOnly(w) && !b.hasPiece()) || (knightAndBishopOnly(b) && !w.hasPiece())))
        flags |= PF_BISHOP_KNIGHT_MATE;
    return flags;
}

// The anchor values of both colours, indexed by Color.
struct AnchorValuesByColor {
    PieceAnchorValues side[2];
};

// The initialisers are positional and the array is indexed by Color, so Black comes first.
AnchorValuesByColor currentAnchorValues() { return {{pieceAnchorValues(BLACK), pieceAnchorValues(WHITE)}}; }

// Worked example with every option at its ratio's base and weighting 1024: white rook against
// black knight, no pawns. The first two anchors are 610 - 335 = 275 and 560 - 310 = 250, phase 4
// blends them to 262, factor 2 leaves 52, and the weighting keeps 52.
MaterialEntry materialEntryOf(int index, const AnchorValuesByColor& values, int weighting) {
    const MaterialCounts counts = decodeMaterialIndex(index);
    const SideCounts& w = counts.side[WHITE];
    const SideCounts& b = counts.side[BLACK];
    int anchors[ANCHOR_COUNT];
    for (int a = 0; a < ANCHOR_COUNT; ++a)
        anchors[a] = sideAnchorSum(w, b, values.side[WHITE], a) - sideAnchorSum(b, w, values.side[BLACK], a);
    // The largest counts give 8 + 12 + 12 = 32, the upper end interpolateAnchors expects.
    const int phase = w.minors() + b.minors() + 3 * (w.rooks + b.rooks) + 6 * (w.queens + b.queens);
    const int interpolated = interpolateAnchors(anchors, phase);
    // A tie goes to the Black branch, which is harmless because any factor times 0 is 0.
    const bool whiteAhead = interpolated > 0;
    const int factor = whiteAhead ? endingScaleFactor(w, b, false) : endingScaleFactor(b, w, true);
    // The division truncates toward zero but the shift rounds down: at weighting 512, 87 becomes
    // 43 and -87 becomes -44.
    const int value = ((interpolated * factor) / 10 * weighting) >> 10;
    // The option ranges keep every value well inside 16 bits; the clamp only
    // guards the store.
    return {int16_t(std::clamp(value, -32767, 32767)), uint8_t(evalScaleOf(w, b)), pieceFlagsOf(counts)};
}

}  // namespace

// Refreshes a single entry and leaves the evaluation cache alone; buildMaterialTable is the one
// that clears it.
MaterialEntry computeMaterialEntry(int index) {
    if (index < 0 || index >= MATERIAL_TABLE_SIZE) return {0, EVAL_SCALE_NEUTRAL, 0};  // no such entry
    const MaterialEntry entry = materialEntryOf(index, currentAnchorValues(), evalSettings.materialWeighting);
    materialTables.materialTable[index] = entry;
    return entry;
}

void buildMaterialTable() {
    // Depends on the options alone, so it is computed once and shared by all entries.
    const AnchorValuesByColor values = currentAnchorValues();
    const int weighting = evalSettings.materialWeighting;
    for (int index = 0; index < MATERIAL_TABLE_SIZE; ++index)
        materialTables.materialTable[index] = materialEntryOf(index, values, weighting);
    // Cached evaluations were computed from the old entries.
    clearEvalCache();
}

// The argument is unused because the build reads evalSettings directly, which must already hold
// the new value.
int32_t materialOptionChanged(int32_t) {
    buildMaterialTable();
    return 0;
}

// ---------------------------------------------------------------------------
// Lookup

namespace {

template <Color Us>
SideCounts countSide(const Position& p) {
    using S = Side<Us>;
    // Positional: the order has to match the fields of SideCounts.
    return {popCount(p.pieceBB[S::PAWN]),  popCount(p.pieceBB[S::KNIGHT]),
            popCount(p.pieceBB[S::LIGHT_BISHOP]), popCount(p.pieceBB[S::DARK_BISHOP]),
            popCount(p.pieceBB[S::ROOK]),  popCount(p.pieceBB[S::QUEEN])};
}

int fallbackSideValue(const SideCounts& s) {
    // Works out to 975 for a queen, 500 for a rook, 325 for a minor and 100 for a pawn,
    // independent of the piece options.
    int value = 325 * (3 * s.queens + s.minors()) + 100 * (5 * s.rooks + s.pawns);
    if (s.hasBishopPair()) value += 50;
    return value;
}

int readEntry(PlyState& st, int index, int& evalScale) {
    const MaterialEntry& entry = materialTables.materialTable[index];
    st.pieceFlags = entry.pieceFlags;
    evalScale = entry.evalScale;
    return entry.value;
}

}  // namespace

MaterialCounts countMaterial(const Position& position) {
    return {{countSide<BLACK>(position), countSide<WHITE>(position)}};
}

// Applies no phase blend or ending factor, only the same weighting as the table, so both paths
// stay on one scale.
int fallbackMaterialValue(const Position& position) {
    const MaterialCounts counts = countMaterial(position);
    const int difference = fallbackSideValue(counts.side[WHITE]) - fallbackSideValue(counts.side[BLACK]);
    return (difference * evalSettings.materialWeighting) >> 10;
}

int lookupMaterial(Position& position, int& evalScale) {
    PlyState& st = *position.current;
    const int index = materialIndexOf(st.material);
    // The index of counts outside the table is a sum of overflowing digits
    // and may even lie past the table's end, so such a word is never used to
    // read an entry until the counts have been checked.
    if ((st.material & MATERIAL_OUTSIDE_TABLE) || index >= MATERIAL_TABLE_SIZE) {
        // The recount is repeated on each call while the mark is set, and decides whether the mark
        // can be dropped.
        const MaterialCounts counts = countMaterial(position);
        if (!countsInTable(counts)) {
            evalScale = EVAL_SCALE_NEUTRAL;
            st.pieceFlags = 0;
            // Without an entry only the has-a-piece bits are set: no ending class, no lone-minor
            // bits and no few-pawns exception.
            for (Color c : {WHITE, BLACK})
                if (counts.side[c].hasPiece()) st.pieceFlags |= piecesFlagOf(c);
            return fallbackMaterialValue(position);
        }
        // Back in range: the index, a plain sum of increments, is exact again.
        st.material &= ~MATERIAL_OUTSIDE_TABLE;
        return readEntry(st, encodeMaterialIndex(counts), evalScale);
    }
    return readEntry(st, index, evalScale);
}

}  // namespace tarvesk
