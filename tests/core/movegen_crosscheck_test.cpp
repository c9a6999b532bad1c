// Cross-check of the generators against an independent square-walking move
// generator, over the positions of the project's perft file and their
// children: the pseudo-legal lists filtered by isLegalMove must hold exactly
// the legal moves, and the depth-2 counts must match the file.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "core/movegen.h"
#include "move_test_helpers.h"
#include "support/test_data.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// Reads the stored checkers, so computeAttacks must have run on the position.
bool sideInCheck(const Position& p) {
    return p.sideToMove == WHITE ? p.current->checkersOfWhiteKing != 0 : p.current->checkersOfBlackKing != 0;
}

// Pseudo-legal list of the position as the search would take it.
std::vector<uint32_t> pseudoLegalWords(Position& p) {
    // Holds captures and quiet moves one after the other, hence twice the room.
    uint32_t list[2 * MAX_MOVES];
    if (sideInCheck(p)) {
        generateEvasions(p, list);
    } else {
        // The returned pointer stands on the closing 0, so the quiet moves overwrite it and both
        // parts form one list. The full mask leaves the captures unrestricted.
        uint32_t* end = generateCaptures(p, list, ~Bitboard(0));
        generateQuiets(p, end, p.tables->history);
    }
    return words(list);
}

// Attack sets, checkers, line blockers and their sources against square walks.
void checkAttackInformation(const Position& p, const PlainBoard& board, const std::string& where) {
    const PlyState& st = *p.current;
    // The index differs in meaning: attacks and blockers go by the attacking side, checkers by the
    // side whose king is attacked.
    Bitboard attacks[2] = {0, 0}, checkers[2] = {0, 0}, blockers[2] = {0, 0};
    for (Square s = 0; s < 64; ++s) {
        if (squareAttackedBy(board.board, s, WHITE)) attacks[WHITE] |= bitOf(s);
        if (squareAttackedBy(board.board, s, BLACK)) attacks[BLACK] |= bitOf(s);
        const uint8_t code = board.board[s];
        if (!code) continue;
        const Color owner = ownerOf(code);
        const Square enemyKing = owner == WHITE ? p.blackKingSquare : p.whiteKingSquare;
        if (pieceAttacks(board.board, s, enemyKing)) checkers[opposite(owner)] |= bitOf(s);
        const Square blocker = singleBlocker(board.board, s, enemyKing);
        if (blocker >= 0) {
            blockers[owner] |= bitOf(blocker);
            // At most one slider per colour can claim a blocker, since a second one further along
            // the line would have two pieces in between. Entries for squares without a blocker are
            // not compared.
            EXPECT_EQ(owner == WHITE ? p.lineSourceWhite[blocker] : p.lineSourceBlack[blocker], s) << where;
        }
    }
    EXPECT_EQ(st.whiteAttacks, attacks[WHITE]) << where;
    EXPECT_EQ(st.blackAttacks, attacks[BLACK]) << where;
    EXPECT_EQ(st.checkersOfWhiteKing, checkers[WHITE]) << where;
    EXPECT_EQ(st.checkersOfBlackKing, checkers[BLACK]) << where;
    EXPECT_EQ(st.whiteLineBlockers, blockers[WHITE]) << where;
    EXPECT_EQ(st.blackLineBlockers, blockers[BLACK]) << where;
}

// Compares one position and returns its number of legal moves.
size_t checkPosition(const PlainBoard& board, const std::string& where) {
    Position& p = loadBoard(board);
    checkAttackInformation(p, board, where);
    const std::vector<uint32_t> pseudo = pseudoLegalWords(p);
    // A multiset keeps duplicates, so a move generated twice makes the comparison fail.
    std::multiset<uint32_t> generated;
    for (uint32_t word : pseudo)
        if (isLegalMove(p, word)) generated.insert(moveId(word));
    const std::vector<uint32_t> reference = referenceLegalMoves(board);
    const std::multiset<uint32_t> expected(reference.begin(), reference.end());
    EXPECT_EQ(generated, expected) << where;

    if (!sideInCheck(p)) {
        // Quiet checks: pseudo-legal, never onto a target, and each legal one checks.
        std::set<uint32_t> pseudoIds;
        for (uint32_t word : pseudo) pseudoIds.insert(moveId(word));
        // Enemy pieces that the side to move attacks. Quiet checks must not land on these squares.
        const Bitboard targets = p.pieceBB[p.sideToMove == WHITE ? BLACK_PIECES : WHITE_PIECES] &
                                 (p.sideToMove == WHITE ? p.current->whiteAttacks : p.current->blackAttacks);
        uint32_t checks[2 * MAX_MOVES];
        generateQuietChecks(p, checks, targets);
        const std::vector<uint32_t> checkIds = moveIds(checks);
        // The set drops repeated moves, so equal sizes prove that the list has none.
        EXPECT_EQ(std::set<uint32_t>(checkIds.begin(), checkIds.end()).size(), checkIds.size()) << where;
        for (uint32_t move : checkIds) {
            EXPECT_TRUE(pseudoIds.count(move)) << where << " check " << move;
            EXPECT_FALSE(targets & bitOf(moveTo(move))) << where << " check " << move;
            // The list is pseudo-legal; a move that is not legal needs no check test.
            if (!expected.count(move)) continue;
            const PlainBoard after = playPlain(board, move);
            // After the move the opponent is to move, so after.side names the king that must be
            // attacked. Discovered checks satisfy this as well as direct ones.
            EXPECT_TRUE(squareAttackedBy(after.board, kingOf(after, after.side), board.side))
                << where << " quiet check that does not check: " << move;
        }
    }
    // The count comes from the reference list, so the perft comparison in the test also checks the
    // reference generator itself.
    return expected.size();
}

}  // namespace

TEST(MovegenCrossCheck, LegalListsAndDepthTwoCountsMatchReference) {
    const std::vector<EpdLine> lines = perftLines();
    // Guards against passing with few or no positions, since an empty list would skip the loop.
    ASSERT_GT(lines.size(), 100u);
    for (const EpdLine& line : lines) {
        const PlainBoard root = parseFen(line.fen);
        const size_t rootCount = checkPosition(root, line.fen);
        // A line may lack the count for a depth; the position is still cross-checked, and just the
        // comparison with the file is left out.
        if (const std::optional<uint64_t> depth1 = line.leavesAt(1)) {
            EXPECT_EQ(static_cast<long long>(rootCount), static_cast<long long>(*depth1)) << line.fen;
        }
        long long depth2 = 0;
        // The legal replies of all children add up to the leaf count at depth 2. Children come
        // from the reference moves, so a faulty engine list cannot change which positions are
        // visited. The label carries the move word to identify a failing child.
        for (uint32_t move : referenceLegalMoves(root))
            depth2 += static_cast<long long>(checkPosition(playPlain(root, move), line.fen + " +" + std::to_string(move)));
        if (const std::optional<uint64_t> expected2 = line.leavesAt(2)) {
            EXPECT_EQ(depth2, static_cast<long long>(*expected2)) << line.fen;
        }
    }
}
