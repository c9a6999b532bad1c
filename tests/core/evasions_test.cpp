#include <gtest/gtest.h>

#include "core/movegen.h"
#include "move_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

constexpr uint32_t KING_STEP = 0x07000000;  // king evasion to an empty square

std::vector<uint32_t> evasions(Position& p) {
    computeAttacks(p);
    uint32_t list[MAX_MOVES];
    const uint32_t* end = generateEvasions(p, list);
    EXPECT_EQ(*end, 0u);
    return words(list);
}

std::vector<uint32_t> quietChecks(Position& p, Bitboard targets) {
    computeAttacks(p);
    uint32_t list[MAX_MOVES];
    const uint32_t* end = generateQuietChecks(p, list, targets);
    EXPECT_EQ(*end, 0u);
    return words(list);
}

const auto& cs = moveTables.captureScore;

}  // namespace

TEST(GenerateEvasions, DoubleCheckGivesOnlyKingStepsOffBothLines) {
    // Rook e8 and bishop a6 both check the king on e2; e1 and f1 lie behind
    // the king on the checking lines and are not attacked yet.
    Position& p = setBoard({{E2, WHITE_KING}, {C5, WHITE_KNIGHT}, {E8, BLACK_ROOK}, {A6, BLACK_LIGHT_BISHOP},
                            {A8, BLACK_KING}});
    EXPECT_EQ(evasions(p), (std::vector<uint32_t>{KING_STEP | moveWord(E2, D1), KING_STEP | moveWord(E2, D2),
                                                  KING_STEP | moveWord(E2, F2), KING_STEP | moveWord(E2, F3)}));
}

TEST(GenerateEvasions, RankCheckKingStepsAndCaptureOfTheChecker) {
    // Rook d1 checks along the first rank: f1 is behind the king, d2 attacked.
    Position& p = setBoard({{E1, WHITE_KING}, {C3, WHITE_KNIGHT}, {D1, BLACK_ROOK}, {E8, BLACK_KING}});
    EXPECT_EQ(evasions(p), (std::vector<uint32_t>{cs[WHITE_KING][BLACK_ROOK] | moveWord(E1, D1),
                                                  KING_STEP | moveWord(E1, E2), KING_STEP | moveWord(E1, F2),
                                                  cs[WHITE_KNIGHT][BLACK_ROOK] | moveWord(C3, D1)}));
    // Defended by a bishop, the rook may not be taken by the king; e2 is covered too.
    Position& q = setBoard({{E1, WHITE_KING}, {C3, WHITE_KNIGHT}, {D1, BLACK_ROOK}, {H5, BLACK_LIGHT_BISHOP},
                            {E8, BLACK_KING}});
    EXPECT_EQ(evasions(q), (std::vector<uint32_t>{KING_STEP | moveWord(E1, F2),
                                                  cs[WHITE_KNIGHT][BLACK_ROOK] | moveWord(C3, D1)}));
}

TEST(GenerateEvasions, PawnCheckAllowsEveryUnattackedStep) {
    Position& p = setBoard({{E4, WHITE_KING}, {C4, WHITE_PAWN}, {D5, BLACK_PAWN}, {A8, BLACK_KING}});
    const std::vector<uint32_t> want = {
        KING_STEP | moveWord(E4, D3), KING_STEP | moveWord(E4, E3), KING_STEP | moveWord(E4, F3),
        KING_STEP | moveWord(E4, D4), KING_STEP | moveWord(E4, F4), cs[WHITE_KING][BLACK_PAWN] | moveWord(E4, D5),
        KING_STEP | moveWord(E4, E5), KING_STEP | moveWord(E4, F5), cs[WHITE_PAWN][BLACK_PAWN] | moveWord(C4, D5),
    };
    EXPECT_EQ(evasions(p), want);
}

TEST(GenerateEvasions, EnPassantTakesTheCheckingPawnOnly) {
    // d7-d5 checked the king on e4: both en-passant captures, from d6 - 9 first.
    Position& p = setBoard({{E4, WHITE_KING}, {C5, WHITE_PAWN}, {E5, WHITE_PAWN}, {D5, BLACK_PAWN}, {A8, BLACK_KING}},
                           WHITE, 0, D6);
    const uint32_t ep = cs[WHITE_PAWN][BLACK_PAWN];
    EXPECT_EQ(evasions(p), (std::vector<uint32_t>{
                               KING_STEP | moveWord(E4, D3), KING_STEP | moveWord(E4, E3), KING_STEP | moveWord(E4, F3),
                               KING_STEP | moveWord(E4, D4), KING_STEP | moveWord(E4, F4),
                               cs[WHITE_KING][BLACK_PAWN] | moveWord(E4, D5), KING_STEP | moveWord(E4, F5),
                               ep | moveWord(C5, D6, KIND_EN_PASSANT), ep | moveWord(E5, D6, KIND_EN_PASSANT)}));
    // A rook checks along the sixth rank: taking e5 en passant would land on e6
    // between them, but the pawn taken is not the checker, so it is not offered.
    Position& q = setBoard({{H6, WHITE_KING}, {D5, WHITE_PAWN}, {A6, BLACK_ROOK}, {E5, BLACK_PAWN}, {A8, BLACK_KING}},
                           WHITE, 0, E6);
    for (uint32_t word : evasions(q)) EXPECT_NE(moveKind(word), KIND_EN_PASSANT);
}

