/*
 * Checks the way from text to a position record: the fields loadFen reads, the key, material and
 * score derived from the board, and the move lists positionCommand plays. The tests share one
 * record and load a position into it before checking anything, so what an earlier test left there
 * does not matter. The root stands at plyStates + 1 and each move played raises current by one,
 * until a long list forces the stack to be re-based; several checks count plies that way.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "tablebase/settings.h"
#include "uci/position_command.h"
#include "search/time_control.h"
#include "support/test_data.h"

using namespace tarvesk;
using tarvesk::testing::setUpFen;

namespace {

// The static reference is bound on the first call, so later calls return the same record in
// whatever state it was left.
Position& record() {
    static Position& p = tarvesk::testing::newRecord(0, 3);
    return p;
}

}  // namespace

TEST(LoadFen, ReadsEveryField) {
    Position& p = record();
    const char* rest = loadFen(p, "r3k2r/8/8/3pP3/8/8/8/R3K2b w Qq d6 42 17   moves e5d6");
    const PlyState& st = *p.current;
    // The three blanks after the last counter are skipped, so the returned pointer stands on the
    // next word itself.
    EXPECT_STREQ(rest, "moves e5d6");
    EXPECT_EQ(p.current, p.plyStates + 1);  // the root convention: record 1 above a zero record
    EXPECT_EQ(p.sideToMove, WHITE);
    EXPECT_EQ(st.castling, CASTLE_WHITE_LONG | CASTLE_BLACK_LONG);
    // The square is kept because a White pawn on e5 stands beside the d5 pawn and can take it.
    EXPECT_EQ(st.epSquare, D6);
    EXPECT_EQ(st.reversible, 42);
    EXPECT_EQ(p.board[H1], BLACK_LIGHT_BISHOP);
    EXPECT_EQ(p.board[A8], BLACK_ROOK);
    EXPECT_EQ(p.whiteKingSquare, E1);
    EXPECT_EQ(p.blackKingSquare, E8);
}

// An epSquare of 0 means that no en passant square was kept. The reversible count fits a byte, so
// a clock of 300 is stored as 255. The last two fields name one square whose content shows how the
// board part was read.
struct OddFen {
    const char* fen;
    uint8_t epSquare;
    uint8_t reversible;
    Square square;
    uint8_t codeThere;
};

// Unusual texts that are still legal positions, and what they load as.
const OddFen ODD_FENS[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, E1, WHITE_KING},                          // no counters
    {"4k3/8/8/8/8/8/8/4K3 b - - 12", 0, 12, E8, BLACK_KING},                      // no fullmove number
    {"4k3/8/8/8/8/8/4K3 w - - 0 1", 0, 0, E2, WHITE_KING},                        // seven ranks
    {"4k3/8/8/8/8/8/8/4K3/whatever w - - 0 1", 0, 0, E1, WHITE_KING},            // text after rank 1
    {"4k3/8/8/8/8/8/8/4K3 w - - abc 1", 0, 0, E1, WHITE_KING},                    // clock not a number
    {"4k3/8/8/8/8/8/8/4K3 w - - 300 1", 0, 255, E1, WHITE_KING},                  // clock beyond a byte
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6, 0, D5, BLACK_PAWN},                  // usable en passant
    {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", 0, 0, D5, BLACK_PAWN},                    // nobody can take
    {"4k3/8/8/8/4pP2/8/8/4K3 b - f3 0 1", F3, 0, F4, WHITE_PAWN},                 // Black takes
    {"4k3/8/8/8/3P4/8/8/4K3 b - d3 0 1", 0, 0, D4, WHITE_PAWN},                    // no Black pawn beside
    {"4k3/8/3P4/4P3/8/8/8/4K3 w - d6 0 1", 0, 0, D6, WHITE_PAWN},                  // square not empty
    {"4k3/8/8/8/8/8/8/4K3 w - e3 0 1", 0, 0, E1, WHITE_KING},                      // wrong rank
    {"k7/8/8/8/8/8/1QQQQ3/1QQQKQQ1 w - - 0 1", 0, 0, B2, WHITE_QUEEN},              // nine queens
    {"4k3/8/8/8/8/8/8/2b1K2B b - - 0 1", 0, 0, C1, BLACK_DARK_BISHOP},           // bishop codes by square
    {"4k3/8/8/8/8/8/8/1b2K2B\tb\t-\t-\t0\t1", 0, 0, H1, WHITE_LIGHT_BISHOP},       // tabs between fields
};

// Ranks fill from the eighth downward: in the text with seven ranks the last one lands on rank 2,
// which puts the White king on e2.
TEST(LoadFen, OddButValidTextsLoad) {
    for (const OddFen& c : ODD_FENS) {
        SCOPED_TRACE(c.fen);
        Position& p = record();
        setUpFen(p, c.fen);
        EXPECT_EQ(p.current->epSquare, c.epSquare);
        EXPECT_EQ(p.current->reversible, c.reversible);
        EXPECT_EQ(p.board[c.square], c.codeThere);
    }
}

TEST(LoadFen, EnPassantSquareEntersTheKeyOnlyWhenUsable) {
    Position& p = record();
    setUpFen(p, "4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    const uint64_t plain = p.current->key;
    setUpFen(p, "4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1");
    // Nobody can take on d6 here, so both texts describe the same position and must share a key;
    // otherwise a repetition of it would be missed.
    EXPECT_EQ(p.current->key, plain);
    setUpFen(p, "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    const uint64_t withPawn = p.current->key;
    setUpFen(p, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    // Index 3 is the d file, counting from a as 0.
    EXPECT_EQ(p.current->key, withPawn ^ hashKeys.epKey[3]);
}

TEST(Rebuild, MaterialOutsideTheTableIsFlagged) {
    struct Case {
        const char* fen;
        bool outside;
    };
    // Two knights are inside the table and three are outside; so are two queens or three rooks.
    // Bishops count by square colour: b1 and d1 are both light and fall outside, while a1 and b1
    // are one of each and stay inside.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false}, {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/Q2QK3 w - - 0 1", true},   {"4k3/8/8/8/8/8/8/1B1BK3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/BB2K3 w - - 0 1", false},  {"rrr1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {START_POSITION_FEN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& p = record();
        setUpFen(p, c.fen);
        // The top bit of the material word is the flag.
        EXPECT_EQ((p.current->material & 0x80000000u) != 0, c.outside);
    }
}

TEST(Rebuild, StartPositionSumsToZeroAndIndexesTheLastTableEntry) {
    Position& p = record();
    setUpFen(p, START_POSITION_FEN);
    EXPECT_EQ(p.current->psqScore, 0);
    // The index lies above the low byte. With up to 8 pawns, 2 knights, 2 rooks, a queen and one
    // bishop of each square colour, a side has 9 * 3 * 3 * 2 * 2 * 2 = 648 combinations; 648 * 648
    // = 419904, so the full set has index 419903.
    EXPECT_EQ(p.current->material >> 8, 419903u);
    EXPECT_EQ(p.current->material & 0xFF, 32u);
}

namespace {

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

TEST(PositionCommand, StartposAndMoves) {
    Position& p = record();
    positionCommand(p, "startpos moves e2e4 e7e5");
    EXPECT_EQ(p.board[E5], BLACK_PAWN);
    EXPECT_EQ(p.board[E4], WHITE_PAWN);
    EXPECT_EQ(p.sideToMove, WHITE);
    // The root at plyStates + 1 plus two plies.
    EXPECT_EQ(p.current, p.plyStates + 3);
    EXPECT_EQ(p.current->reversible, 0);
    EXPECT_EQ(p.current->epSquare, 0);  // no White pawn beside e5
    // Moves of the game raise current but leave height at 0.
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.keyHistoryCount, 0);
    // A command whose first word is "moves" goes on from the present position.
    positionCommand(p, "moves g1f3\tb8c6");
    EXPECT_EQ(p.board[F3], WHITE_KNIGHT);
    EXPECT_EQ(p.board[C6], BLACK_KNIGHT);
    EXPECT_EQ(p.current, p.plyStates + 5);
    // Both pawn moves had reset the count to 0, and the two knight moves bring it to 2.
    EXPECT_EQ(p.current->reversible, 2);
}

TEST(PositionCommand, SpecialMovesFromText) {
    struct Case {
        const char* command;
        Square square;
        uint8_t code;
        Square emptied;
    };
    // For castling, the rook's new and old squares are checked. In en passant the emptied square
    // is that of the captured pawn, d5, not the square moved to; the fourth case gets its en
    // passant right from the moves alone. A promotion to bishop on a1 must give the dark-square
    // code.
    const Case cases[] = {
        {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1", F1, WHITE_ROOK, H1},
        {"fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8c8", D8, BLACK_ROOK, A8},
        {"fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6", D6, WHITE_PAWN, D5},
        {"startpos moves e2e4 a7a6 e4e5 d7d5 e5d6", D6, WHITE_PAWN, D5},
        {"fen 1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7b8n", B8, WHITE_KNIGHT, A7},
        {"fen 4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1 moves b2a1b", A1, BLACK_DARK_BISHOP, B2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Position& p = record();
        positionCommand(p, c.command);
        EXPECT_EQ(p.board[c.square], c.code);
        EXPECT_EQ(p.board[c.emptied], EMPTY);
    }
}

TEST(PositionCommand, FenWithoutCountersBeforeMovesIsForgiven) {
    Position& p = record();
    ::testing::internal::CaptureStdout();
    // The word "moves" stands where the clock should be. The command prints its complaint, yet
    // still plays both moves.
    positionCommand(p, "fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4 e8d7");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n");
    EXPECT_EQ(p.board[E4], WHITE_PAWN);
    EXPECT_EQ(p.board[D7], BLACK_KING);
    EXPECT_EQ(p.current, p.plyStates + 3);

    ::testing::internal::CaptureStdout();
    // The same position with its counters must print nothing, which ties the message to their
    // absence.
    positionCommand(p, "fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(p.board[E4], WHITE_PAWN);
}

// A move list longer than the ply stack: the stack is re-based whenever it
// fills, keeping the records back to the last irreversible move.
TEST(PositionCommand, MoveListLongerThanThePlyStack) {
    Position& p = record();
    positionCommand(p, "startpos");
    const uint64_t startKey = p.current->key;
    // Each round takes four plies and brings all the knights home, so the start position returns
    // 750 times.
    const std::string shuffle = repeated("g1f3 g8f6 f3g1 f6g8 ", 750);  // 3000 plies
    positionCommand(p, ("startpos moves " + shuffle).c_str());
    ASSERT_GE(p.current, p.plyStates + 1);
    ASSERT_LT(p.current, p.plyStates + PLY_STACK_SIZE);
    EXPECT_EQ(p.current->key, startKey);
    // The count stops at 255 instead of wrapping; 3000 modulo 256 would give 184.
    EXPECT_EQ(p.current->reversible, 255);
    // The loop below reads as far back as current[-252], so that many records must exist beneath
    // current.
    ASSERT_GE(p.current - p.plyStates, 256);
    for (int back = 4; back <= 252; back += 4) EXPECT_EQ(p.current[-back].key, startKey) << back;
    // Two plies back both knights are still out, which shows that the equal keys above are not
    // simply one key in every record.
    EXPECT_NE(p.current[-2].key, startKey);

    // With a pawn move near the end, the records back to it are all there.
    positionCommand(p, ("startpos moves " + shuffle + "e2e4 e7e5 g1f3 b8c6 f3g1 c6b8").c_str());
    EXPECT_EQ(p.current->reversible, 4);
    // The four knight moves after e7e5 undo each other, so the record four back, made by that pawn
    // move, has the same key and a count of 0.
    EXPECT_EQ(p.current[-4].key, p.current->key);
    EXPECT_EQ(p.current[-4].reversible, 0);
    EXPECT_EQ(p.board[E5], BLACK_PAWN);
}

TEST(PositionCommand, TurnsTheTablebaseEvaluationBackOnAndResetsThePollCounter) {
    // Both globals start from values the command has to change, so the checks cannot pass by
    // chance.
    tablebaseFlags.tablebaseEvalEnabled = false;
    timeControl.pollCounter = 77;
    positionCommand(record(), "startpos");
    EXPECT_TRUE(tablebaseFlags.tablebaseEvalEnabled);
    EXPECT_EQ(timeControl.pollCounter, 0u);
}
