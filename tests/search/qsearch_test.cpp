#include <gtest/gtest.h>

#include "search/search_nodes.h"
#include "search/search_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

int qsearchOf(Position& p, int beta, int depth) {
    return forSide(p, [&]<Color Us>() {
        return sideToMoveInCheck(p) ? qsearchInCheck<Us>(p, beta, depth) : qsearch<Us>(p, beta, depth);
    });
}

int qsearchPvOf(Position& p, int alpha, int beta, int depth) {
    return forSide(p, [&]<Color Us>() {
        return sideToMoveInCheck(p) ? qsearchPvInCheck<Us>(p, alpha, beta, depth)
                                    : qsearchPv<Us>(p, alpha, beta, depth);
    });
}

}  // namespace

class QuiescenceTest : public SearchTest {};

TEST_F(QuiescenceTest, StandsPatAtBetaWithoutAMove) {
    Position& p = positionOf("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    const int beta = p.current->staticValue + 5;
    EXPECT_EQ(qsearch<WHITE>(p, beta, 0), beta);
    EXPECT_EQ(p.nodes, 0u);
    // One above, the stand pat no longer reaches beta: exd5 is tried.
    qsearch<WHITE>(p, beta + 1, 0);
    EXPECT_GT(p.nodes, 0u);
}

TEST_F(QuiescenceTest, PositionRepeatedFourPliesBackIsADraw) {
    Position& p = positionOf(START_POSITION_FEN);
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(p, move);
    ASSERT_TRUE(isDrawByRule(p));
    p.nodes = 0;
    for (const int beta : {-400, 400}) {
        EXPECT_EQ(qsearch<WHITE>(p, beta, 0), 0) << beta;
        EXPECT_EQ(qsearchPv<WHITE>(p, beta - 100, beta, 1), 0) << beta;
    }
    EXPECT_EQ(p.nodes, 0u);
}

TEST_F(QuiescenceTest, DrawByRuleCountsOnlyInsideTheReversibleStretch) {
    Position& p = positionOf(START_POSITION_FEN);
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(p, move);
    struct Case {
        int reversible;
        bool draw;
    };
    for (const Case c : {Case{4, true}, Case{3, false}, Case{99, true}}) {
        p.current->reversible = uint8_t(c.reversible);
        EXPECT_EQ(isDrawByRule(p), c.draw) << c.reversible;
    }
    Position& q = positionOf("4k3/8/8/8/8/8/8/R3K3 w - - 99 80");
    EXPECT_FALSE(isDrawByRule(q));
    q.current->reversible = 100;
    EXPECT_TRUE(isDrawByRule(q)) << "the fifty-move rule";
}

TEST_F(QuiescenceTest, FarBelowBetaOnlyCapturesThatCanStillMatter) {
    // The knight b1 can take one undefended piece on a3 and has no check.
    // Depth -2: no quiet checks, so a move made is the capture.
    struct Case {
        char victim;
        int shortfall;  // beta minus the stand-pat value
        bool tried;
    };
    const Case cases[] = {
        {'p', 160, true}, {'p', 161, false}, {'n', 500, true}, {'n', 501, false}, {'b', 501, false},
        {'r', 800, true}, {'r', 801, false}, {'q', 801, true}, {'q', 20000, true},
    };
    for (const Case& c : cases) {
        std::string fen = "7k/8/8/8/8/";
        fen += c.victim;
        fen += "7/8/1N5K w - - 0 1";
        Position& p = positionOf(fen.c_str());
        clearHash();
        const int beta = p.current->staticValue + 5 + c.shortfall;
        qsearch<WHITE>(p, beta, -2);
        EXPECT_EQ(p.nodes > 0, c.tried) << c.victim << " " << c.shortfall;
    }
}

TEST_F(QuiescenceTest, SingleEvasionKeepsTheQuiescenceDepth) {
    // Ra1 checks; Kf2 is the only evasion. Below it Black stands 100 under
    // its beta, close enough to try quiet checks (Bc5+, Bh4+) at depth -1
    // but not at depth -2.
    Position& p = positionOf("7k/4b3/8/8/8/8/3PP3/r3K3 w - - 0 1");
    const uint32_t evasion = moveOf(p, "e1f2");
    makeMove(p, evasion);
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, evasion);
    const int childValue = p.current->staticValue;
    unmakeMove(p, evasion);
    const int beta = -childValue - 100;
    p.current->staticValue = beta;  // the node searches every evasion

    qsearchInCheck<WHITE>(p, beta, -1);
    EXPECT_GT(p.nodes, 1u) << "the child kept depth -1 and tried its checks";
    clearHash();
    p.nodes = 0;
    qsearchInCheck<WHITE>(p, beta, -2);
    EXPECT_EQ(p.nodes, 1u) << "at depth -2 the child tries no checks";
}

TEST_F(QuiescenceTest, EveryEvasionPrunedGivesBetaMinusOneNotMate) {
    // Ka1 is checked by Rh1; the only evasions, Qd1 and Qg1, lose the queen.
    Position& p = positionOf("6k1/8/8/8/3Q4/8/PP6/K6r w - - 0 1");
    const int beta = p.current->staticValue;
    EXPECT_EQ(qsearchInCheck<WHITE>(p, beta, 0), beta - 1);
    EXPECT_EQ(p.nodes, 0u);
    // With a mate score at stake nothing is pruned: either block loses to
    // the rook's capture and mate on the next ply.
    clearHash();
    EXPECT_EQ(qsearchInCheck<WHITE>(p, -25500, 0), matedAt(2));
}

TEST_F(QuiescenceTest, CheckmateIsScoredAtItsHeight) {
    Position& p = positionOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    const int beta = p.current->staticValue;
    EXPECT_EQ(qsearchInCheck<BLACK>(p, beta, 0), matedAt(0));
    clearHash();
    EXPECT_EQ(qsearchPvInCheck<BLACK>(p, beta - 10, beta + 10, 1), matedAt(0));
    p.height = 7;
    clearHash();
    EXPECT_EQ(qsearchInCheck<BLACK>(p, beta, 0), matedAt(7));
}

TEST_F(QuiescenceTest, PvQuiescenceSearchesLosingCapturesOnlyOnItsFirstPly) {
    // Qd1xd5 is defended by the e6 pawn: a losing capture, and the only one;
    // the queen has no check. Standing 50 below alpha, no quiet move of the
    // (empty) gain table can lift the value.
    Position& p = positionOf("k7/pp6/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    const int alpha = p.current->staticValue + 50, beta = alpha + 100;
    for (const int depth : {1, 0}) {
        clearHash();
        p.nodes = 0;
        qsearchPv<WHITE>(p, alpha, beta, depth);
        EXPECT_EQ(p.nodes > 0, depth == 1) << depth;
    }
}

TEST_F(QuiescenceTest, ExactEntryEndsPvQuiescenceAndBoundsEndZeroWindow) {
    Position& p = positionOf("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const uint64_t key = p.current->key;
    storeExact(key, 0, 1, 37, FLAG_EXACT);
    EXPECT_EQ(qsearchPvOf(p, -500, 500, 1), 37);
    EXPECT_EQ(p.nodes, 0u);
    clearHash();
    storeLower(key, 0, 1, 300, 0);
    EXPECT_EQ(qsearchOf(p, 200, 0), 300);
    clearHash();
    storeUpper(key, 1, -300, 0);
    EXPECT_EQ(qsearchOf(p, -200, 0), -300);
    EXPECT_EQ(p.nodes, 0u);
}
