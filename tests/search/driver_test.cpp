#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/make.h"
#include "core/move.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/root.h"
#include "search/time_control.h"
#include "support/test_data.h"
#include "uci/position_command.h"

using namespace tarvesk;

namespace {

Position& record() {
    static Position& p = tarvesk::testing::newRecord(2, 0);
    return p;
}

// Sets up the FEN and plays the moves, as the position command does.
Position& game(const char* fen, const char* moves) {
    Position& p = record();
    tarvesk::testing::setUpFen(p, fen);
    playMoves(p, moves);
    return p;
}

std::vector<std::string> rootMoveTexts() {
    std::vector<std::string> texts;
    char text[MOVE_TEXT_SIZE];
    for (int i = 0; i < rootSearch.moveCount; ++i) texts.push_back(moveToText(rootSearch.moves[i].move, text));
    return texts;
}

// The knights go out and back: the start position occurs again four plies
// later, the position after Nf3 again at the root.
TEST(RepetitionHistory, KeysBackToTheLastIrreversibleMove) {
    Position& p = game(START_POSITION_FEN, "e2e4 e7e5 g1f3 g8f6 f3g1 f6g8 g1f3");
    std::vector<uint64_t> keys;
    for (int back = 5; back >= 0; --back) keys.push_back(p.current[-back].key);
    timeControl.untimedSearch = false;
    buildRepetitionHistory(p);
    ASSERT_EQ(p.keyHistoryCount, 5);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(p.keyHistory[i], keys[i]) << i;
}

// In analysis only positions that already occurred twice before the root
// (and the root itself) make a repetition.
TEST(RepetitionHistory, AnalysisKeepsOnlyRepeatedPositions) {
    Position& p = game(START_POSITION_FEN, "e2e4 e7e5 g1f3 g8f6 f3g1 f6g8 g1f3");
    const uint64_t afterE5 = p.current[-5].key, root = p.current->key;
    timeControl.untimedSearch = true;
    buildRepetitionHistory(p);
    const uint64_t expected[] = {afterE5, 0, 0, 0, 0, root};
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(p.keyHistory[i], expected[i]) << i;
    timeControl.untimedSearch = false;
}

// A FEN's halfmove count may exceed the moves played: only the positions the
// ply stack holds are taken.
TEST(RepetitionHistory, HalfmoveCountBeyondTheGameTakesWhatIsThere) {
    Position& p = game("4k3/8/8/8/8/8/8/R3K3 w - - 40 1", "a1a2 e8d8");
    buildRepetitionHistory(p);
    EXPECT_EQ(p.keyHistoryCount, 2);
    EXPECT_EQ(p.keyHistory[2], p.current->key);
    Position& far = game("4k3/8/8/8/8/8/8/R3K3 w - - 111 1", "a1a2");
    buildRepetitionHistory(far);
    EXPECT_EQ(far.keyHistoryCount, 0);
    EXPECT_EQ(far.keyHistory[0], far.current->key);
}

// The hash move first, then captures by victim (most valuable first) and
// capturer (least valuable first), then quiet moves in generation order.
TEST(RootMoves, HashMoveThenCapturesThenQuietMoves) {
    Position& p = game("4k3/8/8/1p1n4/q1P5/8/8/3QK2R w K - 0 1", "");
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    buildRootMoves(p, moveWord(E1, G1, KIND_CASTLING), false);
    const std::vector<std::string> moves = rootMoveTexts();
    ASSERT_GE(moves.size(), 6u);
    const std::vector<std::string> first(moves.begin(), moves.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"e1g1", "d1a4", "c4d5", "d1d5", "c4b5"}));
    EXPECT_EQ(moves.size(), size_t(rootSearch.moveCount));
    EXPECT_EQ(rootSearch.moves[rootSearch.moveCount].move, 0u);
}

// Only the legal moves enter: the pinned knight stays.
TEST(RootMoves, OnlyLegalMovesAndSearchMoves) {
    Position& p = game("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "");
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    buildRootMoves(p, 0, false);
    for (const std::string& move : rootMoveTexts()) EXPECT_NE(move.substr(0, 2), "e2") << move;
    timeControl.searchMoveCount = 2;
    timeControl.searchMoves[0] = moveWord(E1, D1);
    timeControl.searchMoves[1] = moveWord(E2, C3);  // pinned: not legal
    timeControl.searchMoves[2] = 0;
    buildRootMoves(p, 0, true);
    EXPECT_EQ(rootMoveTexts(), std::vector<std::string>{"e1d1"});
    timeControl.searchMoves[0] = moveWord(E2, G3);
    timeControl.searchMoveCount = 1;
    buildRootMoves(p, 0, true);
    EXPECT_EQ(rootMoveTexts().size(), 4u);  // none of them legal: every legal move
    timeControl.searchMoveCount = 0;
}

}  // namespace
