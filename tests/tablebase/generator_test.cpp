// The TotalBase generator against the engine: whole tables checked position
// by position with the engine's own move generator and probe, known counts,
// the evaluation's KPK bitbase, and the blocks read back for both entry spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/make.h"
#include "core/perft.h"
#include "eval/kpk.h"
#include "tablebase/totalbase.h"
#include "tablebase/totalbase_root.h"
#include "tablebase/generated_endings.h"
#include "tablebase/totalbase_support.h"
#include "tbgen/generator.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// The byte of a position after a move: bare kings are drawn; anything else
// comes from the registered files with the en-passant correction.
uint8_t childByte(Position& p) {
    if (popCount(p.occupied) == 2) return 2;
    uint8_t byte = 0;
    return probeTotalBaseEp(p, byte) ? byte : 0;
}

// The smallest lost byte the side to move can leave (255 when none).
uint8_t bestReply(Position& p) {
    uint32_t moves[MAX_MOVES];
    legalMoves(p, moves);
    uint8_t best = 255;
    for (const uint32_t* m = moves; *m; ++m) {
        makeMove(p, *m);
        const uint8_t c = childByte(p);
        unmakeMove(p, *m);
        if (c >= 3) best = std::min(best, c);
    }
    return best;
}

bool sideToMoveInCheck(Position& p) {
    const Square king = p.sideToMove == WHITE ? p.whiteKingSquare : p.blackKingSquare;
    const Bitboard attacks = p.sideToMove == WHITE ? p.current->blackAttacks : p.current->whiteAttacks;
    return attacks & bitOf(king);
}

// Checks one table position against its children through the engine: the
// stored byte, the generator's move count, and the rules of the bytes.
void checkPosition(const tbgen::Table& table, uint64_t number, const tbgen::Board& b, bool fromBlack) {
    const uint8_t byte = table.bytes[number];
    Position& p = fromBlack ? positionOf(colourFlipped(b), BLACK) : positionOf(b, WHITE);
    ASSERT_EQ(probeTotalBase(p), byte) << table.name << " " << number;
    uint32_t moves[MAX_MOVES];
    const int count = int(legalMoves(p, moves) - moves);
    tbgen::GenMove generated[tbgen::GEN_MOVES_MAX];
    ASSERT_EQ(tbgen::legalMoves<WHITE>(b, generated), count) << table.name << " " << number;
    const bool inCheck = sideToMoveInCheck(p);
    std::vector<uint8_t> children;
    uint8_t longestDefence = 0;
    for (const uint32_t* m = moves; *m; ++m) {
        makeMove(p, *m);
        const uint8_t c = childByte(p);
        if (byte >= 4 && c == 1) longestDefence = std::max(longestDefence, bestReply(p));
        unmakeMove(p, *m);
        ASSERT_NE(c, 0) << table.name << " " << number;
        children.push_back(c);
    }
    const auto any = [&](auto predicate) { return std::any_of(children.begin(), children.end(), predicate); };
    const auto lostChild = any([](uint8_t c) { return c >= 3; });
    if (byte == 3) {
        ASSERT_TRUE(count == 0 && inCheck) << table.name << " " << number;
    } else if (byte >= 4) {
        ASSERT_FALSE(any([](uint8_t c) { return c != 1; })) << table.name << " " << number;
        ASSERT_EQ(longestDefence, byte - 1) << table.name << " " << number;
    } else if (byte == 1) {
        ASSERT_TRUE(lostChild) << table.name << " " << number;
    } else {
        ASSERT_EQ(byte, 2);
        ASSERT_FALSE(lostChild) << table.name << " " << number;
        ASSERT_TRUE((count == 0 && !inCheck) || any([](uint8_t c) { return c == 2; })) << table.name << " " << number;
    }
}

// Every number of the table: illegal numbers hold 0, legal ones pass the
// checks, seen alternately from White and from Black; every `stride`-th
// position is checked in full.
void checkWholeTable(const tbgen::Table& table, uint64_t stride = 1) {
    uint64_t checked = 0;
    for (uint64_t n = 0; n < table.bytes.size(); ++n) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b)) {
            ASSERT_EQ(table.bytes[n], 0) << table.name << " " << n;
            continue;
        }
        ASSERT_NE(table.bytes[n], 0) << table.name << " " << n;
        if (n % stride != 0) continue;
        checkPosition(table, n, b, (n / stride) % 2 == 1);
        if (::testing::Test::HasFatalFailure()) return;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

