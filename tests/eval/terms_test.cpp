#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/terms.h"
#include "fen_board.h"
#include "uci/options.h"
#include "support/test_data.h"

using namespace tarvesk;
using tarvesk::testing::positionFromFen;

namespace {

// The piece terms alone: no pawn-structure score, no piece-square sum, no
// shelter, with the passed files and ending class the case names.
PackedScore pieceTermsOnly(const char* fen, uint8_t passedWhite = 0, uint8_t endingClass = 0) {
    Position& p = positionFromFen(fen);
    p.current->psqScore = 0;
    p.current->pieceFlags = endingClass;
    PawnEntry pawns{};
    pawns.keyMix = p.current->pawnKey;
    pawns.whitePassedFiles = passedWhite;
    return evaluatePieceTerms(p, pawns, true);
}

struct TermCase {
    const char* name;
    const char* fen;
    uint8_t passedWhite;
    uint8_t endingClass;
    int opening, endgame;
};

// Each total is worked out term by term in the comment.
const TermCase termCases[] = {
    // Rd4: open file (3, 6) + (20, 10), mobility 14 x (2, 3); nothing else applies.
    {"rook on an open file", "7k/8/8/8/3R4/8/8/K7 w - - 0 1", 0, 0, 51, 58},
    // Ba7: trapped by b6 and c7 -(80, 80); mobility b8 (5, 5).
    {"bishop trapped on a7", "4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", 0, 0, -75, -75},
    // Kg1 Rh1 h2: trapped rook -(60 - 10, 0); the rook touches its king's zone (3, 1), mobility g1 (2, 3).
    {"rook shut in by its king", "k7/8/8/8/8/8/7P/6KR w - - 0 1", 0, 0, -45, 4},
    // Bb5 pins Nc6 to Ke8: enemy knight (2, 5); touches its king's zone (2, 1); mobility a6, c6 (10, 10);
    // undefended knight (5, 5). Nc6: touches its own king's zone (4, 2), mobility a5 b4 d4 e5 (24, 32).
    {"bishop pinning a knight to its king", "4k3/8/2n5/1B6/8/8/8/4K3 w - - 0 1", 0, 0, -9, -13},
    // Ne5 guarded by d4: mobility d7 f7 c6 g6 (24, 32); outpost (2, 3) + guarded (2, 3) + reaches the king
    // zone (5, 5) + fifth rank (2, 2) + e-file (3, 3). Its one unit against Kg8 rounds away to 0.
    {"guarded knight outpost on e5", "6k1/8/8/4N3/3P4/8/8/K7 w - - 0 1", 0, 0, 38, 48},
    // Rd1: mobility 11 x (2, 3) (d6 is covered by e7), touches its king's zone (3, 1), half-open file (3, 6),
    // Nd6 guarded by e7 with the c5 pawn beside and below it (15, 5). Nd6: touches its king's zone (4, 2),
    // mobility b5 c4 e4 f5 (24, 32), attacked by c5 -(5, 7).
    {"rook facing a guarded knight", "k7/4p3/3n4/2P5/8/8/8/3R3K w - - 0 1", 0, 0, 20, 18},
    // Qa7: touches its king's zone (5, 2), mobility 15 x (2, 2), seventh rank (5, 25) with Rd7 on its rank and
    // the king on the eighth (10, 15). Rd7: mobility 14 x (2, 3), open file (23, 16), seventh rank (10, 30) with
    // the queen beside it (10, 20). King danger of Kg8 from the rook: floor(1 x 25 / 8) = (3, 0).
    {"queen and rook on the seventh", "6k1/Q2R4/8/8/8/8/8/K7 w - - 0 1", 0, 0, 124, 180},
    // a7 blocked by its own Ra8 -(3, 10); Ra8: mobility (14, 21), open file (23, 16).
    // Rh2: zone (3, 1), mobility (28, 42), open file (23, 16), seventh rank with the king on the first (10, 30).
    // Passer a7 in a rook ending: own rook ahead -(100, 100), no enemy piece ahead (25, 50), safe path (20, 40).
    {"rook ending passer with its rook in front", "R7/P5k1/8/8/8/8/7r/2K5 w - - 0 1", 1, ENDING_ROOKS, -85, -72},
};

TEST(PieceTerms, HandWorkedPositions) {
    for (const TermCase& c : termCases) {
        const PackedScore e = pieceTermsOnly(c.fen, c.passedWhite, c.endingClass);
        EXPECT_EQ(openingHalf(e), c.opening) << c.name;
        EXPECT_EQ(endgameHalf(e), c.endgame) << c.name;
    }
}

TEST(PieceTerms, KingDangerArithmetic) {
    struct Case {
        int count, units, shelter, weighting;
        bool queen;
        int minorsAndRooks, expected;
    };
    const Case cases[] = {
        {4, 40 + 25 + 15 + 15, 10, 1024, true, 3, 200},  // floor(16 * 95 / 8) + 10
        {3, 25 + 15 + 15, 10, 1024, false, 3, 26},       // floor(floor(9 * 55 / 8) + 10) * 3 / 8
        {4, 95, 10, 512, true, 3, 100},                  // half weighting
        {12, 100, 0, 1024, true, 0, 625},                // eight and more attackers count 50
        {0, 0, 30, 2048, true, 0, 60},                   // shelter alone, doubled
    };
    for (const Case& c : cases)
        EXPECT_EQ(kingDangerPenalty(c.count, c.units, c.shelter, c.weighting, c.queen, c.minorsAndRooks), c.expected)
            << c.count << " attackers, " << c.units << " units";
}

// The full evaluation builds the attack information itself; it must be what
// the attack computation gives, blockers' line sources included.
TEST(PieceTerms, AttackInformationMatchesAttackComputation) {
    const std::vector<std::string> fens = tarvesk::testing::perftFens();
    ASSERT_GT(fens.size(), 100u);
    int fullEvaluations = 0;
    for (const std::string& fen : fens) {
        Position& p = positionFromFen(fen);
        clearEvalCache();
        evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
        if (p.current->valueSpecial != 0) continue;  // pawn endings use the attack computation
        ++fullEvaluations;
        const PlyState fromEvaluation = *p.current;
        uint8_t sourceWhite[64], sourceBlack[64];
        std::memcpy(sourceWhite, p.lineSourceWhite, 64);
        std::memcpy(sourceBlack, p.lineSourceBlack, 64);
        computeAttacks(p);
        const PlyState& st = *p.current;
        EXPECT_EQ(fromEvaluation.whiteAttacks, st.whiteAttacks) << fen;
        EXPECT_EQ(fromEvaluation.blackAttacks, st.blackAttacks) << fen;
        EXPECT_EQ(fromEvaluation.checkersOfWhiteKing, st.checkersOfWhiteKing) << fen;
        EXPECT_EQ(fromEvaluation.checkersOfBlackKing, st.checkersOfBlackKing) << fen;
        EXPECT_EQ(fromEvaluation.whiteLineBlockers, st.whiteLineBlockers) << fen;
        EXPECT_EQ(fromEvaluation.blackLineBlockers, st.blackLineBlockers) << fen;
        forEachSquare(st.whiteLineBlockers, [&](Square s) { EXPECT_EQ(sourceWhite[s], p.lineSourceWhite[s]) << fen; });
        forEachSquare(st.blackLineBlockers, [&](Square s) { EXPECT_EQ(sourceBlack[s], p.lineSourceBlack[s]) << fen; });
    }
    EXPECT_GT(fullEvaluations, 80);
}

}  // namespace
