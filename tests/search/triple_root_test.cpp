// TripleBases at the root: the filter of the root moves, checked against the
// TotalBases of the same solve, and the switch-off of the evaluation's use
// when the root itself is resolved.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/make.h"
#include "core/move.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/root.h"
#include "search/triple_root.h"
#include "support/board_setup.h"
#include "tablebase/generated_endings.h"
#include "tablebase/totalbase.h"
#include "tablebase/triplebase_support.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

using TripleRootTest = TripleBaseTest;

void registerAndLoad(const GeneratedEndings& endings) {
    registerOnly(endings.directory.path());
    loadOnly(endings.directory.path());
}

// The root as the normal driver has it before the filter: evaluated, with
// its legal moves in the root list.
Position& preparedRoot(Position& p) {
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    buildRootMoves(p, 0, false);
    return p;
}

std::set<uint32_t> rootList() {
    std::set<uint32_t> moves;
    for (int i = 0; i < rootSearch.moveCount; ++i) moves.insert(moveId(rootSearch.moves[i].move));
    EXPECT_EQ(rootSearch.moves[rootSearch.moveCount].move, 0u);
    return moves;
}

// The TotalBase byte the move leaves the opponent (bare kings: drawn).
int byteAfter(Position& p, uint32_t move) {
    makeMove(p, move);
    const int byte = popCount(p.occupied) == 2 ? 2 : probeTotalBase(p);
    unmakeMove(p, move);
    return byte;
}

// The root list after the filter against the moves that keep the root's
// TotalBase result, over the positions of a table with the given byte.
void checkFilter(const tbgen::Table& table, bool (*wanted)(int rootByte), bool (*keeps)(int childByte),
                 bool narrows = true) {
    int roots = 0, narrowed = 0;
    for (uint64_t n = 0; n < table.bytes.size() && roots < 300; n += 13) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b) || !wanted(table.bytes[n])) continue;
        Position& p = preparedRoot(positionOf(b, WHITE));
        const std::set<uint32_t> legal = rootList();
        if (legal.empty()) continue;
        std::set<uint32_t> expected;
        for (uint32_t move : legal)
            if (keeps(byteAfter(p, move))) expected.insert(move);
        filterRootMovesByTripleBase(p);
        ASSERT_EQ(rootList(), expected) << table.name << " " << n;
        narrowed += expected.size() < legal.size();
        ++roots;
    }
    EXPECT_GT(roots, 50) << table.name;
    if (narrows) {
        EXPECT_GT(narrowed, 0) << table.name;
    }
}

TEST_F(TripleRootTest, WonRootKeepsExactlyTheWinningMoves) {
    GeneratedEndings& endings = quickEndings();
    registerAndLoad(endings);
    for (const char* name : {"KQK", "KRK", "KPK"})
        checkFilter(endings.table(name), [](int b) { return b == 1; }, [](int c) { return c >= 3; });
}

TEST_F(TripleRootTest, DrawnRootKeepsTheMovesThatHoldTheDraw) {
    GeneratedEndings& endings = quickEndings();
    registerAndLoad(endings);
    // The pawn's side has no losing move in KPK; the bare king has them.
    for (const char* name : {"KPK", "KKP", "KKQ"})
        checkFilter(endings.table(name), [](int b) { return b == 2; }, [](int c) { return c == 2; },
                    std::string(name) != "KPK");
}

TEST_F(TripleRootTest, LostRootKeepsEveryMove) {
    GeneratedEndings& endings = quickEndings();
    registerAndLoad(endings);
    const tbgen::Table& table = endings.table("KKQ");
    int roots = 0;
    for (uint64_t n = 0; n < table.bytes.size() && roots < 100; n += 7) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b) || table.bytes[n] < 4) continue;
        Position& p = preparedRoot(positionOf(b, WHITE));
        const std::set<uint32_t> legal = rootList();
        filterRootMovesByTripleBase(p);
        EXPECT_EQ(rootList(), legal);
        ++roots;
    }
    EXPECT_EQ(roots, 100);
}

// A root the TripleBases cannot answer keeps its list: castling rights, more
// than five men, no TripleBases loaded.
TEST_F(TripleRootTest, UnansweredRootKeepsItsList) {
    GeneratedEndings& endings = quickEndings();
    registerAndLoad(endings);
    const auto unchanged = [](Position& p, const char* what) {
        preparedRoot(p);
        const std::set<uint32_t> legal = rootList();
        filterRootMovesByTripleBase(p);
        EXPECT_EQ(rootList(), legal) << what;
    };
    // KRK with the rook on h1 and the right to castle, Black to move.
    unchanged(setBoard({{E1, WHITE_KING}, {H1, WHITE_ROOK}, {E3, BLACK_KING}}, BLACK, CASTLE_WHITE_SHORT), "castling");
    unchanged(setBoard({{E1, WHITE_KING}, {D1, WHITE_QUEEN}, {E8, BLACK_KING}, {A7, BLACK_PAWN}, {B7, BLACK_PAWN},
                        {C7, BLACK_PAWN}},
                       WHITE),
              "six men");
    tablebaseFlags.tripleBasesLoaded = false;
    unchanged(setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {B2, WHITE_QUEEN}}, BLACK), "not loaded");
}

// Files that contradict themselves: the root is won, yet every move leads to
// a position won for the opponent. No move would be left; the list stays.
TEST_F(TripleRootTest, ContradictingFilesLeaveTheListWhole) {
    ScratchDirectory dir;
    writeBytes(dir.file("TRIPLE.Kwr"), {TRIPLE_WON, 0});
    writeBytes(dir.file("TRIPLE.Kbr"), {TRIPLE_WON, 0});
    loadOnly(dir.path());
    Position& p = preparedRoot(setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_ROOK}}, WHITE));
    const std::set<uint32_t> legal = rootList();
    ASSERT_FALSE(legal.empty());
    filterRootMovesByTripleBase(p);
    EXPECT_EQ(rootList(), legal);
}

bool evalCacheEmpty() {
    for (const EvalCache& cache : evalCaches.thread)
        for (const uint64_t entry : cache.entries)
            if (entry) return false;
    return true;
}

TEST_F(TripleRootTest, ResolvedRootSwitchesTheEvaluationsUseOff) {
    GeneratedEndings& endings = quickEndings();
    // Not loaded: on.
    const auto kqkRoot = [] { return &setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_QUEEN}}, WHITE); };
    tablebaseFlags.tablebaseEvalEnabled = false;
    decideTablebaseEvalAtRoot(*kqkRoot());
    EXPECT_TRUE(tablebaseFlags.tablebaseEvalEnabled);
    registerAndLoad(endings);
    // A resolved root: off for the search, with no stored value left to answer.
    clearEvalCache();
    Position& kqk = *kqkRoot();
    ASSERT_EQ(kqk.current->valueFinal, 1);  // the position command's evaluation used the TripleBase
    decideTablebaseEvalAtRoot(kqk);
    EXPECT_FALSE(tablebaseFlags.tablebaseEvalEnabled);
    EXPECT_TRUE(evalCacheEmpty());
    evaluate(kqk, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    EXPECT_EQ(kqk.current->valueFinal, 0);
    // The next root the TripleBases do not resolve switches it on again.
    Position& six = setBoard({{E1, WHITE_KING}, {D1, WHITE_QUEEN}, {E8, BLACK_KING}, {A7, BLACK_PAWN},
                              {B7, BLACK_PAWN}, {C7, BLACK_PAWN}},
                             WHITE);
    decideTablebaseEvalAtRoot(six);
    EXPECT_TRUE(tablebaseFlags.tablebaseEvalEnabled);
}

}  // namespace