TEST(TotalBaseGenerator, KnownCounts) {
    const GeneratedEndings& t = quickEndings();
    struct Expected {
        const char* name;
        uint64_t positions, won, drawn, lost;
        int longestLoss;
    };
    // KPK with the pawn's side to move: 62480 numbers, each standing for a
    // board and its mirror image, so 124960 won positions on the board.
    const Expected expected[] = {
        {"KQK", 18492, 18492, 0, 0, -1},      {"KKQ", 28644, 0, 2953, 25691, 10},
        {"KRK", 22400, 22400, 0, 0, -1},      {"KKR", 28644, 0, 2847, 25797, 16},
        {"KPK", 81664, 62480, 19184, 0, -1},  {"KKP", 84012, 0, 35210, 48802, 28},
    };
    for (const Expected& e : expected) {
        const tbgen::TableSummary s = tbgen::summarize(t.table(e.name));
        EXPECT_EQ(s.positions, e.positions) << e.name;
        EXPECT_EQ(s.won, e.won) << e.name;
        EXPECT_EQ(s.drawn, e.drawn) << e.name;
        EXPECT_EQ(s.lost, e.lost) << e.name;
        EXPECT_EQ(s.longestLoss, e.longestLoss) << e.name;
    }
}

TEST(TotalBaseGenerator, EveryPositionAgreesWithItsChildren) {
    GeneratedEndings& t = quickEndings();
    registerOnly(t.directory.path());
    for (const char* name : {"KQK", "KKQ", "KRK", "KKR", "KPK", "KKP"}) {
        checkWholeTable(t.table(name));
        if (HasFatalFailure()) return;
    }
}

TEST(TotalBaseGenerator, KpkAgreesWithTheBitbase) {
    const GeneratedEndings& t = quickEndings();
    for (const char* name : {"KPK", "KKP"}) {
        const tbgen::Table& table = t.table(name);
        const bool attackerToMove = std::string(name) == "KPK";
        uint64_t compared = 0;
        for (uint64_t n = 0; n < table.bytes.size(); ++n) {
            tbgen::Board b;
            if (!tbgen::decodeBoard(table, n, b)) continue;
            // The bitbase sees the pawn as White's: the defender-to-move
            // board is turned over.
            const tbgen::Board w = attackerToMove ? b : colourFlipped(b);
            const bool won = kpkWon(attackerToMove, w.king[WHITE], w.king[BLACK], w.unit[0].square);
            const bool tableWon = attackerToMove ? table.bytes[n] == 1 : table.bytes[n] >= 3;
            ASSERT_EQ(won, tableWon) << name << " " << n;
            ++compared;
        }
        EXPECT_EQ(compared, attackerToMove ? 81664u : 84012u);
    }
}

// Every block of every generated table decodes back through the engine's
// reader to the bytes in memory, with either entry span.
TEST(TotalBaseGenerator, BlocksComeBackForBothEntrySpans) {
    const GeneratedEndings& t = quickEndings();
    for (uint32_t span : {65536u, 1048576u}) {
        ScratchDirectory dir;
        for (const char* name : {"KQK", "KKQ", "KRK", "KKR", "KPK", "KKP", "KBK", "KKN"}) {
            const tbgen::Table& original = t.table(name);
            std::string error;
            ASSERT_TRUE(tbgen::Generator::writeTable(original, dir.path(), span, 1, error)) << error;
            tbgen::Table back;
            back.name = name;
            back.layout = original.layout;
            ASSERT_TRUE(tbgen::Generator::readTable(back, dir.path(), error)) << name << ": " << error;
            EXPECT_TRUE(back.bytes == original.bytes) << name << " with span " << span;
        }
    }
}

