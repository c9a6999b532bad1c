/*
 * Pins down the exact words the move generators write: their order, scores, check flags and
 * closing 0. A test sets up a small board in the shared scratch record, normally runs
 * computeAttacks on it, and then compares a generated list with words built by hand. The helpers
 * below run a generator, check its end pointer and return the words, so most expectations are
 * plain vector comparisons. A word holds the move in its low 16 bits and a score above them, so a
 * changed score fails a test just as a missing move does. Since the record is shared, a new setup
 * replaces the position seen through earlier references.
 */
#include <gtest/gtest.h>

#include "core/movegen.h"
#include "move_test_helpers.h"
#include "search/history.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// Quiet moves carry their history value in the upper 16 bits. Expectations built on this constant
// hold as long as the record's history table still has its start values.
constexpr uint32_t HISTORY_SCORE = uint32_t(HISTORY_START_VALUE) << 16;

// Generators return a pointer to the closing 0, not past it; the check here covers that for the
// tests that use this helper. By default all target squares are allowed.
std::vector<uint32_t> captures(const Position& p, Bitboard targets = ~Bitboard(0)) {
    uint32_t list[MAX_MOVES];
    const uint32_t* end = generateCaptures(p, list, targets);
    EXPECT_EQ(*end, 0u);
    return words(list);
}

std::vector<uint32_t> quiets(const Position& p) {
    uint32_t list[MAX_MOVES];
    const uint32_t* end = generateQuiets(p, list, p.tables->history);
    EXPECT_EQ(*end, 0u);
    return words(list);
}

// The score and flags are stripped from the list's words but not from id, so id must be a bare
// move word.
bool containsId(const std::vector<uint32_t>& list, uint32_t id) {
    for (uint32_t word : list)
        if (moveId(word) == id) return true;
    return false;
}

}  // namespace

TEST(CaptureScore, MatchesTheOrderingTableForBothColours) {
    // Rows pawn, knight, bishop, rook, queen, king; columns empty, pawn .. queen.
    const uint8_t movers[6] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_LIGHT_BISHOP, WHITE_ROOK, WHITE_QUEEN, WHITE_KING};
    const uint8_t victims[6] = {EMPTY, WHITE_PAWN, WHITE_KNIGHT, WHITE_LIGHT_BISHOP, WHITE_ROOK, WHITE_QUEEN};
    // Captures sort by victim first, then by the cheaper attacker: the lowest score for taking a
    // knight, 0xB3300000 by the king, is above the highest for taking a pawn, 0xB0100000 by a
    // pawn. The scores in the empty column lie below all captures.
    const uint32_t expected[6][6] = {
        {0x06008000, 0xB0100000, 0xB8200000, 0xC0200000, 0xC8200000, 0xD0200000},
        {0x05008000, 0xAF000000, 0xB7100000, 0xBF100000, 0xC7200000, 0xCF200000},
        {0x04008000, 0xAE000000, 0xB6100000, 0xBE100000, 0xC6200000, 0xCE200000},
        {0x03008000, 0xAD000000, 0xB5000000, 0xBD000000, 0xC5100000, 0xCD200000},
        {0x02008000, 0xAC000000, 0xB4000000, 0xBC000000, 0xC4000000, 0xCC100000},
        {0x07000000, 0xAB300000, 0xB3300000, 0xBB300000, 0xC3300000, 0xCB300000},
    };
    const auto& table = moveTables.captureScore;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column) {
            const uint8_t mover = movers[row], victim = victims[column];
            // Adding 8 turns a White code into the Black one. EMPTY must stay as it is, because 8
            // is not a piece code.
            const uint8_t enemy = victim ? uint8_t(victim + 8) : uint8_t(EMPTY);
            EXPECT_EQ(table[mover][enemy], expected[row][column]) << int(mover) << " x " << int(enemy);
            // The same expectation with colours swapped: a Black mover and a White victim, whose
            // code needs no offset.
            EXPECT_EQ(table[mover + 8][victim], expected[row][column]) << int(mover + 8) << " x " << int(victim);
        }
    // The two bishop codes share rows and columns.
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(table[WHITE_LIGHT_BISHOP][code], table[WHITE_DARK_BISHOP][code]);
        EXPECT_EQ(table[BLACK_LIGHT_BISHOP][code], table[BLACK_DARK_BISHOP][code]);
        EXPECT_EQ(table[code][WHITE_LIGHT_BISHOP], table[code][WHITE_DARK_BISHOP]);
        EXPECT_EQ(table[code][BLACK_LIGHT_BISHOP], table[code][BLACK_DARK_BISHOP]);
    }
    // Rows 0 and 8, own-colour columns and king columns stay 0.
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(table[0][code], 0u);
        EXPECT_EQ(table[8][code], 0u);
        EXPECT_EQ(table[code][WHITE_KING], 0u);
        EXPECT_EQ(table[code][BLACK_KING], 0u);
    }
    // Pairs of the same colour can never be captures, so both the White and the Black block must
    // be 0.
    for (int mover = 1; mover < 8; ++mover)
        for (int victim = 1; victim < 8; ++victim) {
            EXPECT_EQ(table[mover][victim], 0u);
            EXPECT_EQ(table[mover + 8][victim + 8], 0u);
        }
}

