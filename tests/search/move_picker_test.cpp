/*
 * Runs the staged move picker until it is empty and compares the moves, their order and the stage
 * after each one with what the move generators give. Killers live in p.current and the history and
 * gain tables in p.tables, so a test sets up the position first, then writes these, then starts
 * and drains the picker. Further tests hold the pseudo-legality check against the generators and
 * hand-made cases, and cover the ordering of check evasions and the history updates that feed the
 * quiet-move order. Moves are compared by their low 15 bits, because the words may carry ordering
 * scores or flags above them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/attack_info.h"
#include "search/move_picker.h"
#include "search/search_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

struct Picked {
    uint32_t move;  // low 15 bits
    // This can already be the stage that follows the one the move came from: the first killer is
    // recorded with STAGE_KILLER_2.
    int stage;      // the picker's stage right after the call
};

template <Color Us>
std::vector<Picked> drainAs(const Position& p, MovePicker& picker) {
    // A zero word ends the loop. The stage is read after nextMove has returned, so each entry
    // shows where the next call will resume.
    std::vector<Picked> out;
    while (uint32_t word = nextMove<Us>(p, picker)) out.push_back({moveId(word), picker.stage});
    return out;
}

std::vector<Picked> drain(const Position& p, MovePicker& picker) {
    // The picker takes the side as a template argument, so the side to move is turned into one of
    // the two instantiations here. Draining with the wrong colour would not match the position.
    return p.sideToMove == WHITE ? drainAs<WHITE>(p, picker) : drainAs<BLACK>(p, picker);
}

std::vector<uint32_t> movesOf(const std::vector<Picked>& picked) {
    std::vector<uint32_t> moves;
    for (const Picked& x : picked) moves.push_back(x.move);
    return moves;
}

// Place of a move in the picked sequence, or -1.
int placeOf(const std::vector<Picked>& picked, uint32_t move) {
    for (size_t i = 0; i < picked.size(); ++i)
        if (picked[i].move == moveId(move)) return int(i);
    return -1;
}

// Every pseudo-legal move of a position not in check: the captures and the
// quiet moves the generators give.
std::multiset<uint32_t> generatedMoves(const Position& p) {
    uint32_t list[MAX_MOVES];
    // A multiset keeps duplicates, so a move that comes twice on one side of a comparison but once
    // on the other makes the test fail.
    std::multiset<uint32_t> all;
    generateCaptures(p, list, ~Bitboard(0));
    for (const uint32_t* m = list; *m; ++m) all.insert(moveId(*m));
    // The same buffer serves both generators, which works because the captures were copied out
    // first and each list ends with its own zero word.
    generateQuiets(p, list, p.tables->history);
    for (const uint32_t* m = list; *m; ++m) all.insert(moveId(*m));
    return all;
}

std::vector<uint32_t> moveIds(const uint32_t* list) {
    std::vector<uint32_t> ids;
    for (; *list; ++list) ids.push_back(moveId(*list));
    return ids;
}

// Looks at both kings, so the side to move does not matter. Callers skip such positions because
// generatedMoves joins only captures and quiet moves, not evasions.
bool inCheck(const Position& p) { return p.current->checkersOf<WHITE>() | p.current->checkersOf<BLACK>(); }

}  // namespace

class MovePickerTest : public ::testing::Test {
protected:
    // Tests write history and gain entries, and later ones count on their own entries standing
    // out, so the tables are reset before each test.
    void SetUp() override { freshOrderingTables(); }
};

TEST_F(MovePickerTest, MainSequenceGivesEveryMoveOnceWhateverTheHashMoveAndKillers) {
    // Over the reference positions, with a hash move, killers and a bogus
    // hash move (a word from a key collision): the picker returns exactly
    // the generated moves, each once, and never a move that cannot be played.
    for (const std::string& fen : perftFens()) {
        Position& p = positionOf(fen.c_str());
        if (inCheck(p)) continue;
        const std::multiset<uint32_t> want = generatedMoves(p);
        // An empty set would leave moves.front() and moves.back() without an element to refer to.
        if (want.empty()) continue;
        const std::vector<uint32_t> moves(want.begin(), want.end());
        // No hash move, the lowest and highest move ids (the multiset is sorted), and two words
        // that are no move at all: a null step on e4 and one of kind 2.
        const uint32_t hashes[] = {0, moves.front(), moves.back(), moveWord(E4, E4), moveWord(A1, H8, 2)};
        for (const uint32_t hash : hashes) {
            // The killers are taken from the middle and the first third of the sorted ids: with 20
            // moves, entries 10 and 6. They may be captures, equal the hash move, or be the same
            // move when there is only one, and no move may be lost or repeated in these cases. The
            // cast keeps the whole move, since an id has only 15 bits.
            p.current->killer1 = uint16_t(moves[moves.size() / 2]);
            p.current->killer2 = uint16_t(moves[moves.size() / 3]);
            MovePicker picker;
            startPicker(picker, STAGE_HASH, hash);
            // The picker works on a const position, so the same one serves all five hash words.
            const std::vector<uint32_t> got = movesOf(drain(p, picker));
            EXPECT_EQ(std::multiset<uint32_t>(got.begin(), got.end()), want) << fen << " hash " << textOf(hash);
            EXPECT_EQ(picker.stage, STAGE_BAD_CAPTURES);
            EXPECT_EQ(p.sideToMove == WHITE ? nextMove<WHITE>(p, picker) : nextMove<BLACK>(p, picker), 0u)
                << "an exhausted picker stays exhausted";
        }
    }
}

TEST_F(MovePickerTest, HashMoveFirstThenGoodCapturesKillersQuietsAndBadCaptures) {
    // White: Qd1xd5 is defended by the e6 pawn (a losing capture), the pawn
    // c4 takes the queen b5 (always good, though the queen is defended).
    Position& p = positionOf("4k3/8/4p3/1q1p4/2P5/8/8/3QK1N1 w - - 0 1");
    // Both pawn captures are good: one wins the queen, the other trades pawn for pawn on d5. The
    // more valuable victim comes first, so c4b5 is expected before c4d5.
    const uint32_t pxq = moveOf(p, "c4b5"), qxp = moveOf(p, "d1d5"), pxp = moveOf(p, "c4d5");
    const uint32_t hash = moveOf(p, "g1f3"), killer1 = moveOf(p, "d1d3"), killer2 = moveOf(p, "e1f2");
    p.current->killer1 = uint16_t(killer1);
    p.current->killer2 = uint16_t(killer2);
    MovePicker picker;
    startPicker(picker, STAGE_HASH, hash);
    const std::vector<Picked> picked = drain(p, picker);
    // Five moves have fixed places at the front and the losing capture is last, so fewer than six
    // would make the index checks below overlap or run past the end.
    ASSERT_GE(picked.size(), 6u);
    EXPECT_EQ(picked[0].move, hash);
    EXPECT_EQ(picked[1].move, pxq);
    EXPECT_EQ(picked[2].move, pxp);
    EXPECT_EQ(picked[3].move, killer1);
    EXPECT_EQ(picked[3].stage, STAGE_KILLER_2) << "the stage moves on before the killer is returned";
    EXPECT_EQ(picked[4].move, killer2);
    EXPECT_EQ(picked[4].stage, STAGE_QUIETS);
    EXPECT_EQ(picked.back().move, qxp) << "the losing capture comes after every quiet move";
    EXPECT_EQ(picked.back().stage, STAGE_BAD_CAPTURES);
    // Starts after the two killers and stops before the last entry, so everything between them
    // must be a quiet move.
    for (size_t i = 5; i + 1 < picked.size(); ++i) EXPECT_EQ(picked[i].stage, STAGE_QUIETS);
}

TEST_F(MovePickerTest, QuietMovesComeByHistoryWithoutTheHashMoveAndKillers) {
    Position& p = positionOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const uint32_t rookUp = moveOf(p, "a1a7"), kingStep = moveOf(p, "e1d2");
    // History is indexed by the moving piece and its target square, not by the from-square. The
    // position has nothing to capture, so these two entries decide the first two picks: 9000 comes
    // before 8000.
    p.tables->history[WHITE_ROOK][A7] = 9000;
    p.tables->history[WHITE_KING][D2] = 8000;
    MovePicker picker;
    startPicker(picker, STAGE_HASH, 0);
    const std::vector<Picked> picked = drain(p, picker);
    ASSERT_GE(picked.size(), 2u);
    EXPECT_EQ(picked[0].move, rookUp);
    EXPECT_EQ(picked[1].move, kingStep);
}

TEST_F(MovePickerTest, KillerThatCapturesHereComesOnlyWithTheCaptures) {
    // The killer Nf3xe5 was a quiet move where it was learned; here it
    // captures a pawn and must not be returned by the killer stages.
    Position& p = positionOf("4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1");
    const uint32_t nxe5 = moveOf(p, "f3e5");
    // With the move in both slots, each of the two killer stages has to turn it down by itself.
    p.current->killer1 = uint16_t(nxe5);
    p.current->killer2 = uint16_t(nxe5);
    MovePicker picker;
    startPicker(picker, STAGE_HASH, 0);
    const std::vector<Picked> picked = drain(p, picker);
    const std::vector<uint32_t> moves = movesOf(picked);
    // The count catches a repeat from a killer stage as well as a capture dropped because it was
    // mistaken for an already tried killer.
    EXPECT_EQ(std::count(moves.begin(), moves.end(), nxe5), 1);
    const int place = placeOf(picked, nxe5);
    ASSERT_GE(place, 0);
    // The e5 pawn is undefended, so the capture wins material and belongs to the good captures.
    EXPECT_EQ(picked[place].stage, STAGE_GOOD_CAPTURES);
}

TEST_F(MovePickerTest, KillerEqualToTheHashMoveComesOnceFromTheHashStage) {
    Position& p = positionOf("4k3/8/8/8/8/5N2/8/4K3 w - - 0 1");
    const uint32_t move = moveOf(p, "f3g5");
    // The move now stands in three places, the hash move and both killers, and must still come out
    // once.
    p.current->killer1 = uint16_t(move);
    p.current->killer2 = uint16_t(move);
    MovePicker picker;
    startPicker(picker, STAGE_HASH, move);
    const std::vector<Picked> picked = drain(p, picker);
    const std::vector<uint32_t> moves = movesOf(picked);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), move), 1);
    EXPECT_EQ(picked.front().move, move);
    // The hash stage has already moved on when it returns its move, so the stage seen is that of
    // capture generation.
    EXPECT_EQ(picked.front().stage, STAGE_CAPTURES_GENERATE);
}

TEST_F(MovePickerTest, KillerThatCannotBePlayedHereIsSkipped) {
    // A killer from a sibling position whose path is blocked here.
    Position& p = positionOf("4k3/8/8/8/8/8/P7/R3K3 w - - 0 1");
    // The pawn on a2 stands between the rook and a5. The second killer fails for another reason,
    // an empty from-square.
    p.current->killer1 = uint16_t(moveWord(A1, A5));
    p.current->killer2 = uint16_t(moveWord(B1, B5));  // no piece on b1
    MovePicker picker;
    startPicker(picker, STAGE_HASH, 0);
    const std::vector<uint32_t> moves = movesOf(drain(p, picker));
    EXPECT_EQ(std::count(moves.begin(), moves.end(), moveWord(A1, A5)), 0);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), moveWord(B1, B5)), 0);
    // Skipping the two killers must not cost any real move, so the full set is compared as well.
    const std::multiset<uint32_t> want = generatedMoves(p);
    EXPECT_EQ(std::multiset<uint32_t>(moves.begin(), moves.end()), want);
}

TEST_F(MovePickerTest, TargetStagesGiveOnlyTargetCapturesThenQuietChecks) {
    // Black rook d5 and pawn b5 can be taken; only the rook is a target.
    // The queen has quiet checks on h5 and b8.
    Position& p = positionOf("4k3/8/8/1p1r4/8/2N5/7Q/3RK3 w - - 0 1");
    MovePicker picker;
    // The fourth argument limits captures to the squares in the given bitboard, here the black
    // rook's.
    startPicker(picker, STAGE_TACTICAL_HASH, 0, p.pieceBB[BLACK_ROOK]);
    const std::vector<Picked> picked = drain(p, picker);
    ASSERT_FALSE(picked.empty());
    // Both the knight and the rook d1 can take on d5. The less valuable capturer goes first.
    EXPECT_EQ(picked[0].move, moveOf(p, "c3d5"));
    EXPECT_EQ(picked[0].stage, STAGE_TARGET_CAPTURES);
    EXPECT_EQ(placeOf(picked, moveOf(p, "c3b5")), -1) << "the pawn is not a target";
    uint32_t checks[MAX_MOVES];
    // The generator gets the same target set as the picker, so that its list can be compared with
    // the picker's directly.
    generateQuietChecks<WHITE>(p, checks, p.pieceBB[BLACK_ROOK]);
    // Without at least one quiet check, the comparison below would say nothing about the check
    // stage.
    ASSERT_NE(*checks, 0u);
    // The whole sequence is compared in order: the two target captures, then the checks exactly as
    // the generator lists them, with no sorting in between.
    std::vector<uint32_t> want = {moveOf(p, "c3d5"), moveOf(p, "d1d5")};
    for (const uint32_t* m = checks; *m; ++m) want.push_back(moveId(*m));
    EXPECT_EQ(movesOf(picked), want);
    for (size_t i = 2; i < picked.size(); ++i) EXPECT_EQ(picked[i].stage, STAGE_TARGET_CHECKS);
}

TEST_F(MovePickerTest, GainStagesAddOnlyQuietMovesOfEnoughGain) {
    Position& p = positionOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const uint32_t rookMove = moveOf(p, "a1a3"), kingMove = moveOf(p, "e1f2");
    // The last argument of startPicker is the least gain that lets a quiet move through, and the
    // limit itself counts: the rook move with 40 is returned, the king move with 39 is not. Gains
    // are indexed by piece and movePath, unlike history, which goes by target square.
    p.tables->gains[WHITE_ROOK][movePath(rookMove)] = 40;
    p.tables->gains[WHITE_KING][movePath(kingMove)] = 39;
    MovePicker picker;
    startPicker(picker, STAGE_GAIN_HASH, 0, 0, 40);
    const std::vector<Picked> picked = drain(p, picker);
    const int place = placeOf(picked, rookMove);
    ASSERT_GE(place, 0);
    EXPECT_EQ(picked[place].stage, STAGE_GAIN_QUIETS);
    EXPECT_EQ(placeOf(picked, kingMove), -1);
    // Before it come the quiet checks (Ra8+ and Re1-less checks of the rook).
    EXPECT_EQ(picked.front().move, moveOf(p, "a1a8"));
    // a1a8 gives check along the eighth rank, so it arrives through the check stage without
    // needing any recorded gain.
    EXPECT_EQ(picked.front().stage, STAGE_GAIN_CHECKS);
}

TEST_F(MovePickerTest, SortedListIsReturnedAsGiven) {
    Position& p = positionOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    MovePicker picker;
    startPicker(picker, STAGE_SORTED_LIST, 0);
    picker.moves[0] = moveOf(p, "e1d1");
    // The high bit makes this the larger word although it stands second. It must stay second,
    // which shows that this stage neither sorts nor searches for the best, and the bit must not
    // affect the move itself.
    picker.moves[1] = moveOf(p, "a1a2") | 0x80000000;
    // The zero word marks the end of the hand-filled list.
    picker.moves[2] = 0;
    const std::vector<Picked> picked = drain(p, picker);
    EXPECT_EQ(movesOf(picked), (std::vector<uint32_t>{moveOf(p, "e1d1"), moveOf(p, "a1a2")}));
}

TEST(PseudoLegal, AgreesWithTheGeneratorsOnEveryMoveWord) {
    // Every one of the 32768 move words, in every reference position not in
    // check: pseudo-legal exactly when the generators produce it.
    for (const std::string& fen : perftFens()) {
        Position& p = positionOf(fen.c_str());
        if (inCheck(p)) continue;
        const std::multiset<uint32_t> generated = generatedMoves(p);
        // Zero is the end mark of move lists, so the sweep starts at 1. Comparing the count with
        // exactly 1 also fails when the generators produce the same move twice.
        for (uint32_t word = 1; word <= MOVE_ID_MASK; ++word)
            ASSERT_EQ(isPseudoLegal(p, word), generated.count(word) == 1) << fen << " " << textOf(word)
                                                                           << " kind " << moveKind(word);
    }
}

TEST(PseudoLegal, RejectsMovesWhoseKindDoesNotFit) {
    struct Case {
        const char* fen;
        uint32_t move;
        bool pseudoLegal;
        const char* why;
    };
    // Pseudo-legal is stricter here than piece geometry: castling is refused out of check or onto
    // an attacked square, and a king step onto an attacked square is refused too. Some rows have
    // the king in check, such as the one with a rook on e8 facing a king on e1, which the sweep
    // over the reference positions leaves out.
    const Case cases[] = {
        // En passant only onto the en-passant square.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", moveWord(E5, D6, KIND_EN_PASSANT), true, "en passant"},
        {"4k3/8/5p2/3pP3/8/8/8/4K3 w - d6 0 1", moveWord(E5, F6, KIND_EN_PASSANT), false,
         "en-passant kind onto a square holding a pawn"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", moveWord(E5, D6, KIND_EN_PASSANT), false, "no en-passant square"},
        {"4k3/8/8/3pP3/8/8/8/3QK3 w - d6 0 1", moveWord(D1, D6, KIND_EN_PASSANT), false, "en passant by a queen"},
        // Promotions only onto the last rank, and only there.
        {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", moveWord(E2, D3, KIND_PROMOTE_QUEEN), false,
         "promotion kind below the last rank"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", moveWord(E2, E3, KIND_PROMOTE_KNIGHT), false,
         "promotion kind on a push to the third rank"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", moveWord(A7, A8), false, "push to the last rank without promotion"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", moveWord(A7, B8, KIND_PROMOTE_ROOK), true, "capturing promotion"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", moveWord(A1, A8, KIND_PROMOTE_QUEEN), false, "promotion kind on a rook"},
        // Castling only as the castling kind, from the king's square.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", moveWord(E1, G1, KIND_CASTLING), true, "castling"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", moveWord(E1, G1), false, "king two squares as an ordinary move"},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", moveWord(E1, G1, KIND_CASTLING), false, "castling without the right"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", moveWord(H1, F1, KIND_CASTLING), false, "castling kind on a rook"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", moveWord(E1, F1, KIND_CASTLING), false, "castling kind on a king step"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", moveWord(E1, C1, KIND_CASTLING), true, "long castling"},
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", moveWord(E1, C1, KIND_CASTLING), false, "knight on b1"},
        {"4k3/8/8/8/8/8/8/4KN1R w K - 0 1", moveWord(E1, G1, KIND_CASTLING), false, "f1 occupied"},
        {"4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", moveWord(E1, G1, KIND_CASTLING), false, "g1 attacked"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", moveWord(E8, G8, KIND_CASTLING), false, "the other side's castling"},
        {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", moveWord(E1, G1, KIND_CASTLING), false, "castling out of check"},
        {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", moveWord(E8, G8, KIND_CASTLING), true, "Black castling"},
        {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", moveWord(E8, G8), false, "Black king two squares"},
        // Kind 2 is no move at all.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", moveWord(A1, A5, 2), false, "kind 2"},
        // Pawn geometry.
        {"4k3/8/8/8/8/8/P6n/4K3 w - - 0 1", moveWord(A2, H2), false, "diagonal step wrapping round the board"},
        {"4k3/8/8/8/8/p7/7P/4K3 w - - 0 1", moveWord(H2, A3), false, "diagonal step wrapping the other way"},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", moveWord(E3, E5), false, "double step from the third rank"},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", moveWord(E2, E4), false, "double step through a piece"},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", moveWord(E2, E4), false, "double step onto a piece"},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", moveWord(E2, E3), false, "push onto a piece"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", moveWord(E2, D3), false, "diagonal step onto an empty square"},
        {"4k3/8/8/8/8/8/4p3/K3N3 b - - 0 1", moveWord(E2, E1, KIND_PROMOTE_QUEEN), false, "Black push onto a piece"},
        {"4k3/8/8/8/8/8/4p3/K7 b - - 0 1", moveWord(E2, E1, KIND_PROMOTE_QUEEN), true, "Black promotion"},
        // Squares and pieces.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", moveWord(B1, B5), false, "no piece on the from-square"},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", moveWord(A1, A5), false, "an enemy piece on the from-square"},
        {"4k3/8/8/8/8/8/8/R2QK3 w - - 0 1", moveWord(A1, D1), false, "own piece on the to-square"},
        {"4k3/8/8/8/8/8/8/R1N1K3 w - - 0 1", moveWord(A1, D1), false, "rook through a piece"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", moveWord(E1, E3), false, "king two squares up"},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", moveWord(E1, E2), false, "king onto an attacked square"},
    };
    for (const Case& c : cases) {
        Position& p = positionOf(c.fen);
        // The message names the rule, the position and the move, since all rows fail at this same
        // line.
        EXPECT_EQ(isPseudoLegal(p, c.move), c.pseudoLegal) << c.why << ": " << c.fen << " " << textOf(c.move);
    }
}

TEST_F(MovePickerTest, EvasionsPutCapturesFirstThenKillersThenHistory) {
    // The rook e8 checks the king e1: Qa4xe8 captures it; Qe4, Nc3-e2 and
    // Nc3-e4 interpose; the king steps to d1, d2, f1 or f2.
    Position& p = positionOf("1k2r3/8/8/8/Q7/2N5/8/4K3 w - - 0 1");
    uint32_t list[MAX_MOVES];
    uint32_t* end = generateEvasions<WHITE>(p, list, ~Bitboard(0));
    // The returned pointer stands on the closing zero word, so the difference is the number of
    // moves: one capture, three interpositions and four king steps make 8.
    const size_t count = size_t(end - list);
    ASSERT_EQ(count, 8u);
    const uint32_t capture = moveOf(p, "a4e8"), kingStep = moveOf(p, "e1d1"), block = moveOf(p, "c3e4"),
                   hash = moveOf(p, "e1f2");
    // The block sits in the second slot, so this shows that the second killer, too, ranks above a
    // history value of 60000.
    p.current->killer2 = uint16_t(block);
    p.tables->history[WHITE_KING][D1] = 60000;

    uint32_t dropped[MAX_MOVES];
    // Copying up to end + 1 takes the closing zero along. The ordering works in place, so each
    // rule gets its own copy of the unsorted list.
    std::copy(list, end + 1, dropped);
    uint32_t* droppedEnd = orderEvasions(p, dropped, hash, HashMoveRule::DROP);
    // The returned end moves back by one when the hash move is dropped: 8 evasions become 7, with
    // a new zero word after them.
    ASSERT_EQ(size_t(droppedEnd - dropped), count - 1) << "the hash move leaves the list";
    EXPECT_EQ(*droppedEnd, 0u);
    const std::vector<uint32_t> order = moveIds(dropped);
    EXPECT_EQ(std::count(order.begin(), order.end(), hash), 0);
    EXPECT_EQ(order[0], capture);
    EXPECT_EQ(order[1], block) << "the killer follows the capture";
    EXPECT_EQ(order[2], kingStep) << "then the best history";
    // Whole words are compared, so the list must fall in order of the scores held above the move
    // bits.
    for (size_t i = 0; i + 1 < order.size(); ++i) EXPECT_GE(dropped[i], dropped[i + 1]);

    uint32_t first[MAX_MOVES];
    std::copy(list, end + 1, first);
    uint32_t* firstEnd = orderEvasions(p, first, hash, HashMoveRule::FIRST);
    // With FIRST the hash move stays in the list, so all 8 evasions remain and the capture moves
    // to second place.
    ASSERT_EQ(size_t(firstEnd - first), count);
    EXPECT_EQ(moveId(first[0]), hash) << "the PV form puts the hash move first";
    EXPECT_EQ(moveId(first[1]), capture);
}

TEST_F(MovePickerTest, EvasionOrderKeepsEveryWordsCheckFlag) {
    // The in-check nodes prune quiet interpositions by their CHECK_FLAG; odd
    // history values and the killer scores must not set or clear it.
    Position& p = positionOf("1k2r3/8/8/8/Q7/2N5/8/4K3 w - - 0 1");
    uint32_t list[MAX_MOVES];
    uint32_t* end = generateEvasions<WHITE>(p, list, ~Bitboard(0));
    p.current->killer1 = uint16_t(moveOf(p, "e1d2"));   // a king step: no flag
    p.current->killer2 = uint16_t(moveOf(p, "c3e2"));   // an interposition: flagged
    for (auto& row : p.tables->history)
        for (uint16_t& entry : row) entry = 4097;  // odd: bit 0 lands on bit 15
    // The flags are noted from the generator's output before any ordering and serve as the
    // reference for both rules.
    std::vector<uint32_t> flagged;
    for (const uint32_t* m = list; m != end; ++m)
        if (hasCheckFlag(*m)) flagged.push_back(moveId(*m));
    // If no move carried the flag, the comparison could not show one being lost.
    ASSERT_FALSE(flagged.empty());
    for (const HashMoveRule rule : {HashMoveRule::DROP, HashMoveRule::FIRST}) {
        uint32_t ordered[MAX_MOVES];
        std::copy(list, end + 1, ordered);
        // The hash word is zero, so neither rule has a move to drop or to put first, and the
        // capture leads in both cases.
        orderEvasions(p, ordered, 0, rule);
        std::vector<uint32_t> flaggedAfter;
        for (const uint32_t* m = ordered; *m; ++m)
            if (hasCheckFlag(*m)) flaggedAfter.push_back(moveId(*m));
        // Ordering changes the sequence, so both lists are sorted and only the set of flagged
        // moves is compared.
        std::sort(flagged.begin(), flagged.end());
        std::sort(flaggedAfter.begin(), flaggedAfter.end());
        EXPECT_EQ(flaggedAfter, flagged);
        EXPECT_EQ(moveId(ordered[1]), p.current->killer1) << "first killer right after the capture";
        EXPECT_EQ(moveId(ordered[2]), p.current->killer2);
    }
}

TEST_F(MovePickerTest, RewardAndPenaltyArithmetic) {
    Position& p = positionOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const uint32_t move = moveOf(p, "a1a5");
    // A reference into the table, so every check below sees what the two functions have just
    // written.
    uint16_t& entry = p.tables->history[WHITE_ROOK][A5];
    rewardQuiet(p, move, 2);
    EXPECT_EQ(entry, 2542);
    EXPECT_EQ(p.current->killer1, move);
    // Set by hand so that the penalty's expected result does not depend on the reward before it.
    entry = 2048;
    // A penalty applies only while bound - 50 is below the static value. With a static value of
    // 30, a bound of 30 gives -20 and the entry drops from 2048 to 2032; a bound of 80 gives 30,
    // which is not below it, and the entry stays.
    const int bound = p.current->staticValue;  // bound - 50 below the static value
    penalizeQuiet(p, move, 2, bound);
    EXPECT_EQ(entry, 2032);
    penalizeQuiet(p, move, 2, bound + 50);  // no longer below the static value
    EXPECT_EQ(entry, 2032);
    // Deep rewards and penalties stay within the table's range.
    for (int i = 0; i < 50; ++i) rewardQuiet(p, move, 255);
    // Entries are 16 bits wide, so a reward that ran past the top would wrap round to a small
    // number. The two checks together require the value to settle high without doing so.
    EXPECT_LE(entry, HISTORY_MAX);
    EXPECT_GT(entry, 65000);
    for (int i = 0; i < 50; ++i) penalizeQuiet(p, move, 400, bound);
    // Starting from near the top, the penalties must bring the entry close to zero. Going below
    // zero would wrap to a value near 65535 and fail here.
    EXPECT_LT(entry, 100);
}

TEST_F(MovePickerTest, RewardShiftsKillersAndIgnoresCapturesAndPromotions) {
    Position& p = positionOf("1n2k3/P7/8/8/8/8/8/R3K3 w - - 0 1");
    const uint32_t a = moveOf(p, "a1a5"), b = moveOf(p, "e1d2"), capture = moveOf(p, "a7b8q"),
                   push = moveOf(p, "a7a8n");
    rewardQuiet(p, a, 4);
    rewardQuiet(p, b, 4);
    EXPECT_EQ(p.current->killer1, b);
    // Rewarding b pushed a from the first slot to the second.
    EXPECT_EQ(p.current->killer2, a);
    rewardQuiet(p, b, 4);  // already the first killer: nothing moves
    // If the repeated reward shifted the slots again, b would fill both and a would be lost.
    EXPECT_EQ(p.current->killer2, a);
    // The values are read before the calls, so the checks hold whatever the tables start with.
    const uint16_t pawnToB8 = p.tables->history[WHITE_PAWN][B8], pawnToA8 = p.tables->history[WHITE_PAWN][A8];
    rewardQuiet(p, capture, 10);
    rewardQuiet(p, push, 10);
    // The very low bound meets the condition on the static value, so the promotion itself must be
    // what keeps the entry unchanged.
    penalizeQuiet(p, push, 10, -30000);
    EXPECT_EQ(p.tables->history[WHITE_PAWN][B8], pawnToB8);
    EXPECT_EQ(p.tables->history[WHITE_PAWN][A8], pawnToA8);
    EXPECT_EQ(p.current->killer1, b);
}
