/*
 * Tests the attack computation, the static exchange and legality answers that go with it, and the
 * move sort. The helpers set up boards from piece lists or FEN texts. Results are compared in two
 * ways: with hand-worked expectations for pins, exchanges and legality, and with a plain
 * reference, a square walk or a standard sort, for whole boards and long lists. Attack sets must
 * be filled before pins or exchanges are read, so tests that place pieces from a list call
 * computeAttacks afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/attack_info.h"
#include "core/movegen.h"
#include "move_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

// Blocker sets hold pieces of either colour: one of the slider's own side can uncover a check, one
// of the king's side is pinned. The line source is indexed by the blocker's square and names the
// slider behind it, as E1 for the knight on e4.
TEST(ComputeAttacks, RecordsCheckersBlockersAndTheirSources) {
    Position& p = setBoard({{D1, WHITE_KING}, {E1, WHITE_ROOK}, {A4, WHITE_LIGHT_BISHOP}, {F3, WHITE_PAWN},
                            {E8, BLACK_KING}, {E4, WHITE_KNIGHT}, {D7, BLACK_PAWN}, {H5, BLACK_QUEEN},
                            {C3, BLACK_KNIGHT}});
    computeAttacks(p);
    const PlyState& st = *p.current;
    // The White knight on e4 can uncover the rook; the Black pawn d7 is pinned by the bishop.
    EXPECT_EQ(st.whiteLineBlockers, bitOf(E4) | bitOf(D7));
    EXPECT_EQ(p.lineSourceWhite[E4], E1);
    EXPECT_EQ(p.lineSourceWhite[D7], A4);
    EXPECT_EQ(st.blackLineBlockers, bitOf(F3));  // between the queen h5 and the king d1
    EXPECT_EQ(p.lineSourceBlack[F3], H5);
    EXPECT_EQ(st.checkersOfWhiteKing, bitOf(C3));
    // The rook's file is closed by e4 and the bishop's diagonal by d7, so neither reaches e8.
    EXPECT_EQ(st.checkersOfBlackKing, 0u);
}

TEST(ComputeAttacks, TwoPiecesBetweenSliderAndKingRecordNoBlocker) {
    // A White rook and a Black bishop between the White queen a1 and the Black king g7.
    Position& p = setBoard({{H1, WHITE_KING}, {A1, WHITE_QUEEN}, {C3, WHITE_ROOK}, {E5, BLACK_DARK_BISHOP},
                            {G7, BLACK_KING}});
    computeAttacks(p);
    EXPECT_EQ(p.current->whiteLineBlockers, 0u);
    EXPECT_EQ(p.current->checkersOfBlackKing, 0u);
    // With the rook gone the bishop is the single piece between: pinned.
    Position& q = setBoard({{H1, WHITE_KING}, {A1, WHITE_QUEEN}, {E5, BLACK_DARK_BISHOP}, {G7, BLACK_KING}});
    computeAttacks(q);
    EXPECT_EQ(q.current->whiteLineBlockers, bitOf(E5));
    EXPECT_EQ(q.lineSourceWhite[E5], A1);
}

// Positions with pins, checks, promotions and en passant for the attack tests.
const char* const ATTACK_FENS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "4k3/8/8/8/1b6/8/3N4/4K2q w - - 0 1",
};

TEST(ComputeAttacks, AttackSetsAndCheckersMatchSquareWalks) {
    for (const char* fen : ATTACK_FENS) {
        const PlainBoard board = parseFen(fen);
        // loadBoard has to fill the attack sets itself, since nothing here calls computeAttacks.
        Position& p = loadBoard(board);
        for (Square s = 0; s < 64; ++s) {
            EXPECT_EQ(((p.current->whiteAttacks >> s) & 1) != 0, squareAttackedBy(board.board, s, WHITE)) << fen << " " << s;
            EXPECT_EQ(((p.current->blackAttacks >> s) & 1) != 0, squareAttackedBy(board.board, s, BLACK)) << fen << " " << s;
        }
        // A king is in check on two of the boards: the bishop on b3 checks g8 in the third and the
        // queen on h1 checks e1 in the fourth, so each of these two lines also meets a non-empty
        // set.
        EXPECT_EQ(p.current->checkersOfWhiteKing != 0, squareAttackedBy(board.board, p.whiteKingSquare, BLACK)) << fen;
        EXPECT_EQ(p.current->checkersOfBlackKing != 0, squareAttackedBy(board.board, p.blackKingSquare, WHITE)) << fen;
    }
}

// The attack test of one square, which perft's leaves and legalMoves use
// instead of the whole attack computation, agrees with the square walk on
// every square, occupied or empty, for both colours.
TEST(IsAttackedBy, MatchesSquareWalksOnEverySquare) {
    for (const char* fen : ATTACK_FENS) {
        const PlainBoard board = parseFen(fen);
        const Position& p = loadBoard(board);
        for (Square s = 0; s < 64; ++s) {
            EXPECT_EQ(isAttackedBy<WHITE>(p, s), squareAttackedBy(board.board, s, WHITE)) << fen << " " << s;
            EXPECT_EQ(isAttackedBy<BLACK>(p, s), squareAttackedBy(board.board, s, BLACK)) << fen << " " << s;
        }
    }
}

TEST(StaticExchange, AnswersForTypicalExchanges) {
    struct Case {
        const char* name;
        std::vector<PlacedPiece> pieces;
        Color side;
        Square from, to;
        // True when the move costs side nothing after the best recaptures; a quiet move to a
        // square nothing attacks counts as well.
        bool expected;
    };
    // With pawn 1, rook 5 and queen 9: the rook battery against one rook stays a pawn ahead, since
    // the second rook answers the recapture; against two rooks it wins 1 + 5 and loses 5 + 5. The
    // queen taking on d6 wins 1 + 5 but costs 9. Pins count too: the bishop on d6, pinned on the
    // a3-f8 diagonal, may still take on c5, which lies on it, but not on e5. A rook going from d4
    // to d6 opens the d-file for the enemy rook on d1.
    const std::vector<Case> cases = {
        {"knight onto a pawn-guarded square", {{E1, WHITE_KING}, {G1, WHITE_KNIGHT}, {E8, BLACK_KING}, {E4, BLACK_PAWN}},
         WHITE, G1, F3, false},
        {"black knight onto a pawn-guarded square", {{E1, WHITE_KING}, {G8, BLACK_KNIGHT}, {E8, BLACK_KING}, {E5, WHITE_PAWN}},
         BLACK, G8, F6, false},
        {"pawn defended by a pinned knight", {{A1, WHITE_KING}, {D1, WHITE_ROOK}, {H4, WHITE_DARK_BISHOP}, {D8, BLACK_KING},
          {F6, BLACK_KNIGHT}, {D5, BLACK_PAWN}}, WHITE, D1, D5, true},
        {"pawn defended by a free knight", {{A1, WHITE_KING}, {D1, WHITE_ROOK}, {D8, BLACK_KING},
          {F6, BLACK_KNIGHT}, {D5, BLACK_PAWN}}, WHITE, D1, D5, false},
        {"queen takes a rook-defended pawn despite a rook behind", {{A1, WHITE_KING}, {D4, WHITE_QUEEN}, {D1, WHITE_ROOK},
          {G8, BLACK_KING}, {D8, BLACK_ROOK}, {D6, BLACK_PAWN}}, WHITE, D4, D6, false},
        {"king to a free square", {{E4, WHITE_KING}, {E6, BLACK_KING}}, WHITE, E4, D3, true},
        {"king next to the enemy king", {{E4, WHITE_KING}, {E6, BLACK_KING}}, WHITE, E4, E5, false},
        {"rook takes next to the king with a rook behind", {{A1, WHITE_KING}, {F2, WHITE_ROOK}, {F1, WHITE_ROOK},
          {G8, BLACK_KING}, {F7, BLACK_PAWN}}, WHITE, F2, F7, true},
        {"rook takes next to the king alone", {{A1, WHITE_KING}, {F2, WHITE_ROOK}, {G8, BLACK_KING}, {F7, BLACK_PAWN}},
         WHITE, F2, F7, false},
        {"bishop takes a pawn-defended knight", {{A1, WHITE_KING}, {C4, WHITE_LIGHT_BISHOP}, {H8, BLACK_KING},
          {E6, BLACK_KNIGHT}, {F7, BLACK_PAWN}}, WHITE, C4, E6, false},
        {"rook battery against a single rook", {{A1, WHITE_KING}, {D2, WHITE_ROOK}, {D1, WHITE_ROOK}, {H8, BLACK_KING},
          {D7, BLACK_ROOK}, {D5, BLACK_PAWN}}, WHITE, D2, D5, true},
        {"rook battery against a rook battery", {{A1, WHITE_KING}, {D2, WHITE_ROOK}, {D1, WHITE_ROOK}, {H8, BLACK_KING},
          {D7, BLACK_ROOK}, {D8, BLACK_ROOK}, {D5, BLACK_PAWN}}, WHITE, D2, D5, false},
        {"black rook battery against a single rook", {{A1, WHITE_KING}, {D2, WHITE_ROOK}, {H8, BLACK_KING},
          {D7, BLACK_ROOK}, {D8, BLACK_ROOK}, {D4, WHITE_PAWN}}, BLACK, D7, D4, true},
        {"bishop pinned along the line it would capture on", {{A1, WHITE_KING}, {A3, WHITE_DARK_BISHOP},
          {C1, WHITE_ROOK}, {F8, BLACK_KING}, {D6, BLACK_DARK_BISHOP}}, WHITE, C1, C5, false},
        {"bishop pinned across the square", {{A1, WHITE_KING}, {A3, WHITE_DARK_BISHOP}, {E1, WHITE_ROOK},
          {F8, BLACK_KING}, {D6, BLACK_DARK_BISHOP}}, WHITE, E1, E5, true},
        {"quiet rook move to a square only the king covers", {{A1, WHITE_KING}, {H3, WHITE_ROOK}, {G8, BLACK_KING}},
         WHITE, H3, H7, false},
        {"the same with a queen behind", {{A1, WHITE_KING}, {H3, WHITE_ROOK}, {H1, WHITE_QUEEN}, {G8, BLACK_KING}},
         WHITE, H3, H7, true},
        {"rook leaves a file with an enemy rook behind it", {{H2, WHITE_KING}, {D4, WHITE_ROOK}, {D1, BLACK_ROOK},
          {H8, BLACK_KING}}, WHITE, D4, D6, false},
        {"rook steps onto a square nothing attacks", {{H2, WHITE_KING}, {D4, WHITE_ROOK}, {A1, BLACK_ROOK},
          {H8, BLACK_KING}}, WHITE, D4, D6, true},
    };
    for (const Case& c : cases) {
        Position& p = scratchPosition();
        // The scratch position may still hold an earlier board, so board and ply stack are emptied
        // before the pieces of this case go in.
        std::memset(p.board, 0, sizeof p.board);
        clearPlyStack(p);
        for (const PlacedPiece& piece : c.pieces) p.board[piece.square] = piece.code;
        p.sideToMove = c.side;
        tarvesk::testing::setUpBoard(p);
        computeAttacks(p);
        const uint32_t move = moveWord(c.from, c.to);
        EXPECT_EQ(see(p, move), c.expected) << c.name;
        EXPECT_EQ(c.side == WHITE ? see<WHITE>(p, move) : see<BLACK>(p, move), c.expected) << c.name;
    }
}

TEST(IsLegalMove, PinsChecksAndEnPassant) {
    struct Case {
        const char* fen;
        uint32_t move;
        bool legal;
    };
    // The first two en-passant cases differ only in the rook on h5. Taking b5xc6 clears both pawns
    // from between it and the king on a5, so the move is illegal with the rook and legal without
    // it. The black case repeats this on the fourth rank with a queen on h4.
    const Case cases[] = {
        {"k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1", moveWord(E2, C3), false},  // pinned knight
        {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", moveWord(E2, E5), true},   // along the pin line
        {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", moveWord(E2, E8), true},   // takes the pinner
        {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", moveWord(E2, D2), false},
        {"k3r3/8/8/8/8/8/8/4K3 w - - 0 1", moveWord(E1, E2), false},    // away along the checking file
        {"k3r3/8/8/8/8/8/8/4K3 w - - 0 1", moveWord(E1, D2), true},
        {"7k/8/8/KPp4r/8/8/8/8 w - c6 0 1", moveWord(B5, C6, KIND_EN_PASSANT), false},  // both pawns leave rank 5
        {"7k/8/8/KPp5/8/8/8/8 w - c6 0 1", moveWord(B5, C6, KIND_EN_PASSANT), true},
        {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", moveWord(E4, D3, KIND_EN_PASSANT), false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", moveWord(E1, G1, KIND_CASTLING), true},
        {"4k3/4q3/8/8/8/8/3nP3/4K3 b - - 0 1", moveWord(D2, F3), true},
        {"4k3/8/8/1B6/8/8/8/4K3 b - - 0 1", moveWord(E8, D7), false},   // onto the bishop's diagonal
        {"4k3/3n4/8/1B6/8/8/8/4K3 b - - 0 1", moveWord(D7, F6), false}, // black knight pinned
    };
    for (const Case& c : cases) {
        Position& p = loadFen(c.fen);
        // Copies taken before the call show that the legality test leaves occupancy, key and
        // White's attack set as it found them.
        const PlyState before = *p.current;
        const uint64_t occupied = p.occupied;
        EXPECT_EQ(isLegalMove(p, c.move), c.legal) << c.fen;
        EXPECT_EQ(p.occupied, occupied);
        EXPECT_EQ(p.current->key, before.key);
        EXPECT_EQ(p.current->whiteAttacks, before.whiteAttacks);
    }
}

TEST(SortMoves, SortsDescendingAndRemovesThreeMoves) {
    const uint32_t hashMove = moveWord(E2, E4), killer1 = moveWord(G1, F3), killer2 = moveWord(B1, C3);
    // The scores stand from bit 16 up: the hash move (0x50) and the killers (0x20 and 0x90) drop
    // out, and 0x70, 0x30 and 0x10 remain in that order.
    uint32_t list[] = {0x00100000 | moveWord(D2, D4), 0x00900000 | killer2, 0x00300000 | moveWord(A2, A3),
                       0x00500000 | hashMove,        0x00700000 | moveWord(H2, H3), 0x00200000 | killer1, 0};
    // The excluded words are matched by their low 15 bits, whatever their scores.
    uint32_t* end = sortMoves(list, list + 6, hashMove | CHECK_FLAG, killer1, killer2);
    EXPECT_EQ(end, list + 3);
    EXPECT_EQ(words(list), (std::vector<uint32_t>{0x00700000 | moveWord(H2, H3), 0x00300000 | moveWord(A2, A3),
                                                  0x00100000 | moveWord(D2, D4)}));
    // The slots freed at the end are zeroed, not left with old words.
    EXPECT_EQ(list[4], 0u);
    EXPECT_EQ(list[5], 0u);
    // Nothing to remove: only sorted; an empty list stays empty.
    uint32_t plain[] = {3, 9, 5, 9, 1, 0};
    EXPECT_EQ(sortMoves(plain, plain + 5, 0, 0, 0), plain + 5);
    EXPECT_EQ(words(plain), (std::vector<uint32_t>{9, 9, 5, 3, 1}));
    uint32_t empty[] = {0};
    EXPECT_EQ(sortMoves(empty, empty, 1, 2, 3), empty);
}

// Lists of lengths up to a full one (every length around the sizes where
// the sort changes its method), with repeated scores and words, against a
// plain stable sort of the words that stay.
TEST(SortMoves, LongListsWithRepeatsMatchAStableSort) {
    const uint32_t removed[3] = {moveWord(E2, E4), moveWord(G1, F3), moveWord(B1, C3)};
    uint32_t state = 12345;
    // Lengths grow by 1 below 80 and by 7 from there; staying under MAX_MOVES leaves room for the
    // closing zero.
    for (int length = 0; length < MAX_MOVES; length += length < 80 ? 1 : 7) {
        std::vector<uint32_t> list;
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245 + 12345;
            // With only 5 scores and 40 picks, long lists repeat both scores and whole words.
            // Picks 0 to 2 insert a move to be removed, the others a step of 8 squares, which none
            // of the three removed moves is.
            const uint32_t score = (state >> 16) % 5, pick = (state >> 8) % 40;
            list.push_back(score << 16 | (pick < 3 ? removed[pick] : moveWord(pick, pick + 8)));
        }
        std::vector<uint32_t> expected;
        for (const uint32_t word : list)
            if (moveId(word) != removed[0] && moveId(word) != removed[1] && moveId(word) != removed[2])
                expected.push_back(word);
        // Whole words are compared, so equal scores are ordered by their move bits, and words that
        // tie are identical.
        std::stable_sort(expected.begin(), expected.end(), std::greater<uint32_t>());
        list.push_back(0);
        // The end passed in is the place of the closing zero; the pointers are taken after
        // push_back, which may move the storage.
        uint32_t* end = sortMoves(list.data(), list.data() + length, removed[0], removed[1], removed[2]);
        // A wrong length stops the test here, since the next two checks read memory through end.
        ASSERT_EQ(end - list.data(), std::ptrdiff_t(expected.size())) << length;
        EXPECT_EQ(std::vector<uint32_t>(list.data(), end), expected) << length;
        // The range includes the closing zero, so the slots of the removed words and the
        // terminator are both checked.
        for (const uint32_t* rest = end; rest <= list.data() + length; ++rest) EXPECT_EQ(*rest, 0u) << length;
    }
}