TEST(GenerateCaptures, EmitsInGroupOrderWithCaptureScores) {
    const Position& p = setBoard({{A1, WHITE_KING}, {D4, WHITE_PAWN}, {F3, WHITE_KNIGHT}, {B5, WHITE_LIGHT_BISHOP},
                                  {H1, WHITE_ROOK}, {G4, WHITE_QUEEN}, {A8, BLACK_KING}, {C5, BLACK_KNIGHT},
                                  {E5, BLACK_PAWN}, {G5, BLACK_ROOK}, {D7, BLACK_QUEEN}, {H4, BLACK_PAWN},
                                  {A2, BLACK_PAWN}});
    // The attacks are computed through scratchPosition because p is a const reference to that same
    // record.
    computeAttacks(scratchPosition());
    const auto& cs = moveTables.captureScore;
    // Pieces come in the order pawn, knight, bishop, rook, queen, king. Within a piece the
    // destination square rises: the knight takes on h4 (31), e5 (36), then g5 (38).
    const std::vector<uint32_t> want = {
        cs[WHITE_PAWN][BLACK_KNIGHT] | moveWord(D4, C5),  // pawns toward the a file first
        cs[WHITE_PAWN][BLACK_PAWN] | moveWord(D4, E5),
        cs[WHITE_KNIGHT][BLACK_PAWN] | moveWord(F3, H4),  // destinations lowest square first
        cs[WHITE_KNIGHT][BLACK_PAWN] | moveWord(F3, E5),
        cs[WHITE_KNIGHT][BLACK_ROOK] | moveWord(F3, G5),
        cs[WHITE_LIGHT_BISHOP][BLACK_QUEEN] | moveWord(B5, D7),
        cs[WHITE_ROOK][BLACK_PAWN] | moveWord(H1, H4),
        cs[WHITE_QUEEN][BLACK_PAWN] | moveWord(G4, H4),
        cs[WHITE_QUEEN][BLACK_ROOK] | moveWord(G4, G5),
        cs[WHITE_QUEEN][BLACK_QUEEN] | moveWord(G4, D7),
        cs[WHITE_KING][BLACK_PAWN] | moveWord(A1, A2),
    };
    EXPECT_EQ(captures(p), want);
    // Restricted to the queen: only the captures of d7.
    EXPECT_EQ(captures(p, bitOf(D7)), (std::vector<uint32_t>{want[5], want[9]}));
}

TEST(GenerateCaptures, KingDoesNotTakeADefendedPiece) {
    // The rook on e4 covers e2 across the empty e3, so taking the knight would put the king in
    // check.
    const Position& p = setBoard({{E1, WHITE_KING}, {E2, BLACK_KNIGHT}, {E8, BLACK_KING}, {E4, BLACK_ROOK}});
    EXPECT_TRUE(captures(p).empty());
}

