/*
 * Makes and unmakes moves on a full position record, comparing the updated state with one rebuilt
 * from scratch and the way back with a snapshot taken before the move. A table of single moves
 * covers the special cases, and random games cover long sequences in which errors could build up.
 * Every test shares one record and must set it up from a FEN before use. A make advances p.current
 * and the key history by one entry, so unmakes have to run in the reverse order of the makes.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "core/attacks.h"
#include "core/make.h"
#include "core/perft.h"
#include "eval/material.h"
#include "support/position_snapshot.h"
#include "uci/position_command.h"
#include "search/search_make.h"
#include "search/time_control.h"
#include "support/test_data.h"

using namespace tarvesk;
using tarvesk::testing::PositionSnapshot;
using tarvesk::testing::rebuiltFieldsOf;

namespace {

// The record is created on the first call and shared from then on, so it still holds whatever the
// previous test or case left there.
Position& record() {
    static Position& p = tarvesk::testing::newRecord(0, 2);
    return p;
}

// The target square takes the low six bits, the origin the next six, and the kind starts at bit
// 12, so castling adds 4096.
constexpr uint32_t word(Square from, Square to, uint32_t kind = 0) { return uint32_t(from) * 64 + uint32_t(to) + (kind << 12); }
// Promotion kinds start at 4, which lets the random games recognise them with a single comparison
// against TO_KNIGHT.
constexpr uint32_t CASTLING = 1, EN_PASSANT = 3, TO_KNIGHT = 4, TO_BISHOP = 5, TO_QUEEN = 7;

struct MakeCase {
    const char* name;
    const char* fen;
    uint32_t move;
    // The rights are a bit set: 1 and 2 are White's short and long castling, 4 and 8 Black's. When
    // the h1 rook takes on h8, bits 1 and 4 go, and 15 becomes 10.
    uint8_t castlingAfter;
    // Zero means no en-passant square. A double step sets one only if an enemy pawn stands beside
    // the pawn's new square.
    uint8_t epSquareAfter;
    Square square;      // a square to look at after the move
    uint8_t codeThere;  // and the code expected on it
};

// The square looked at is often not the move's target: castling checks the rook, and en passant
// checks that the captured pawn's square is empty. Bishop promotions check that the code follows
// the colour of the promotion square.
const MakeCase MAKE_CASES[] = {
    {"white short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", word(E1, G1, CASTLING), 12, 0, F1, WHITE_ROOK},
    {"white long castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", word(E1, C1, CASTLING), 12, 0, D1, WHITE_ROOK},
    {"black long castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", word(E8, C8, CASTLING), 3, 0, D8, BLACK_ROOK},
    {"black short castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", word(E8, G8, CASTLING), 3, 0, F8, BLACK_ROOK},
    {"rook takes rook on h8", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", word(H1, H8), 10, 0, H8, WHITE_ROOK},
    {"rook leaves a1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", word(A1, A2), 13, 0, A1, EMPTY},
    {"king steps", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", word(E8, E7), 3, 0, E7, BLACK_KING},
    {"white en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", word(E5, D6, EN_PASSANT), 0, 0, D5, EMPTY},
    {"black en passant", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", word(E4, D3, EN_PASSANT), 0, 0, D4, EMPTY},
    {"double step beside a pawn", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", word(E2, E4), 0, E3, E4, WHITE_PAWN},
    {"double step alone", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", word(E2, E4), 0, 0, E4, WHITE_PAWN},
    {"black double step beside a pawn", "4k3/4p3/8/5P2/8/8/8/4K3 b - - 0 1", word(E7, E5), 0, E6, E5, BLACK_PAWN},
    {"double step clears an old square", "4k3/4p3/8/3pP3/8/8/8/4K3 w - d6 0 1", word(E1, E2), 0, 0, E2, WHITE_KING},
    {"promotion takes the a8 rook", "r3k2r/1P6/8/8/8/8/8/4K3 w kq - 0 1", word(B7, A8, TO_QUEEN), 4, 0, A8, WHITE_QUEEN},
    {"promotion to a bishop on h8", "4k3/7P/8/8/8/8/8/4K3 w - - 0 1", word(H7, H8, TO_BISHOP), 0, 0, H8, WHITE_DARK_BISHOP},
    {"promotion to a bishop on g8", "4k3/6P1/8/8/8/8/8/4K3 w - - 0 1", word(G7, G8, TO_BISHOP), 0, 0, G8, WHITE_LIGHT_BISHOP},
    {"black promotion to a bishop on a1", "4k3/8/8/8/8/8/p7/4K3 b - - 0 1", word(A2, A1, TO_BISHOP), 0, 0, A1, BLACK_DARK_BISHOP},
    {"black knight promotion takes h1", "4k3/8/8/8/8/8/6p1/4K2R b K - 0 1", word(G2, H1, TO_KNIGHT), 0, 0, H1, BLACK_KNIGHT},
    {"second queen", "4k3/P7/8/8/8/8/8/3QK3 w - - 0 1", word(A7, A8, TO_QUEEN), 0, 0, A8, WHITE_QUEEN},
};

}  // namespace

TEST(MakeMove, AgreesWithRebuildAndUnmakeRestoresEveryByte) {
    for (const MakeCase& c : MAKE_CASES) {
        SCOPED_TRACE(c.name);
        Position& p = record();
        tarvesk::testing::setUpFen(p, c.fen);
        const PositionSnapshot before = PositionSnapshot::of(p);
        // The mover is saved here because the make changes sideToMove, and the unmake below needs
        // the same colour as the make.
        const Color mover = Color(p.sideToMove);
        const PlyState* previous = p.current;
        if (mover == WHITE) makeMove<WHITE>(p, c.move);
        else makeMove<BLACK>(p, c.move);

        const PlyState& st = *p.current;
        EXPECT_EQ(p.current, previous + 1);
        EXPECT_EQ(p.board[c.square], c.codeThere);
        EXPECT_EQ(st.castling, c.castlingAfter);
        EXPECT_EQ(st.epSquare, c.epSquareAfter);
        // The state keeps the low 16 bits of the move word, enough for both squares and the kind.
        EXPECT_EQ(st.move, uint16_t(c.move));
        // The count is the index of the newest key, not one past it.
        EXPECT_EQ(p.keyHistory[p.keyHistoryCount], st.key);
        // The make updates these fields step by step while the rebuild starts from the pieces, so
        // a term added or removed wrongly shows up as a difference.
        const auto fresh = rebuiltFieldsOf(p);
        EXPECT_EQ(st.key, fresh.key);
        EXPECT_EQ(st.pawnKey, fresh.pawnKey);
        EXPECT_EQ(st.material, fresh.material);
        EXPECT_EQ(st.psqScore, fresh.psqScore);
        for (Square s = 0; s < 64; ++s) {
            EXPECT_EQ(p.board[s] != EMPTY, ((p.occupied >> s) & 1) != 0) << s;
            // The rotated boards must mirror the plain occupancy square by square, or slider
            // lookups would see blockers that have moved away.
            EXPECT_EQ((p.occupiedFileMajor >> fileMajorIndex(s)) & 1, (p.occupied >> s) & 1);
            EXPECT_EQ((p.occupiedAntiDiagonals >> antiDiagonalIndex(s)) & 1, (p.occupied >> s) & 1);
            EXPECT_EQ((p.occupiedDiagonals >> diagonalIndex(s)) & 1, (p.occupied >> s) & 1);
            if (p.board[s]) {
                EXPECT_TRUE((p.pieceBB[p.board[s]] >> s) & 1) << s;
            }
        }

        if (mover == WHITE) unmakeMove<WHITE>(p, c.move);
        else unmakeMove<BLACK>(p, c.move);
        // Equality here covers the restored state as well as the board, so a field the unmake
        // forgets fails the test.
        EXPECT_TRUE(PositionSnapshot::of(p) == before);
    }
}

TEST(MakeMove, SecondQueenPutsTheMaterialOutsideTheTable) {
    Position& p = record();
    tarvesk::testing::setUpFen(p, "4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    makeMove(p, word(A7, A8, TO_QUEEN));
    // One queen stays within the counts the table covers; the same promotion beside a queen on d1
    // does not.
    EXPECT_EQ(p.current->material & MATERIAL_OUTSIDE_TABLE, 0u);
    tarvesk::testing::setUpFen(p, "4k3/P7/8/8/8/8/8/3QK3 w - - 0 1");
    makeMove(p, word(A7, A8, TO_QUEEN));
    EXPECT_NE(p.current->material & MATERIAL_OUTSIDE_TABLE, 0u);
    tarvesk::testing::setUpFen(p, "4k3/P7/8/8/8/8/8/1NN1K3 w - - 0 1");  // a third knight
    makeMove(p, word(A7, A8, TO_KNIGHT));
    EXPECT_NE(p.current->material & MATERIAL_OUTSIDE_TABLE, 0u);
}

TEST(MakeMove, CountingEntriesAndThePollCounter) {
    Position& p = record();
    tarvesk::testing::setUpFen(p, START_POSITION_FEN);
    p.nodes = 0;
    // The starts are 0, the value just below 4096 and a value above it, so a make that stepped or
    // reset the counter there would be noticed.
    for (uint64_t start : {uint64_t(0), uint64_t(4095), uint64_t(4096 + 17)}) {
        SCOPED_TRACE(start);
        timeControl.pollCounter = start;
        makeMove(p, word(E2, E4));  // the generic entry counts nothing
        EXPECT_EQ(p.nodes, 0u);
        EXPECT_EQ(timeControl.pollCounter, start);  // the core's make never polls
        unmakeMove(p, word(E2, E4));
    }
    timeControl.pollCounter = 10;
    // The search entries count both moves as nodes but step the poll counter for White alone, so
    // it goes from 10 to 11.
    searchMakeMove<WHITE>(p, word(E2, E4));
    searchMakeMove<BLACK>(p, word(E7, E5));
    EXPECT_EQ(p.nodes, 2u);
    EXPECT_EQ(timeControl.pollCounter, 11u);  // only White's make steps it
    // The core's unmake takes back moves made through the search entries, last move first.
    unmakeMove(p, word(E7, E5));
    unmakeMove(p, word(E2, E4));
    EXPECT_EQ(p.sideToMove, WHITE);
    EXPECT_EQ(p.board[E2], WHITE_PAWN);
}

TEST(NullMove, PassesTheTurnAndComesBack) {
    Position& p = record();
    tarvesk::testing::setUpFen(p, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 1");
    // The null move has to clear this square, so the test means nothing unless it is set to begin
    // with. It is kept because the black pawn on d4 stands beside e4.
    ASSERT_EQ(p.current->epSquare, E3);
    // These values are planted by hand so that what the null move copies, changes or clears can be
    // told apart.
    p.current->staticValue = 40;
    p.current->pieceFlags = 0x1F;
    p.current->whiteAttacks = 0x1234;
    const PositionSnapshot before = PositionSnapshot::of(p);
    p.nodes = 0;
    makeNullMove(p);
    const PlyState& st = *p.current;
    EXPECT_EQ(p.sideToMove, WHITE);
    EXPECT_EQ(p.nodes, 1u);
    EXPECT_EQ(st.epSquare, 0);
    // The FEN starts the count at 7, and passing the turn adds one.
    EXPECT_EQ(st.reversible, 8);
    // The value is negated for the other side and then lowered by 5: -40 - 5 = -45.
    EXPECT_EQ(st.staticValue, -45);
    // The two lowest flag bits are cleared: 0x1F becomes 0x1C. The attack sets are carried over
    // unchanged, since no piece has moved.
    EXPECT_EQ(st.pieceFlags, 0x1C);
    EXPECT_EQ(st.whiteAttacks, 0x1234u);
    EXPECT_EQ(st.move, 0);
    EXPECT_EQ(p.keyHistoryCount, before.keyHistoryCount + 1);
    EXPECT_EQ(p.keyHistory[p.keyHistoryCount], st.key);
    EXPECT_EQ(st.key, rebuiltFieldsOf(p).key);
    unmakeNullMove(p);
    EXPECT_EQ(p.current->pieceFlags, 0x1F);
    PositionSnapshot after = PositionSnapshot::of(p);
    after.state.savedPieceFlags = before.state.savedPieceFlags;  // the null move keeps its copy there
    EXPECT_TRUE(after == before);
}

namespace {

// Positions rich in castling, en passant and promotions with capture.
const char* const PLAYOUT_STARTS[] = {
    START_POSITION_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1",
};

// Counts how often the rarer move kinds occur, so that the caller can tell whether the games
// exercised them at all.
struct Seen {
    int castling = 0, enPassant = 0, promotionCaptures = 0, nullMoves = 0;
};

// One random game of at most maxPlies plies: after each make the hashed and
// summed fields must equal a rebuild; then every move is taken back and
// each step must restore the exact bytes.
void playRandomGame(Position& p, std::mt19937& random, int maxPlies, Seen& seen) {
    struct Step {
        uint32_t move;  // 0 = null move
        PositionSnapshot before;
    };
    static std::vector<Step> steps;
    // The vector is static and outlives the call, and a failed assertion can leave a game half
    // unwound, so it must be emptied first.
    steps.clear();
    bool outsideBefore = (p.current->material & MATERIAL_OUTSIDE_TABLE) != 0;
    for (int ply = 0; ply < maxPlies; ++ply) {
        uint32_t list[MAX_MOVES];
        // This has to run before the snapshot below, because the attack sets it writes into the
        // record are part of what the unmake is compared with.
        const uint32_t* end = legalMoves(p, list);  // also fills the attack sets of the record
        const bool inCheck = (p.current->checkersOfWhiteKing | p.current->checkersOfBlackKing) != 0;
        if (end == list) break;
        // A null move is not tried in check, since passing would leave the king attacked.
        // Otherwise about one turn in sixteen is passed.
        const bool nullMove = !inCheck && random() % 16 == 0;
        // Zero can stand for the null move because a real move never has the same origin and
        // target.
        const uint32_t move = nullMove ? 0 : list[random() % uint32_t(end - list)];
        steps.push_back({move, PositionSnapshot::of(p)});
        const uint32_t kind = uint32_t(moveKind(move));
        if (nullMove) {
            makeNullMove(p);
            ++seen.nullMoves;
        } else {
            seen.castling += kind == CASTLING;
            seen.enPassant += kind == EN_PASSANT;
            // This must be read before the make, while the target square still shows the captured
            // piece.
            seen.promotionCaptures += kind >= TO_KNIGHT && p.board[moveTo(move)] != EMPTY;
            if (p.sideToMove == WHITE) makeMove<WHITE>(p, move);
            else makeMove<BLACK>(p, move);
        }
        const auto fresh = rebuiltFieldsOf(p);
        const PlyState& st = *p.current;
        ASSERT_EQ(st.key, fresh.key) << "ply " << ply;
        ASSERT_EQ(st.pawnKey, fresh.pawnKey) << "ply " << ply;
        ASSERT_EQ(st.psqScore, fresh.psqScore) << "ply " << ply;
        // The flag is masked out because the two sides may rightly differ in it; it gets its own
        // check below.
        ASSERT_EQ(st.material & ~MATERIAL_OUTSIDE_TABLE, fresh.material & ~MATERIAL_OUTSIDE_TABLE) << "ply " << ply;
        // The flag is set with the counts and stays until the evaluation clears it.
        const bool outside = (st.material & MATERIAL_OUTSIDE_TABLE) != 0;
        // If a second queen appears and is then captured, the rebuild no longer sets the flag but
        // the played state still carries it. The expected value is therefore the previous flag or
        // the rebuilt one.
        ASSERT_EQ(outside, outsideBefore || (fresh.material & MATERIAL_OUTSIDE_TABLE) != 0) << "ply " << ply;
        outsideBefore = outside;
    }
    while (!steps.empty()) {
        // This is a reference into the vector, so the entry may be popped only after the
        // comparison below.
        const Step& step = steps.back();
        if (step.move == 0) unmakeNullMove(p);
        else unmakeMove(p, step.move);
        PositionSnapshot after = PositionSnapshot::of(p);
        if (step.move == 0) after.state.savedPieceFlags = step.before.state.savedPieceFlags;
        ASSERT_TRUE(after == step.before) << "unmaking ply " << steps.size() - 1;
        steps.pop_back();
    }
}

}  // namespace

TEST(MakeMove, RandomGamesAgreeWithRebuildAndUnwindExactly) {
    // The fixed seed makes every run play the same games. One generator runs through all of them,
    // so games from the same start still differ.
    std::mt19937 random(20261220);
    Seen seen;
    for (int game = 0; game < 60; ++game) {
        // Sixty games cycle through seven starts, so each start is played eight or nine times.
        const char* fen = PLAYOUT_STARTS[game % std::size(PLAYOUT_STARTS)];
        SCOPED_TRACE(fen);
        Position& p = record();
        tarvesk::testing::setUpFen(p, fen);
        playRandomGame(p, random, 200, seen);
        // A failed ASSERT in the helper returns from the helper alone, so the loop has to be
        // stopped here.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Without these counts the test could pass even if the games never reached a special move.
    EXPECT_GT(seen.castling, 0);
    EXPECT_GT(seen.enPassant, 0);
    EXPECT_GT(seen.promotionCaptures, 0);
    EXPECT_GT(seen.nullMoves, 0);
}