TEST(GenerateEvasions, CaptureOfACheckerOnTheLastRankGivesFourPromotions) {
    Position& p = setBoard({{E7, WHITE_KING}, {F7, WHITE_PAWN}, {G8, BLACK_KNIGHT}, {A1, BLACK_KING}, {H7, BLACK_ROOK}});
    const std::vector<uint32_t> list = evasions(p);
    ASSERT_GE(list.size(), 4u);
    const std::vector<uint32_t> tail(list.end() - 4, list.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{(cs[WHITE_PAWN][BLACK_KNIGHT] + 0x20000000) | moveWord(F7, G8, KIND_PROMOTE_QUEEN),
                                           moveWord(F7, G8, KIND_PROMOTE_KNIGHT), moveWord(F7, G8, KIND_PROMOTE_ROOK),
                                           moveWord(F7, G8, KIND_PROMOTE_BISHOP)}));
    // Black's mirror: the pawn f2 takes a checking knight on g1.
    Position& q = setBoard({{E2, BLACK_KING}, {F2, BLACK_PAWN}, {G1, WHITE_KNIGHT}, {A8, WHITE_KING}, {H2, WHITE_ROOK}},
                           BLACK);
    const std::vector<uint32_t> black = evasions(q);
    ASSERT_GE(black.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(black.end() - 4, black.end()),
              (std::vector<uint32_t>{(cs[BLACK_PAWN][WHITE_KNIGHT] + 0x20000000) | moveWord(F2, G1, KIND_PROMOTE_QUEEN),
                                     moveWord(F2, G1, KIND_PROMOTE_KNIGHT), moveWord(F2, G1, KIND_PROMOTE_ROOK),
                                     moveWord(F2, G1, KIND_PROMOTE_BISHOP)}));
}

TEST(GenerateEvasions, InterpositionsCarryTheEmptySquareScores) {
    // Rook h4 checks the king a4 along the fourth rank.
    Position& p = setBoard({{A4, WHITE_KING}, {C2, WHITE_PAWN}, {D3, WHITE_PAWN}, {G2, WHITE_KNIGHT},
                            {H4, BLACK_ROOK}, {A8, BLACK_KING}});
    EXPECT_EQ(evasions(p), (std::vector<uint32_t>{
                               KING_STEP | moveWord(A4, A3), KING_STEP | moveWord(A4, B3), KING_STEP | moveWord(A4, A5),
                               KING_STEP | moveWord(A4, B5),
                               cs[WHITE_PAWN][EMPTY] | moveWord(D3, D4),   // single push, with CHECK_FLAG
                               cs[WHITE_PAWN][EMPTY] | moveWord(C2, C4),   // double push
                               cs[WHITE_KNIGHT][EMPTY] | moveWord(G2, F4), // interposes
                               cs[WHITE_KNIGHT][BLACK_ROOK] | moveWord(G2, H4)}));
    EXPECT_EQ(cs[WHITE_PAWN][EMPTY] & CHECK_FLAG, CHECK_FLAG);
}

TEST(GenerateQuietChecks, DirectChecksSkipTargetsGuardedSquaresAndLosingMoves) {
    struct Case {
        const char* name;
        bool pawnOnB5;
        Bitboard targets;
        std::vector<uint32_t> expected;
    };
    // Rook b1 checks from b5 or e1 (e1 is guarded by the bishop g3: the
    // exchange test refuses it); knight h4 checks from f3 or g6 (g6 is
    // attacked by the pawn h7).
    const std::vector<Case> cases = {
        {"plain", false, 0, {moveWord(B1, B5), moveWord(H4, F3)}},
        {"capture with check", true, 0, {moveWord(B1, B5), moveWord(H4, F3)}},
        {"capture already generated", true, bitOf(B5), {moveWord(H4, F3)}},
    };
    for (const Case& c : cases) {
        Position& p = c.pawnOnB5 ? setBoard({{A1, WHITE_KING}, {B1, WHITE_ROOK}, {H4, WHITE_KNIGHT}, {E5, BLACK_KING},
                                             {H7, BLACK_PAWN}, {G3, BLACK_DARK_BISHOP}, {B5, BLACK_PAWN}})
                                 : setBoard({{A1, WHITE_KING}, {B1, WHITE_ROOK}, {H4, WHITE_KNIGHT}, {E5, BLACK_KING},
                                             {H7, BLACK_PAWN}, {G3, BLACK_DARK_BISHOP}});
        EXPECT_EQ(quietChecks(p, c.targets), c.expected) << c.name;
    }
}

