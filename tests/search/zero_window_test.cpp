#include <gtest/gtest.h>

#include "search/margins.h"
#include "search/search_nodes.h"
#include "search/search_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

class ZeroWindowTest : public SearchTest {};

namespace {

// A quiet middle-game position, White to move, not in check.
constexpr const char* QUIET = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

}  // namespace

TEST_F(ZeroWindowTest, ShallowFutilityReturnsBeforeTheTableIsRead) {
    Position& p = positionOf(QUIET);
    const int value = p.current->staticValue;
    // An entry that would end the node with a fail high if it were read.
    storeLower(p.current->key, 0, 9, value + 2000, 0);
    const int margin = SHALLOW_FUTILITY_MARGIN;
    EXPECT_EQ(searchShallow<WHITE>(p, value + margin + 1, 4), value + margin);
    EXPECT_EQ(searchShallow<WHITE>(p, value + margin, 4), value + 2000) << "one closer, the entry decides";
    EXPECT_EQ(p.nodes, 0u);
}

TEST_F(ZeroWindowTest, ShallowStaticNullMoveReturnsTheStaticValue) {
    Position& p = positionOf(QUIET);
    const int value = p.current->staticValue, depth = 4;
    const int margin = STATIC_NULL_PER_DEPTH * depth + STATIC_NULL_OFFSET;
    EXPECT_EQ(searchShallow<WHITE>(p, value - margin, depth), value);
    EXPECT_EQ(p.nodes, 0u);
    searchShallow<WHITE>(p, value - margin + 1, depth);
    EXPECT_GT(p.nodes, 0u) << "a point closer the node searches (a null move at least)";
}

