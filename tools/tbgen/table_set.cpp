/*
 * Keeps solved tables in memory and answers how good a board is for the side to move. A table is
 * entered under its name and under a number made from both sides' pieces; a lookup sorts a copy of
 * the board, forms the same number and turns the squares into an index into the table's bytes. The
 * distance queries build on that lookup and call each other: a win asks for the losses it can move
 * into, a loss for the wins that follow an en-passant capture. This recursion ends because such a
 * capture leaves one unit fewer.
 */
#include "tbgen/table_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tbgen/endings.h"

namespace tarvesk::tbgen {

namespace {

// A side's pieces as one number below 216: the ranks in name order, base 6.
constexpr int SIDE_CODES = 216;

// Digits start at 1, so that sides of different length never share a number: ranks 0 and 1 give 1
// * 6 + 2 = 8, rank 1 alone gives 2, and no pieces give 0. The order of the letters counts, and
// more than three would leave the range of SIDE_CODES.
int sideCode(const std::string& pieces) {
    int code = 0;
    for (char c : pieces) code = code * 6 + kindRank(kindOfLetter(c)) + 1;
    return code;
}

}  // namespace

TableSummary summarize(const Table& table) {
    TableSummary s;
    for (uint64_t i = 0; i < table.bytes.size(); ++i) {
        const uint8_t v = table.bytes[i];
        // Byte 0 marks a number without a position, so it enters none of the counts.
        if (v == 0) continue;
        ++s.positions;
        if (v == WON) ++s.won;
        else if (v == DRAWN) ++s.drawn;
        else {
            ++s.lost;
            // The strict comparison keeps the lowest number among equally long losses.
            if (v - LOST_BASE > s.longestLoss) {
                s.longestLoss = v - LOST_BASE;
                s.longestNumber = i;
            }
        }
    }
    return s;
}

// The board is left untouched when the number has no placement, but may be partly filled when the
// placement turns out illegal.
bool decodeBoard(const Table& table, uint64_t number, Board& b) {
    SlotPlacement placement;
    return placementOf(table.layout, number, placement) && boardOfPlacement(table, placement, b);
}

// Sets up the placement with the side to move as White. It is refused when a unit stands on a king
// or on another unit, or when Black is in check, since White could then take the king.
bool boardOfPlacement(const Table& table, const SlotPlacement& placement, Board& b) {
    b.king[WHITE] = uint8_t(placement.whiteKing);
    b.king[BLACK] = uint8_t(placement.blackKing);
    b.unitCount = table.unitCount;
    b.occupied = bitOf(b.king[WHITE]) | bitOf(b.king[BLACK]);
    for (int u = 0; u < table.unitCount; ++u) {
        const uint8_t code = table.layout.slotCode[u];
        const Square s = placement.slotSquare[u];
        if (b.occupied & bitOf(s)) return false;
        b.occupied |= bitOf(s);
        b.unit[u] = Unit{uint8_t(s), uint8_t(code & 7), uint8_t(code & TB_OTHER_SIDE ? BLACK : WHITE)};
    }
    return !inCheck(b, BLACK);
}

// The side to move's pieces take the first slots and the other side's follow, marked by
// TB_OTHER_SIDE; boardOfPlacement and placementInOrder rely on this order. Unused slots stay 0,
// and both strings together must fit TOTALBASE_SLOTS.
std::unique_ptr<Table> TableSet::newTable(const std::string& toMove, const std::string& other) {
    auto table = std::make_unique<Table>();
    table->name = tableName(toMove, other);
    uint8_t codes[TOTALBASE_SLOTS] = {};
    int slot = 0;
    for (char c : toMove) codes[slot++] = kindOfLetter(c);
    for (char c : other) codes[slot++] = uint8_t(kindOfLetter(c) + TB_OTHER_SIDE);
    table->layout = layoutOf(codes);
    table->unitCount = slot;
    return table;
}

// Both strings have to be in name order, because locate sorts a board's units that way before it
// forms the number. The map owns the table; byMaterial_ only points at it, and the pointer stays
// valid because the table itself does not move when its owner does.
Table* TableSet::enter(std::unique_ptr<Table> table, const std::string& toMove, const std::string& other) {
    if (byMaterial_.empty()) byMaterial_.assign(SIDE_CODES * SIDE_CODES, nullptr);
    Table* entered = table.get();
    byMaterial_[size_t(sideCode(toMove) * SIDE_CODES + sideCode(other))] = entered;
    tables_[entered->name] = std::move(table);
    return entered;
}

Table* TableSet::find(const std::string& name) const {
    const auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : found->second.get();
}

void TableSet::retainOnly(const std::vector<std::string>& keep) {
    for (auto it = tables_.begin(); it != tables_.end();) {
        if (std::find(keep.begin(), keep.end(), it->first) != keep.end()) {
            ++it;
            continue;
        }
        // The plain pointer has to go before the erase frees the table, or locate would return a
        // dangling one.
        std::replace(byMaterial_.begin(), byMaterial_.end(), it->second.get(), static_cast<Table*>(nullptr));
        it = tables_.erase(it);
    }
}

void TableSet::clear() {
    tables_.clear();
    std::fill(byMaterial_.begin(), byMaterial_.end(), nullptr);
}

// Two passes over the units, first those of the side to move, then the rest. With White to move,
// units coloured White, Black, White get the slots 0, 2 and 1.
SlotPlacement TableSet::placementInOrder(const Board& b, Color sideToMove, int slotOfUnit[UNITS_MAX]) {
    SlotPlacement placement{sideToMove, b.king[WHITE], b.king[BLACK], {}};
    int slot = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int u = 0; u < b.unitCount; ++u)
            if ((b.unit[u].color == sideToMove) == (pass == 0)) {
                slotOfUnit[u] = slot;
                placement.slotSquare[slot++] = b.unit[u].square;
            }
    return placement;
}

