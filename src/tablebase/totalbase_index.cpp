#include "tablebase/totalbase_index.h"

#include <algorithm>

namespace tarvesk {

namespace {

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
struct Runs {
    int length[TOTALBASE_SLOTS];
};

Runs runsOf(const uint8_t* code) {
    Runs runs{{1, 1, 1, 1}};
    const auto take = [&](int first, int count) {
        runs.length[first] = count;
        for (int s = first + 1; s < first + count; ++s) runs.length[s] = 0;
    };
    if (sameRun(code, 0, 4)) take(0, 4);
    else if (sameRun(code, 0, 3)) take(0, 3);
    else if (sameRun(code, 1, 3)) take(1, 3);
    else {
        if (sameRun(code, 0, 2)) take(0, 2);
        if (sameRun(code, 1, 2)) take(1, 2);
        if (sameRun(code, 2, 2)) take(2, 2);
    }
    return runs;
}

// The combination number of `count` distinct values in increasing order.
uint32_t combinationNumber(const int* values, int count) {
    uint32_t number = 0;
    for (int i = 0; i < count; ++i) number += binomial[values[i]][i + 1];
    return number;
}

// The values back from a combination number, in increasing order.
void combinationValues(uint32_t number, int count, int limit, int* values) {
    for (int i = count; i >= 1; --i) {
        int v = i - 1;
        while (v + 1 < limit && binomial[v + 1][i] <= number) ++v;
        number -= binomial[v][i];
        values[i - 1] = v;
        limit = v;
    }
}

// The frame change of a position with pawns: mirror left to right when the
// other king stands on files e..h, turn upside down when Black is to move.
Square pawnFrame(Square s, bool mirror, bool upsideDown) {
    if (mirror) s = mirrorFiles(s);
    if (upsideDown) s = mirrorRanks(s);
    return s;
}

// The value a unit's square gives in its slot: square - 8 for a pawn or a
// pair, the square for a piece; -1 when the unit cannot stand there.
int slotValue(uint8_t code, Square s) {
    if (code == TB_PAIR) return rankOf(s) >= 1 && rankOf(s) <= 5 ? s - 8 : -1;
    if (isPawnCode(code)) return rankOf(s) >= 1 && rankOf(s) <= 6 ? s - 8 : -1;
    return s;
}

Square squareOfValue(uint8_t code, int value) { return isPawnCode(code) ? value + 8 : value; }

}  // namespace

TotalBaseLayout layoutOf(const uint8_t slotCode[TOTALBASE_SLOTS]) {
    TotalBaseLayout layout{};
    const Runs runs = runsOf(slotCode);
    layout.product = 1;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        layout.slotCode[s] = slotCode[s];
        layout.hasPawns |= isPawnCode(slotCode[s]);
        const int32_t n = placementsOf(slotCode[s]);
        layout.slotSize[s] = runs.length[s] == 0 ? 1 : int32_t(binomial[n][runs.length[s]]);
        if (runs.length[s] == 1) layout.slotSize[s] = n;
        layout.product *= uint64_t(layout.slotSize[s]);
    }
    layout.positionCount = layout.product * (layout.hasPawns ? PAWN_KING_PAIRS : PLAIN_KING_PAIRS);
    return layout;
}

int64_t positionNumber(const TotalBaseLayout& layout, const SlotPlacement& placement) {
    const bool blackToMove = placement.sideToMove == BLACK;
    Square own = blackToMove ? placement.blackKing : placement.whiteKing;
    Square other = blackToMove ? placement.whiteKing : placement.blackKing;
    Square squares[TOTALBASE_SLOTS];
    int kingNumber;
    if (!layout.hasPawns) {
        const int t = transformFor[own][other];
        own = transformSquare(t, own);
        other = transformSquare(t, other);
        for (int s = 0; s < TOTALBASE_SLOTS; ++s) squares[s] = transformSquare(t, placement.slotSquare[s] & 63);
        kingNumber = kingIndexPlain[other][own];
    } else {
        const bool mirror = fileOf(other) >= 4;
        own = pawnFrame(own, mirror, blackToMove);
        other = pawnFrame(other, mirror, blackToMove);
        for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
            squares[s] = pawnFrame(placement.slotSquare[s] & 63, mirror, blackToMove);
            // Seen from Black the pair stands on the Black pawn's square, one rank lower.
            if (layout.slotCode[s] == TB_PAIR && blackToMove) squares[s] -= 8;
        }
        kingNumber = kingIndexPawns[other][own];
    }
    if (kingNumber < 0) return -1;

    int values[TOTALBASE_SLOTS];
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        values[s] = layout.slotCode[s] == TB_EMPTY ? 0 : slotValue(layout.slotCode[s], squares[s]);
        if (values[s] < 0) return -1;
    }
    const Runs runs = runsOf(layout.slotCode);
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        if (runs.length[s] < 2) continue;
        std::sort(values + s, values + s + runs.length[s]);
        for (int i = s + 1; i < s + runs.length[s]; ++i)
            if (values[i] == values[i - 1]) return -1;  // two pieces on one square
        values[s] = int(combinationNumber(values + s, runs.length[s]));
        for (int i = s + 1; i < s + runs.length[s]; ++i) values[i] = 0;
    }
    uint64_t number = 0;
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) number = number * uint64_t(layout.slotSize[s]) + uint64_t(values[s]);
    return int64_t(uint64_t(kingNumber) * layout.product + number);
}

bool placementOf(const TotalBaseLayout& layout, uint64_t number, SlotPlacement& placement) {
    if (number >= layout.positionCount) return false;
    const uint64_t kingNumber = number / layout.product;
    uint64_t rest = number % layout.product;
    const uint16_t kings = layout.hasPawns ? pawnKingPairs[kingNumber] : plainKingPairs[kingNumber];
    placement.sideToMove = WHITE;
    placement.blackKing = kings & 63;
    placement.whiteKing = kings >> 6;
    int values[TOTALBASE_SLOTS];
    for (int s = TOTALBASE_SLOTS - 1; s >= 0; --s) {
        values[s] = int(rest % uint64_t(layout.slotSize[s]));
        rest /= uint64_t(layout.slotSize[s]);
    }
    const Runs runs = runsOf(layout.slotCode);
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
        if (runs.length[s] >= 2)
            combinationValues(uint32_t(values[s]), runs.length[s], placementsOf(layout.slotCode[s]), values + s);
    }
    for (int s = 0; s < TOTALBASE_SLOTS; ++s)
        placement.slotSquare[s] = uint8_t(layout.slotCode[s] == TB_EMPTY ? 0 : squareOfValue(layout.slotCode[s], values[s]));
    return true;
}

}  // namespace tarvesk