TEST(GenerateCaptures, WithoutCapturesTheListIsTheSingleZero) {
    Position& p = setBoard({{E1, WHITE_KING}, {D2, WHITE_PAWN}, {B1, WHITE_KNIGHT}, {E8, BLACK_KING}, {D7, BLACK_PAWN}});
    computeAttacks(p);
    // The list starts with non-zero values so that the 0 seen afterwards must have been written by
    // the generator.
    uint32_t list[MAX_MOVES] = {1, 1, 1};
    EXPECT_EQ(generateCaptures(p, list, ~Bitboard(0)), list);
    EXPECT_EQ(list[0], 0u);
}

TEST(GenerateCaptures, TwoEnPassantCapturesEvenWithoutTargets) {
    // The order follows the offsets from the en-passant square: d6 is 43, so e5 (36) comes before
    // c5 (34); e3 is 20, so f4 (29) comes before d4 (27).
    struct Case {
        Color side;
        Square ep, first, second;
    } cases[] = {
        {WHITE, D6, E5, C5},  // from ep - 7 first, then ep - 9
        {BLACK, E3, F4, D4},  // mirror: from ep + 9 first, then ep + 7
    };
    for (const Case& c : cases) {
        // One board serves both cases, and just the side to move and the en-passant square change.
        // The pawns on e4 and d5 also attack each other, which gives each side an ordinary capture
        // that the empty mask must shut out.
        Position& p = setBoard({{A1, WHITE_KING}, {H8, BLACK_KING}, {E5, WHITE_PAWN}, {C5, WHITE_PAWN},
                                {D5, BLACK_PAWN}, {F4, BLACK_PAWN}, {D4, BLACK_PAWN}, {E4, WHITE_PAWN}},
                               c.side, 0, uint8_t(c.ep));
        computeAttacks(p);
        const uint32_t score = moveTables.captureScore[WHITE_PAWN][BLACK_PAWN];
        uint32_t list[MAX_MOVES];
        // A mask of 0 still lets en passant through: the destination square is empty, so a mask of
        // enemy pieces would never contain it.
        const uint32_t* end = c.side == WHITE ? generateCaptures<WHITE>(p, list, 0) : generateCaptures<BLACK>(p, list, 0);
        EXPECT_EQ(words(list), (std::vector<uint32_t>{score | moveWord(c.first, c.ep, KIND_EN_PASSANT),
                                                      score | moveWord(c.second, c.ep, KIND_EN_PASSANT)}));
        EXPECT_EQ(end, list + 2);
    }
}