// Solved from the win levels of its children (the way of the endings whose
// smaller endings would fill memory), an ending gets the same bytes; the
// win-level files of its children are written on the way.
void expectSameThroughWinLevels(const std::string& material, const GeneratedEndings& plain,
                                const std::vector<std::string>& tables, const std::vector<std::string>& children) {
    ScratchDirectory dir;
    tbgen::GeneratorOptions options{dir.path(), 65536, 2, false};
    options.alwaysThroughWinLevels = true;
    tbgen::Generator generator(options);
    std::string error;
    ASSERT_TRUE(generator.solve(material, error)) << error;
    for (const std::string& name : tables) {
        ASSERT_NE(generator.table(name), nullptr) << name;
        EXPECT_TRUE(generator.table(name)->bytes == plain.table(name).bytes) << name;
    }
    for (const std::string& name : children) EXPECT_TRUE(std::filesystem::exists(dir.file("WINS." + name))) << name;
}

TEST(TotalBaseGenerator, ThroughWinLevelsGivesTheSameBytes) {
    expectSameThroughWinLevels("KPK", quickEndings(), {"KPK", "KKP"}, {"KQK", "KKQ", "KRK", "KKN"});
}

// Both sides with a pawn: double steps and en-passant captures into the
// children whose win levels are read.
TEST(TotalBaseGeneratorSlow, KpkpThroughWinLevelsGivesTheSameBytes) {
    if (!std::getenv("TARVESK_SLOW_TESTS")) GTEST_SKIP() << "slow: run with ctest -L slow";
    static GeneratedEndings plain({"KPKP"});
    expectSameThroughWinLevels("KPKP", plain, {"KPKP"}, {"KQKP", "KPKQ", "KPK", "KKP"});
}

// ---- the root probe ----

// A KQK position with the queen's side to move whose fastest mate leaves
// the byte 9 after the queen's side's move.
TEST(TotalBaseRoot, WonRootPlaysTheQuietMoveToTheSmallestByte) {
    GeneratedEndings& t = quickEndings();
    registerOnly(t.directory.path());
    const tbgen::Table& table = t.table("KQK");
    int found = 0;
    for (uint64_t n = 0; n < table.bytes.size() && found < 20; ++n) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b)) continue;
        Position& p = positionOf(b, WHITE);
        if (bestReply(p) != 9) continue;
        uint32_t moves[MAX_MOVES];
        legalMoves(p, moves);
        uint32_t expected = 0;
        for (const uint32_t* m = moves; *m && !expected; ++m) {
            makeMove(p, *m);
            if (childByte(p) == 9) expected = *m;
            unmakeMove(p, *m);
        }
        uint32_t move = 0;
        char text[MOVE_TEXT_SIZE];
        const std::string line = outputOf([&] { ASSERT_TRUE(totalBaseRootProbe(p, move)); });
        EXPECT_EQ(move, expected);
        EXPECT_EQ(line, std::string("info depth 0 score cp 24991 pv ") + moveToText(expected, text) + "\n");
        ++found;
    }
    EXPECT_EQ(found, 20);
}

// A lost root plays the move after which the winner's best reply leaves the
// largest byte; the score is 1000 x men + h - 28000.
TEST(TotalBaseRoot, LostRootPlaysTheLongestDefence) {
    GeneratedEndings& t = quickEndings();
    registerOnly(t.directory.path());
    const tbgen::Table& table = t.table("KKR");
    int checked = 0;
    for (uint64_t n = 0; n < table.bytes.size() && checked < 200; n += 37) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b) || table.bytes[n] < 4) continue;
        Position& p = positionOf(b, WHITE);
        uint32_t moves[MAX_MOVES];
        legalMoves(p, moves);
        uint8_t longest = 0;
        for (const uint32_t* m = moves; *m; ++m) {
            makeMove(p, *m);
            longest = std::max(longest, bestReply(p));
            unmakeMove(p, *m);
        }
        uint32_t move = 0;
        const std::string line = outputOf([&] { ASSERT_TRUE(totalBaseRootProbe(p, move)); });
        makeMove(p, move);
        EXPECT_EQ(bestReply(p), longest);
        unmakeMove(p, move);
        char text[MOVE_TEXT_SIZE];
        EXPECT_EQ(line, "info depth 0 score cp " + std::to_string(3000 + longest - 28000) + " pv " +
                            moveToText(move, text) + "\n");
        EXPECT_EQ(longest, table.bytes[n] - 1);
        ++checked;
    }
    EXPECT_EQ(checked, 200);
}

