/*
 * Turns a placement into its index in a TripleBase and back, on top of the TotalBase routines.
 * Going forward, standardSlotValues yields a king number and a value per slot, runs of like units
 * are merged into combination numbers, and everything is folded into one mixed-radix number. Going
 * back, placementOf undoes the folding and the slot squares are then translated in place.
 */
#include "tablebase/triplebase_index.h"

#include <utility>

namespace tarvesk {

namespace {

static_assert(tripleSquareNumber(TB_BISHOP, A3) == 1 && tripleSquareNumber(TB_BISHOP, C1) == 3 &&
                  tripleSquareNumber(TB_BISHOP, H8) == 31 && tripleSquareNumber(TB_BISHOP, G2) == 34 &&
                  tripleSquareNumber(TB_BISHOP, A8) == 63,
              "bishops: dark squares by diagonal, light squares mirrored");
static_assert(tripleSquareNumber(TB_ROOK, D4) == 15 && tripleSquareNumber(TB_ROOK, A7) == 17 &&
                  tripleSquareNumber(TB_ROOK, H1) == 32 && tripleSquareNumber(TB_ROOK, H8) == 48,
              "pieces: quadrant order");
static_assert(tripleSquareNumber(TB_PAWN + TB_OTHER_SIDE, A7) == 0 &&
                  tripleSquareNumber(TB_PAWN + TB_OTHER_SIDE, H2) == 47,
              "the other side's pawns are numbered from their own side");

// The combination number of `count` values (2 or 3), or -1 when two are equal.
int64_t combination(int* v, int count) {
    // Sorts in place by compare and swap, so that the order of identical units does not matter and
    // equal values end up adjacent.
    if (v[1] < v[0]) std::swap(v[0], v[1]);
    if (count == 3) {
        if (v[2] < v[1]) std::swap(v[1], v[2]);
        if (v[1] < v[0]) std::swap(v[0], v[1]);
        if (v[1] == v[2]) return -1;
    }
    if (v[0] == v[1]) return -1;
    // For 7, 2, 5 the sorted values 2, 5, 7 give 10 + 2 = 12 for the pair, and 35 more make 47.
    const int64_t pair = int64_t(binomial[v[1]][2]) + v[0];
    return count == 3 ? pair + binomial[v[2]][3] : pair;
}

}  // namespace

int64_t tripleNumber(const TotalBaseLayout& layout, const SlotPlacement& placement) {
    // The lookup masks its square with 63, so a square of -1 would be read as 63; it has to be
    // caught here first.
    const auto squareNumber = [](uint8_t code, int square) { return square < 0 ? -1 : tripleSquareNumber(code, square); };
    int values[TOTALBASE_SLOTS];
    const int kingNumber = standardSlotValues(layout, placement, squareNumber, values);
    if (kingNumber < 0) return -1;
    uint64_t number = uint64_t(kingNumber);
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        const int run = layout.slotRun[s];
        if (run == 2 || run == 3) {
            const int64_t c = combination(values + s, run);
            if (c < 0) return -1;
            values[s] = int(c);
        } else if (run != 1) {
            values[s] = 0;  // inside a run, or a run of four, which a TripleBase does not hold
        }
        // King number 3, then value 10 of size 64 and value 5 of size 48, give (3 * 64 + 10) * 48
        // + 5 = 9701.
        number = number * uint64_t(layout.slotSize[s]) + uint64_t(values[s]);
    }
    return int64_t(number);
}

bool triplePlacementOf(const TotalBaseLayout& layout, uint64_t number, SlotPlacement& placement) {
    // The TotalBase inverse gives every slot its value as a pawn's square - 8
    // or a piece's square; those values are the TripleBase numbers here.
    if (!placementOf(layout, number, placement)) return false;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        const uint8_t code = layout.slotCode[s];
        if (code == TB_EMPTY) continue;
        const int value = isPawnCode(code) ? placement.slotSquare[s] - 8 : placement.slotSquare[s];
        // For the other side's pawns, a stored square of 8 means value 0 and becomes A7.
        placement.slotSquare[s] = uint8_t(tripleSquareOf(code, value));
    }
    return true;
}

}  // namespace tarvesk