TEST(Promotions, SplitBetweenCaptureAndQuietLists) {
    // g7 pawn, g8 empty, Black king e7: g8=N checks, so it goes with the captures.
    Position& p = setBoard({{A1, WHITE_KING}, {G7, WHITE_PAWN}, {E7, BLACK_KING}, {H8, BLACK_ROOK}, {F8, BLACK_KNIGHT}});
    computeAttacks(p);
    const uint32_t pawnTakesRook = moveTables.captureScore[WHITE_PAWN][BLACK_ROOK];
    const uint32_t pawnTakesKnight = moveTables.captureScore[WHITE_PAWN][BLACK_KNIGHT];
    // The two pushes carry their promotion kind in the constant, 0x7000 for the queen and 0x4000
    // for the knight, so moveWord is called without a kind. The captures add a bonus to the normal
    // capture score: 0xB8200000 + 0x28000000 = 0xE0200000 for the knight on f8.
    EXPECT_EQ(captures(p), (std::vector<uint32_t>{
                               0xD8007000 | moveWord(G7, G8),
                               0xC2004000 | moveWord(G7, G8),
                               (pawnTakesKnight + 0x28000000) | moveWord(G7, F8, KIND_PROMOTE_QUEEN),
                               (pawnTakesRook + 0x28000000) | moveWord(G7, H8, KIND_PROMOTE_QUEEN),
                           }));
    const std::vector<uint32_t> all = quiets(p);
    // The king's quiet moves come earlier, so the last eight words are the promotions: two on g8,
    // whose queen and knight are in the capture list, and three each on f8 and h8. A knight on f8
    // or h8 does not check e7.
    const std::vector<uint32_t> promotions(all.end() - 8, all.end());
    EXPECT_EQ(promotions, (std::vector<uint32_t>{
                              HISTORY_SCORE | moveWord(G7, G8, KIND_PROMOTE_ROOK),
                              HISTORY_SCORE | moveWord(G7, G8, KIND_PROMOTE_BISHOP),
                              HISTORY_SCORE | moveWord(G7, F8, KIND_PROMOTE_KNIGHT),
                              HISTORY_SCORE | moveWord(G7, F8, KIND_PROMOTE_ROOK),
                              HISTORY_SCORE | moveWord(G7, F8, KIND_PROMOTE_BISHOP),
                              HISTORY_SCORE | moveWord(G7, H8, KIND_PROMOTE_KNIGHT),
                              HISTORY_SCORE | moveWord(G7, H8, KIND_PROMOTE_ROOK),
                              HISTORY_SCORE | moveWord(G7, H8, KIND_PROMOTE_BISHOP),
                          }));
    // A knight capture-promotion that checks moves to the capture list with its bonus.
    setBoard({{A1, WHITE_KING}, {B7, WHITE_PAWN}, {B6, BLACK_KING}, {C8, BLACK_ROOK}});
    // The new setup replaced the position in the scratch record, so its attacks have to be
    // computed again. A knight on c8 attacks the king on b6.
    computeAttacks(scratchPosition());
    const std::vector<uint32_t> list = captures(scratchPosition());
    EXPECT_TRUE(containsId(list, moveWord(B7, C8, KIND_PROMOTE_KNIGHT)));
    for (uint32_t word : list)
        if (moveId(word) == moveWord(B7, C8, KIND_PROMOTE_KNIGHT)) {
            // Shifting by 16 drops the move bits and leaves the score: 0xC8200000 + 0x1A000000
            // gives 0xE220.
            EXPECT_EQ(word >> 16, (pawnTakesRook + 0x1A000000) >> 16);
        }
    // The two lists must not overlap, or a search that takes both would see the move twice.
    EXPECT_FALSE(containsId(quiets(scratchPosition()), moveWord(B7, C8, KIND_PROMOTE_KNIGHT)));
}

TEST(GenerateQuiets, CastlingConditions) {
    // The extra piece either stands in the way or attacks a square from afar; blocker is -1 when
    // there is none. An attack on b1 alone must not prevent long castling, while a piece on b1
    // must.
    struct Case {
        const char* name;
        Square blocker;
        uint8_t blockerCode;
        bool shortExpected, longExpected;
    } cases[] = {
        {"free", -1, EMPTY, true, true},
        {"f1 occupied", F1, WHITE_KNIGHT, false, true},
        {"g1 attacked", G4, BLACK_ROOK, false, true},
        {"f1 attacked", F5, BLACK_ROOK, false, true},
        {"b1 occupied", B1, WHITE_KNIGHT, true, false},
        {"b1 attacked only", B5, BLACK_ROOK, true, true},
        {"c1 attacked", C5, BLACK_ROOK, true, false},
        {"d1 attacked", D5, BLACK_ROOK, true, false},
        {"d1 occupied by an enemy", D1, BLACK_KNIGHT, true, false},
    };
    for (const Case& c : cases) {
        if (c.blocker >= 0) {
            setBoard({{E1, WHITE_KING}, {A1, WHITE_ROOK}, {H1, WHITE_ROOK}, {E8, BLACK_KING},
                      {c.blocker, c.blockerCode}}, WHITE, CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);
        } else {
            setBoard({{E1, WHITE_KING}, {A1, WHITE_ROOK}, {H1, WHITE_ROOK}, {E8, BLACK_KING}}, WHITE,
                     CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);
        }
        Position& p = scratchPosition();
        computeAttacks(p);
        const std::vector<uint32_t> list = quiets(p);
        // The word is kind 1 in bits 12 and up, from in bits 6 to 11, to in bits 0 to 5: 0x1000 +
        // 4 * 64 + 6 = 0x1106 is e1 to g1. With 2 as destination it is 0x1102, e1 to c1.
        EXPECT_EQ(containsId(list, 0x1106), c.shortExpected) << c.name;
        EXPECT_EQ(containsId(list, 0x1102), c.longExpected) << c.name;
    }
    // Without the rights nothing; Black's castling words mirror White's.
    Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}, {A8, BLACK_ROOK}, {H8, BLACK_ROOK}}, BLACK,
                           CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);
    computeAttacks(p);
    const std::vector<uint32_t> list = quiets(p);
    // Stops the test before the two entries are indexed in a list that is too short.
    ASSERT_GE(list.size(), 2u);
    // Castling leads the quiet list, the short side before the long side.
    EXPECT_EQ(list[0], HISTORY_SCORE | moveWord(E8, G8, KIND_CASTLING));
    EXPECT_EQ(list[1], HISTORY_SCORE | moveWord(E8, C8, KIND_CASTLING));
    // Changing the rights moves no piece, so the computed attacks stay valid and the list can be
    // generated again at once.
    p.current->castling = 0;
    EXPECT_FALSE(containsId(quiets(p), moveWord(E8, G8, KIND_CASTLING)));
}