TEST(TotalBaseRoot, DrawnRootKeepsTheDrawWithTheFirstSuchMove) {
    GeneratedEndings& t = quickEndings();
    registerOnly(t.directory.path());
    const tbgen::Table& table = t.table("KPK");
    int checked = 0;
    for (uint64_t n = 0; n < table.bytes.size() && checked < 100; ++n) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b) || table.bytes[n] != 2) continue;
        Position& p = positionOf(b, WHITE);
        uint32_t moves[MAX_MOVES];
        legalMoves(p, moves);
        uint32_t expected = 0;
        for (const uint32_t* m = moves; *m && !expected; ++m) {
            makeMove(p, *m);
            if (childByte(p) == 2) expected = *m;
            unmakeMove(p, *m);
        }
        if (!expected) continue;  // stalemate: no move to play
        uint32_t move = 0;
        char text[MOVE_TEXT_SIZE];
        const std::string line = outputOf([&] { ASSERT_TRUE(totalBaseRootProbe(p, move)); });
        EXPECT_EQ(move, expected);
        EXPECT_EQ(line, std::string("info depth 0 score cp 0 pv ") + moveToText(expected, text) + "\n");
        ++checked;
    }
    EXPECT_EQ(checked, 100);
}

TEST(TotalBaseRoot, NoAnswerWithCastlingRightsMateOrTooManyMen) {
    GeneratedEndings& t = quickEndings();
    registerOnly(t.directory.path());
    uint32_t move = 0;
    // Castling rights: White king e1, rook h1, Black king e8.
    tbgen::Board castle{{E8, E1}, {{H1, TB_ROOK, WHITE}}, 1, 0};
    Position& p = positionOf(castle, WHITE);
    ASSERT_NE(probeTotalBase(p), 0);
    p.current->castling = CASTLE_WHITE_SHORT;
    EXPECT_FALSE(totalBaseRootProbe(p, move));
    // Mated: Black king h8, White rook a8, White king g6, Black to move.
    Position& mated = positionOf(tbgen::Board{{H8, G6}, {{A8, TB_ROOK, WHITE}}, 1, 0}, BLACK);
    EXPECT_EQ(probeTotalBase(mated), 3);
    EXPECT_EQ(outputOf([&] { EXPECT_FALSE(totalBaseRootProbe(mated, move)); }), "");
    // Seven men are not probed.
    Position& many = positionOf(tbgen::Board{{E8, E1}, {{A2, TB_PAWN, WHITE}, {B2, TB_PAWN, WHITE}}, 2, 0}, WHITE);
    for (Square s : {C2, D2, E2}) many.board[s] = WHITE_PAWN;
    rebuildFromBoard(many);
    EXPECT_EQ(reducedMenCount(many), 7);
    EXPECT_FALSE(totalBaseRootProbe(many, move));
}

// ---- slow: the larger tables ----

// Enough cache for every block of the tables a check reaches.
void largeCache() {
    outputOf([] { resizeBlockCache(256); });
}

TEST(TotalBaseGeneratorSlow, KbnkAgreesWithItsChildren) {
    if (!std::getenv("TARVESK_SLOW_TESTS")) GTEST_SKIP() << "slow: run with ctest -L slow";
    static GeneratedEndings t({"KBNK"});
    registerOnly(t.directory.path());
    largeCache();
    const tbgen::TableSummary won = tbgen::summarize(t.table("KBNK"));
    const tbgen::TableSummary lost = tbgen::summarize(t.table("KKBN"));
    EXPECT_EQ(lost.longestLoss, 33);  // the longest mate with bishop and knight is 33 moves
    EXPECT_EQ(won.lost + lost.won, 0u);
    checkWholeTable(t.table("KBNK"));
    checkWholeTable(t.table("KKBN"));
}

// Pawns on both sides: double steps, en-passant captures and promotions
// into every four-man ending with a piece on each side.
TEST(TotalBaseGeneratorSlow, KpkpAgreesWithItsChildren) {
    if (!std::getenv("TARVESK_SLOW_TESTS")) GTEST_SKIP() << "slow: run with ctest -L slow";
    static GeneratedEndings t({"KPKP"});
    registerOnly(t.directory.path());
    largeCache();
    checkWholeTable(t.table("KPKP"), 5);
}

}  // namespace