TEST(GenerateQuietChecks, DiscoveredChecksComeFirstAndAreNotRepeated) {
    // The knight d4 blocks the bishop b2 from g7, the pawn g4 blocks the rook g1.
    Position& p = setBoard({{A1, WHITE_KING}, {B2, WHITE_DARK_BISHOP}, {D4, WHITE_KNIGHT}, {G1, WHITE_ROOK},
                            {G4, WHITE_PAWN}, {G7, BLACK_KING}, {F5, BLACK_PAWN}, {H5, BLACK_PAWN}});
    EXPECT_EQ(quietChecks(p, 0), (std::vector<uint32_t>{
                                     moveWord(D4, C2), moveWord(D4, E2), moveWord(D4, B3), moveWord(D4, F3),
                                     moveWord(D4, B5), moveWord(D4, F5), moveWord(D4, C6), moveWord(D4, E6),
                                     moveWord(G4, H5), moveWord(G4, F5)}));
}

TEST(GenerateQuietChecks, DoubleCheckingPawnCaptureAppearsOnce) {
    // e4xd5 uncovers the rook e1 and checks with the pawn: one word, not two.
    Position& p = setBoard({{A1, WHITE_KING}, {E1, WHITE_ROOK}, {E4, WHITE_PAWN}, {E6, BLACK_KING}, {D5, BLACK_KNIGHT}});
    EXPECT_EQ(quietChecks(p, 0), (std::vector<uint32_t>{moveWord(E4, D5)}));
}

TEST(GenerateQuietChecks, SupportedPawnPushes) {
    // Black king e6: pawn d4-d5 checks; supported by the queen behind on the file.
    Position& p = setBoard({{A1, WHITE_KING}, {D4, WHITE_PAWN}, {D1, WHITE_QUEEN}, {E6, BLACK_KING}, {H8, BLACK_ROOK}});
    const std::vector<uint32_t> list = quietChecks(p, 0);
    EXPECT_NE(std::find(list.begin(), list.end(), moveWord(D4, D5)), list.end());
    // Unsupported (no queen), the push is not offered.
    Position& q = setBoard({{A1, WHITE_KING}, {D4, WHITE_PAWN}, {E6, BLACK_KING}, {H8, BLACK_ROOK}});
    EXPECT_TRUE(quietChecks(q, 0).empty());
    // Double push f2-f4 against the king on g5, supported by the rook f1.
    Position& r = setBoard({{A1, WHITE_KING}, {F2, WHITE_PAWN}, {F1, WHITE_ROOK}, {G5, BLACK_KING}, {A8, BLACK_ROOK}});
    const std::vector<uint32_t> doubles = quietChecks(r, 0);
    EXPECT_NE(std::find(doubles.begin(), doubles.end(), moveWord(F2, F4)), doubles.end());
}

TEST(GenerateEvasions, OutOfCheckTheListIsEmpty) {
    Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}, {A2, WHITE_PAWN}});
    EXPECT_TRUE(evasions(p).empty());
}

TEST(GenerateQuietChecks, PinnedDefendersDoNotGuardTheCheckingSquare) {
    struct Case {
        const char* name;
        std::vector<PlacedPiece> pieces;
        uint32_t move;
        bool offered;
    };
    // Knight e4-f6 checks g8; the pawn g7 guards f6 unless the rook g1 pins it.
    // Rook h4-e4 checks e8; the bishop c6 guards e4 unless the bishop b5 pins it.
    const std::vector<Case> cases = {
        {"pawn pinned along its file", {{A1, WHITE_KING}, {G1, WHITE_ROOK}, {E4, WHITE_KNIGHT}, {G8, BLACK_KING},
          {G7, BLACK_PAWN}}, moveWord(E4, F6), true},
        {"free pawn", {{A1, WHITE_KING}, {E4, WHITE_KNIGHT}, {G8, BLACK_KING}, {G7, BLACK_PAWN}},
         moveWord(E4, F6), false},
        {"bishop pinned on its diagonal", {{A1, WHITE_KING}, {H4, WHITE_ROOK}, {B5, WHITE_LIGHT_BISHOP},
          {E8, BLACK_KING}, {C6, BLACK_LIGHT_BISHOP}}, moveWord(H4, E4), true},
        {"free bishop", {{A1, WHITE_KING}, {H4, WHITE_ROOK}, {E8, BLACK_KING}, {C6, BLACK_LIGHT_BISHOP}},
         moveWord(H4, E4), false},
    };
    for (const Case& c : cases) {
        Position& p = setBoard(c.pieces);
        const std::vector<uint32_t> list = quietChecks(p, 0);
        EXPECT_EQ(std::find(list.begin(), list.end(), c.move) != list.end(), c.offered) << c.name;
    }
}