TEST(GenerateQuiets, OrderScoresAndCheckFlags) {
    // Black king e6. Pawns b2 (double push first), d4 (d5 checks), queen a1,
    // rook h3, bishop e1 (f2 uncovers no bishop check), king b1 (a2 attacked
    // by nothing), knight h5 (g7 and f4 give check).
    Position& p = setBoard({{B1, WHITE_KING}, {B2, WHITE_PAWN}, {D4, WHITE_PAWN}, {A1, WHITE_QUEEN}, {G1, WHITE_ROOK},
                            {H2, WHITE_LIGHT_BISHOP}, {H5, WHITE_KNIGHT}, {E6, BLACK_KING}, {A3, BLACK_PAWN},
                            {G3, BLACK_PAWN}, {A2, BLACK_PAWN}, {C2, BLACK_PAWN}, {E3, BLACK_PAWN}});
    computeAttacks(p);
    const std::vector<uint32_t> list = quiets(p);
    // Builds the complete word, so the comparison covers score, check flag and move together.
    auto q = [](Square from, Square to, bool check = false) {
        return HISTORY_SCORE | (check ? CHECK_FLAG : 0) | moveWord(from, to);
    };
    // Queen a1 and bishop h2 are shut in; rook e1 would not check past e3.
    const std::vector<uint32_t> want = {
        q(B2, B4), q(B2, B3),            // double push before the single push
        q(D4, D5, true),                 // d5 attacks e6
        q(G1, C1), q(G1, D1), q(G1, E1), q(G1, F1), q(G1, H1), q(G1, G2),
        q(B1, C1),
        q(H5, F4, true), q(H5, F6), q(H5, G7, true),
    };
    // The order of groups differs from captures: here pawns come first, then rook, king and
    // knight. The rook's destinations rise from c1 (2) to h1 (7) and then g2 (14), not direction
    // by direction.
    EXPECT_EQ(list, want);
}

TEST(GenerateQuiets, CheckFlagMarksDirectChecksOnly) {
    // Black king e6; the White rook d5 stands on the bishop's diagonal b3-e6.
    Position& p = setBoard({{A1, WHITE_KING}, {B3, WHITE_LIGHT_BISHOP}, {D5, WHITE_ROOK}, {H1, WHITE_QUEEN},
                            {E6, BLACK_KING}, {G8, BLACK_KNIGHT}});
    computeAttacks(p);
    const std::vector<uint32_t> list = quiets(p);
    // A clear flag does not mean that the move gives no check. The rook leaving d5 for d1 opens
    // the bishop's line to e6 and still goes unflagged, so code that reads the flag has to detect
    // discovered checks separately.
    struct Case {
        Square from, to;
        bool flagged;
    } cases[] = {
        {D5, D1, false},  // uncovers the bishop's check: not flagged
        {D5, D6, true},   // rook next to the king on its rank
        {D5, E5, true},   // rook on the king's file
        {H1, H3, true},   // queen onto the king's diagonal
        {H1, E1, true},   // queen onto the king's file
        {H1, H2, false},
        {B3, C4, false},  // the rook still blocks the diagonal c4-e6
        {B3, C2, false},
    };
    for (const Case& c : cases) {
        // Without this a move missing from the list would pass unnoticed, because the flag is
        // compared inside the loop.
        bool found = false;
        for (uint32_t word : list)
            if (moveId(word) == moveWord(c.from, c.to)) {
                found = true;
                EXPECT_EQ((word & CHECK_FLAG) != 0, c.flagged) << c.from << "-" << c.to;
            }
        EXPECT_TRUE(found) << c.from << "-" << c.to;
    }
}