TEST_F(ZeroWindowTest, StalemateReturnsZeroAndStoresNothing) {
    // Black to move is stalemated; beta lies close enough to the static
    // value that the picker takes its main sequence.
    Position& p = positionOf("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    const int beta = p.current->staticValue + 10;
    EXPECT_EQ(searchShallow<BLACK>(p, beta, 4), 0);
    EXPECT_EQ(entriesOf(p.current->key).count, 0);
    EXPECT_EQ(searchCut<BLACK>(p, beta, 12), 0);
    EXPECT_EQ(searchAll<BLACK>(p, beta, 12), 0);
    EXPECT_EQ(entriesOf(p.current->key).count, 0);
}

TEST_F(ZeroWindowTest, ShallowNullMoveVerification) {
    // White is a rook up and Black has no capture or check: after a null
    // move Black's quiescence fails low, a null-move fail high.
    Position& p = positionOf("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    const uint64_t key = p.current->key;
    const int value = p.current->staticValue, beta = value - 10, depth = 4;

    // Without verification the null move decides at once, and the bound goes
    // to the table without a move.
    searchSettings.verifyNullMove = false;
    EXPECT_GE(searchShallow<WHITE>(p, beta, depth), beta);
    EXPECT_EQ(p.nodes, 1u) << "the null move only";
    TtProbe probe = entriesOf(key);
    ASSERT_EQ(probe.count, 1);
    EXPECT_EQ(probe.entry[0].depthLower, depth);
    EXPECT_EQ(probe.entry[0].move, 0);

    // Verified, the same side's quiescence confirms it: it stands pat.
    searchSettings.verifyNullMove = true;
    clearHash();
    p.nodes = 0;
    EXPECT_GE(searchShallow<WHITE>(p, beta, depth), beta);
    EXPECT_EQ(p.nodes, 1u);

    // A quiescence bound below beta makes the verification fail, and the
    // node searches its moves instead.
    clearHash();
    storeUpper(key, 1, beta - 1, 0);
    p.nodes = 0;
    searchShallow<WHITE>(p, beta, depth);
    EXPECT_GT(p.nodes, 1u);
    searchSettings.verifyNullMove = false;
    clearHash();
    storeUpper(key, 1, beta - 1, 0);
    p.nodes = 0;
    searchShallow<WHITE>(p, beta, depth);
    EXPECT_EQ(p.nodes, 1u) << "unverified, the quiescence bound is never asked";
}

TEST_F(ZeroWindowTest, ShallowFailHighLeavesItsMoveInTheResultChannel) {
    // Black's queen hangs: the move that fails high is Nxd4.
    Position& p = positionOf("4k3/8/8/8/3q4/5N2/8/4K3 w - - 0 1");
    const uint32_t capture = moveOf(p, "f3d4");
    const int beta = p.current->staticValue + 300;
    EXPECT_GE(searchShallow<WHITE>(p, beta, 4), beta);
    EXPECT_EQ(p.current[1].move, capture);
    const TtProbe probe = entriesOf(p.current->key);
    ASSERT_EQ(probe.count, 1);
    EXPECT_EQ(probe.entry[0].move, capture);
    EXPECT_EQ(probe.entry[0].depthLower, 4);
}

TEST_F(ZeroWindowTest, ExtraExtensionInCheckDeepensTheEvasion) {
    // Kf2 is the only evasion; its child stores its result at the depth it
    // was searched with. "ExtraExtendInCheck" adds a half-ply to it.
    Position& p = positionOf("7k/4b3/8/8/8/8/3PP3/r3K3 w - - 0 1");
    const uint32_t evasion = moveOf(p, "e1f2");
    makeMove(p, evasion);
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, evasion);
    const uint64_t childKey = p.current->key;
    const int beta = -p.current->staticValue;  // the child stands at its own beta
    unmakeMove(p, evasion);
    struct Case {
        const char* routine;
        int (*search)(Position&, int, int);
        int depth;
    };
    const Case cases[] = {
        {"searchShallowInCheck", searchShallowInCheck<WHITE>, 6},
        {"searchCutInCheck", searchCutInCheck<WHITE>, 12},
        {"searchAllInCheck", searchAllInCheck<WHITE>, 12},
    };
    for (const Case& c : cases) {
        for (const bool extra : {false, true}) {
            searchSettings.extraExtendInCheck = extra;
            clearHash();
            c.search(p, beta, c.depth);
            EXPECT_EQ(deepestEntry(childKey), c.depth - 2 + (extra ? 1 : 0)) << c.routine << " " << extra;
        }
    }
}

TEST_F(ZeroWindowTest, CutUpperBoundsCutOnlyAtCutNodes) {
    Position& p = positionOf(QUIET);
    const uint64_t key = p.current->key;
    const int beta = p.current->staticValue;
    storeCutUpper(key, 12, beta - 50);
    EXPECT_EQ(searchCut<WHITE>(p, beta, 12), beta - 50);
    EXPECT_EQ(p.nodes, 0u);
    searchAll<WHITE>(p, beta, 12);
    EXPECT_GT(p.nodes, 0u) << "an all node does not trust a cut node's fail low";

    clearHash();
    p.nodes = 0;
    storeAllLower(key, 0, 12, beta + 50);
    EXPECT_EQ(searchAll<WHITE>(p, beta, 12), beta + 50);
    EXPECT_EQ(p.nodes, 0u);
    searchCut<WHITE>(p, beta, 12);
    EXPECT_GT(p.nodes, 0u) << "a cut node does not trust an all node's fail high";
}

TEST_F(ZeroWindowTest, AllNodeThatFailsLowReturnsBetaMinusOne) {
    Position& p = positionOf(QUIET);
    const int beta = p.current->staticValue + 700;
    EXPECT_EQ(searchAll<WHITE>(p, beta, 12), beta - 1);
    EXPECT_EQ(searchCut<WHITE>(p, beta, 12), beta - 1);
}

TEST_F(ZeroWindowTest, ExclusionSearchesKeepToTheirOwnEntries) {
    Position& p = positionOf(QUIET);
    const uint64_t key = p.current->key;
    const uint32_t excluded = moveOf(p, "e1g1");
    const int beta = p.current->staticValue;
    // Bounds of the plain position that would decide the node either way.
    storeLower(key, excluded, 40, beta + 900, 0);
    storeUpper(key, 40, beta - 900, 0);
    const int value = searchExclude<WHITE>(p, beta, 12, excluded);
    EXPECT_NE(value, beta + 900);
    EXPECT_NE(value, beta - 900);
    EXPECT_GT(p.nodes, 0u);

    clearHash();
    searchExclude<WHITE>(p, beta, 12, excluded);
    EXPECT_EQ(entriesOf(key).count, 0) << "the plain entry is never written";
    const uint64_t excludedKey =
        key ^ hashKeys.pieceSquareKey[WHITE_KING][E1] ^ hashKeys.pieceSquareKey[BLACK_KING][G1];
    EXPECT_GT(entriesOf(excludedKey).count, 0);
}

TEST_F(ZeroWindowTest, ExcludingTheOnlyMove) {
    // Not in check, the only legal move is Kh2 (h1 king, g-file rook,
    // pawn h3 blocked).
    Position& p = positionOf("6rk/8/8/8/8/7p/8/7K w - - 0 1");
    const uint32_t only = moveOf(p, "h1h2");
    EXPECT_EQ(searchExclude<WHITE>(p, 0, 12, only), -1) << "beta - 1: no other move reaches beta";
    // In check with one evasion, excluding it leaves the side mated.
    Position& q = positionOf("7k/4b3/8/8/8/8/3PP3/r3K3 w - - 0 1");
    EXPECT_EQ(searchExcludeInCheck<WHITE>(q, 0, 12, moveOf(q, "e1f2")), matedAt(0));
}