int64_t TableSet::numberInOrder(const TotalBaseLayout& layout, const Board& b, Color sideToMove) {
    int slotOfUnit[UNITS_MAX];
    return positionNumber(layout, placementInOrder(b, sideToMove, slotOfUnit));
}

// Leaves number unchanged when no table holds the material, so callers preset it to -1 and test
// both results.
const Table* TableSet::locate(const Board& b, Color sideToMove, int64_t& number) const {
    // Units into name order, equal kinds keeping their order (at most three).
    Board sorted = b;
    // An insertion sort; without it the same pieces could give another number, as ranks 1 and 0
    // give 13 where ranks 0 and 1 give 8.
    for (int u = 1; u < sorted.unitCount; ++u)
        for (int v = u; v > 0 && kindRank(sorted.unit[v].kind) < kindRank(sorted.unit[v - 1].kind); --v)
            std::swap(sorted.unit[v], sorted.unit[v - 1]);
    // The same base 6 number as sideCode, built for both sides in one walk over the sorted units.
    int codes[2] = {0, 0};
    for (int u = 0; u < sorted.unitCount; ++u) {
        int& code = codes[sorted.unit[u].color == sideToMove ? 0 : 1];
        code = code * 6 + kindRank(sorted.unit[u].kind) + 1;
    }
    const Table* table = byMaterial_.empty() ? nullptr : byMaterial_[size_t(codes[0] * SIDE_CODES + codes[1])];
    if (table) number = numberInOrder(table->layout, sorted, sideToMove);
    return table;
}

// Takes no account of en passant; lostDistance and enPassantWin add that. A missing table or a
// negative number ends the program, so everything a move can reach has to be loaded first.
uint8_t TableSet::finalByte(const Board& b, Color sideToMove) const {
    if (b.unitCount == 0) return DRAWN;
    int64_t number = -1;
    const Table* table = locate(b, sideToMove, number);
    if (!table || number < 0) {
        std::fprintf(stderr, "internal error: no table for a position after a capture or promotion\n");
        std::abort();
    }
    return table->bytes[size_t(number)];
}

// Reads the stored level where the table has levels, else tries each legal move: children lost in
// 4 and 6 give 5. Without stored levels it may only be asked about won boards, as it aborts when
// no move reaches a lost one.
int TableSet::winLevel(const Board& b, Color sideToMove) const {
    int64_t number = -1;
    const Table* table = locate(b, sideToMove, number);
    if (table && number >= 0 && !table->winLevels.empty()) return table->winLevels[size_t(number)];
    GenMove moves[GEN_MOVES_MAX];
    const int count = legalMoves(b, sideToMove, moves);
    int best = NO_LEVEL;
    for (int i = 0; i < count; ++i) {
        const Board child = afterMove(b, moves[i], sideToMove);
        const int n = lostDistance(child, opposite(sideToMove), moves[i].doublePush ? moves[i].to : NO_SQUARE);
        if (n >= 0) best = std::min(best, n);
    }
    if (best == NO_LEVEL) {
        std::fprintf(stderr, "internal error: a won position without a move into a lost one\n");
        std::abort();
    }
    return best + 1;
}

// The stored byte gives the loss without en passant. Each capture is one more defence: one that
// does not leave the opponent won saves the side, and one that still loses may last longer, so a
// stored 5 becomes 8 if the opponent then needs 8 moves.
int TableSet::lostDistance(const Board& b, Color sideToMove, Square pushedTo) const {
    const uint8_t byte = finalByte(b, sideToMove);
    if (byte < LOST_BASE) return -1;
    int n = byte - LOST_BASE;
    if (pushedTo == NO_SQUARE) return n;
    GenMove captures[2];
    const int count = enPassantCaptures(b, sideToMove, pushedTo, captures);
    for (int i = 0; i < count; ++i) {
        const Board child = afterMove(b, captures[i], sideToMove);
        const uint8_t reply = finalByte(child, opposite(sideToMove));
        if (reply != WON) return -1;  // the capture draws or wins
        n = std::max(n, winLevel(child, opposite(sideToMove)));
    }
    return n;
}

// Replies lost in 3 and 5 give level 4, the capture itself being counted. Without a winning
// capture the level is set to NO_LEVEL.
bool TableSet::enPassantWin(const Board& b, Color sideToMove, Square pushedTo, int& level) const {
    GenMove captures[2];
    const int count = enPassantCaptures(b, sideToMove, pushedTo, captures);
    level = NO_LEVEL;
    for (int i = 0; i < count; ++i) {
        const uint8_t reply = finalByte(afterMove(b, captures[i], sideToMove), opposite(sideToMove));
        if (reply >= LOST_BASE) level = std::min(level, 1 + reply - LOST_BASE);
    }
    return level != NO_LEVEL;
}

bool TableSet::hasEnPassant(const Board& b, Color sideToMove, Square pushedTo) const {
    GenMove captures[2];
    return enPassantCaptures(b, sideToMove, pushedTo, captures) > 0;
}

}  // namespace tarvesk::tbgen