// Black's destinations also rise by square number and are not mirrored: the knight goes to e4 (28)
// before d5 (35). The double push still comes before the single one.
TEST(GenerateQuiets, BlackPiecesAndDestinationsLowestSquareFirst) {
    Position& p = setBoard({{A1, WHITE_KING}, {H8, BLACK_KING}, {C7, BLACK_PAWN}, {F6, BLACK_KNIGHT}, {A3, WHITE_PAWN}},
                           BLACK);
    computeAttacks(p);
    auto q = [](Square from, Square to, bool check = false) {
        return HISTORY_SCORE | (check ? CHECK_FLAG : 0) | moveWord(from, to);
    };
    // Pawn c7: destination c6 has the double push c5 first. King h8: g7, h7, g8.
    // Knight f6: d5 e4 g4 h5 d7 e8 g8? (g8 free) h7 is a king square? both allowed.
    const std::vector<uint32_t> want = {
        q(C7, C5), q(C7, C6),
        q(H8, G7), q(H8, H7), q(H8, G8),
        q(F6, E4), q(F6, G4), q(F6, D5), q(F6, H5), q(F6, D7), q(F6, H7), q(F6, E8), q(F6, G8),
    };
    // The White king on a1 is out of reach of all these moves, so no word carries the check flag.
    EXPECT_EQ(quiets(p), want);
}

TEST(GenerateGainQuiets, KeepsMovesAtTheThresholdSortedByWord) {
    // Static storage starts at 0, so a move without an entry below has gain 0 and stays under the
    // threshold of 40.
    static GainTable gains = {};
    // The table is indexed by piece code and from * 64 + to: b1-c3 is 1 * 64 + 18 = 82, b1-a3 is
    // 80.
    gains[WHITE_KNIGHT][B1 * 64 + C3] = 40;
    gains[WHITE_KNIGHT][B1 * 64 + A3] = 40;  // equal gain: the larger from*64+to comes first
    gains[WHITE_PAWN][E2 * 64 + E4] = 90;
    gains[WHITE_PAWN][E2 * 64 + E3] = 39;    // below the threshold
    gains[WHITE_KING][E1 * 64 + F1] = 200;
    // The bishop on g5 reaches d2 over f4 and e3. With its gain of 300 the move would head the
    // list if it were generated, so its absence is easy to see.
    gains[WHITE_KING][E1 * 64 + D2] = 300;   // attacked by the Black bishop: never generated
    Position& p = setBoard({{E1, WHITE_KING}, {B1, WHITE_KNIGHT}, {E2, WHITE_PAWN}, {E8, BLACK_KING},
                            {G5, BLACK_DARK_BISHOP}});
    computeAttacks(p);
    uint32_t list[MAX_MOVES];
    // The threshold is inclusive: both moves with gain 40 stay, and e2-e3 with 39 is dropped.
    const uint32_t* end = generateGainQuiets(p, list, 40, gains);
    // With the gain in the upper 16 bits, sorting whole words downwards sorts by gain first. Equal
    // gains fall back to the move bits, so c3 (82) comes before a3 (80).
    EXPECT_EQ(words(list), (std::vector<uint32_t>{200u << 16 | moveWord(E1, F1), 90u << 16 | moveWord(E2, E4),
                                                  40u << 16 | moveWord(B1, C3), 40u << 16 | moveWord(B1, A3)}));
    EXPECT_EQ(end, list + 4);
}
