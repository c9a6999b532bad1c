/*
 * Converts between a placement and its number in a mixed-radix scheme: the king pair is the
 * highest digit, then come slots 0 to 3, each with the base that layoutOf computes. Both
 * directions work from the same TotalBaseLayout and have to keep this digit order, or numbers no
 * longer lead back to their positions. Identical pieces share one combination digit in the first
 * slot of their run; the other slots of that run get base 1 and digit 0.
 */
#include "tablebase/totalbase_index.h"

#include <algorithm>

namespace tarvesk {

namespace {

// Pairs are numbered by rising other king, then own king, so the last valid pair must carry the
// highest number; a pair rule that alters the count stops the build.
static_assert(kingIndexPlain[D4][H8] == PLAIN_KING_PAIRS - 1, "the plain king table holds 462 pairs");
static_assert(kingIndexPawns[D8][H8] == PAWN_KING_PAIRS - 1, "the pawn king table holds 1806 pairs");

// Slots first..first + count - 1 hold one kind of piece.
bool sameRun(const uint8_t* code, int first, int count) {
    if (code[first] == TB_EMPTY) return false;
    for (int s = first + 1; s < first + count; ++s)
        if (code[s] != code[first]) return false;
    return true;
}

// How the slots group into identical pieces: the length of the run that
// starts at each slot (1 for a single piece or an empty slot, 0 inside a run).
void findRuns(const uint8_t* code, uint8_t* run) {
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) run[s] = 1;
    const auto take = [&](int first, int count) {
        run[first] = uint8_t(count);
        for (int s = first + 1; s < first + count; ++s) run[s] = 0;
    };
    // Longest runs first. The pair tests further down cannot overlap, since two overlapping pairs
    // would be a run of three. Codes 2, 2, 6, 6 give runs 2, 0, 2, 0.
    if (sameRun(code, 0, 4)) take(0, 4);
    else if (sameRun(code, 0, 3)) take(0, 3);
    else if (sameRun(code, 1, 3)) take(1, 3);
    else {
        if (sameRun(code, 0, 2)) take(0, 2);
        if (sameRun(code, 1, 2)) take(1, 2);
        if (sameRun(code, 2, 2)) take(2, 2);
    }
}

template <typename T>
inline void orderPair(T& a, T& b) {
    if (b < a) std::swap(a, b);
}

// The combination number of `count` distinct values (sorted here), or -1
// when two are equal (two pieces on one square).
int64_t combinationNumber(int* v, int count) {
    switch (count) {
        case 2:
            orderPair(v[0], v[1]);
            if (v[0] == v[1]) return -1;
            // Values 3 and 10 give C(10, 2) + 3 = 48.
            return binomial[v[1]][2] + v[0];
        case 3:
            orderPair(v[0], v[1]);
            orderPair(v[1], v[2]);
            orderPair(v[0], v[1]);
            if (v[0] == v[1] || v[1] == v[2]) return -1;
            return binomial[v[2]][3] + binomial[v[1]][2] + v[0];
        default:
            std::sort(v, v + 4);
            if (v[0] == v[1] || v[1] == v[2] || v[2] == v[3]) return -1;
            return binomial[v[3]][4] + binomial[v[2]][3] + binomial[v[1]][2] + v[0];
    }
}

// The values back from a combination number, in increasing order.
void combinationValues(uint32_t number, int count, int limit, int* values) {
    for (int i = count; i >= 1; --i) {
        // Takes the largest value whose binomial still fits, from the top down: for a pair, 48
        // gives 10, as C(10, 2) = 45 fits and C(11, 2) = 55 does not, then 3. The lowered limit
        // keeps the values distinct.
        int v = i - 1;
        while (v + 1 < limit && binomial[v + 1][i] <= number) ++v;
        number -= binomial[v][i];
        values[i - 1] = v;
        limit = v;
    }
}

Square squareOfValue(uint8_t code, int value) { return isPawnCode(code) ? value + 8 : value; }

}  // namespace

TotalBaseLayout layoutOf(const uint8_t slotCode[TOTALBASE_SLOTS]) {
    TotalBaseLayout layout{};
    findRuns(slotCode, layout.slotRun);
    layout.product = 1;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        layout.slotCode[s] = slotCode[s];
        layout.hasPawns |= isPawnCode(slotCode[s]);
        const int32_t n = placementsOf(slotCode[s]);
        const int run = layout.slotRun[s];
        // Codes 2, 2, 6, 0 get the sizes 2016, 1, 64 and 1.
        layout.slotSize[s] = run == 0 ? 1 : run == 1 ? n : int32_t(binomial[n][run]);
        layout.product *= uint64_t(layout.slotSize[s]);
    }
    layout.positionCount = layout.product * (layout.hasPawns ? PAWN_KING_PAIRS : PLAIN_KING_PAIRS);
    return layout;
}

int64_t positionNumber(const TotalBaseLayout& layout, const SlotPlacement& placement) {
    int values[TOTALBASE_SLOTS];
    const int kingNumber = standardSlotValues(layout, placement, slotValue, values);
    if (kingNumber < 0) return -1;
    uint64_t number = 0;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        const int run = layout.slotRun[s];
        if (run >= 2) {
            // Reads the whole run at once, so its later slots may be zeroed when the loop reaches
            // them.
            const int64_t combination = combinationNumber(values + s, run);
            if (combination < 0) return -1;
            values[s] = int(combination);
        } else if (run == 0) {
            values[s] = 0;
        }
        // Sizes 2016, 1, 64, 1 with digits 48, 0, 5, 0 give 48 * 64 + 5 = 3077.
        number = number * uint64_t(layout.slotSize[s]) + uint64_t(values[s]);
    }
    return int64_t(uint64_t(kingNumber) * layout.product + number);
}

bool placementOf(const TotalBaseLayout& layout, uint64_t number, SlotPlacement& placement) {
    if (number >= layout.positionCount) return false;
    const uint64_t kingNumber = number / layout.product;
    uint32_t rest = uint32_t(number - kingNumber * layout.product);  // the product is below 2^32
    const uint16_t kings = layout.hasPawns ? pawnKingPairs[kingNumber] : plainKingPairs[kingNumber];
    placement.sideToMove = WHITE;
    placement.blackKing = kings & 63;
    placement.whiteKing = kings >> 6;
    int values[TOTALBASE_SLOTS];
    // Slot 3 is the lowest digit, so the digits come off from the last slot.
    for (int s = TOTALBASE_SLOTS - 1; s >= 0; --s) {
        const uint32_t size = uint32_t(layout.slotSize[s]);
        if (size == 1) {
            values[s] = 0;
            continue;
        }
        values[s] = int(rest % size);
        rest /= size;
    }
    // Spreads each combination over the slots of its run, whose inner digits are 0 until now; this
    // has to precede the conversion to squares.
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        if (layout.slotRun[s] >= 2)
            combinationValues(uint32_t(values[s]), layout.slotRun[s], placementsOf(layout.slotCode[s]), values + s);
    }
    for (int s = 0; s < TOTALBASE_SLOTS; ++s)
        placement.slotSquare[s] = uint8_t(layout.slotCode[s] == TB_EMPTY ? 0 : squareOfValue(layout.slotCode[s], values[s]));
    return true;
}

}  // namespace tarvesk
