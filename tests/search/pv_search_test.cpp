#include <gtest/gtest.h>

#include "search/search_nodes.h"
#include "search/search_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

class PvSearchTest : public SearchTest {};

namespace {

constexpr const char* QUIET = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

int searchPvOf(Position& p, int alpha, int beta, int depth) {
    return forSide(p, [&]<Color Us>() { return searchPv<Us>(p, alpha, beta, depth, sideToMoveInCheck(p)); });
}

// The value of mating in n moves, or of being mated in n (n < 0), at the root.
int mateValue(int n) { return n > 0 ? VALUE_INFINITE - (2 * n - 1) : matedAt(-2 * n); }

}  // namespace

TEST_F(PvSearchTest, FindsMatesWithTheirDistance) {
    struct Case {
        const char* fen;
        int mateIn;  // moves; negative: the side to move is mated
        const char* firstMove;
    };
    const Case cases[] = {
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 1, "f3f7"},
        {"r5k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1", 2, "d2d8"},
        {"3r2k1/3r1ppp/8/8/8/8/5PPP/R5K1 b - - 0 1", 2, "d7d1"},
        {"3k4/8/8/3K4/8/8/8/7R w - - 0 1", 3, nullptr},
        {"7r/8/8/8/3k4/8/8/3K4 b - - 0 1", 3, nullptr},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", -1, "a8b8"},
    };
    for (const Case& c : cases) {
        Position& p = positionOf(c.fen);
        clearHash();
        freshOrderingTables();
        const int want = mateValue(c.mateIn);
        int value = 0;
        // Deepening as the driver does, the table carrying from one
        // iteration to the next; no iteration claims a faster mate.
        for (int depth = 2; depth <= 30; depth += 2) {
            value = searchPvOf(p, -VALUE_INFINITE, VALUE_INFINITE, depth);
            if (want > 0) {
                EXPECT_LE(value, want) << c.fen << " depth " << depth;
            }
        }
        EXPECT_EQ(value, want) << c.fen;
        if (c.firstMove) {
            EXPECT_EQ(textOf(p.current[1].move), c.firstMove) << c.fen;
        }
        EXPECT_EQ(p.height, 0);
    }
}

TEST_F(PvSearchTest, MateAndStalemateStoreExactEntriesWithoutMoves) {
    struct Case {
        const char* fen;
        int value;
    };
    const Case cases[] = {{"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", matedAt(0)}, {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0}};
    for (const Case& c : cases) {
        Position& p = positionOf(c.fen);
        clearHash();
        EXPECT_EQ(searchPvOf(p, -100, 100, 6), c.value) << c.fen;
        const TtProbe probe = entriesOf(p.current->key);
        ASSERT_EQ(probe.count, 1) << c.fen;
        EXPECT_EQ(probe.entry[0].flags & (FLAG_EXACT | FLAG_NO_MOVES), FLAG_EXACT | FLAG_NO_MOVES) << c.fen;
        EXPECT_EQ(probe.entry[0].valueLower, c.value) << c.fen;
        EXPECT_EQ(probe.entry[0].move, 0) << c.fen;
        // The entry decides the next visit, and every other node kind reads it too.
        p.nodes = 0;
        EXPECT_EQ(searchPvOf(p, -100, 100, 20), c.value);
        EXPECT_EQ(p.nodes, 0u);
    }
}

TEST_F(PvSearchTest, OnlyBoundsWithAPvFlagEndAPvNode) {
    Position& p = positionOf(QUIET);
    const uint64_t key = p.current->key;
    struct Case {
        bool lower;
        uint8_t flag;
        bool ends;
        int result;
    };
    const Case cases[] = {
        {true, 0, false, 0},  {true, FLAG_PV_LOWER, true, 100},
        {false, 0, false, 0}, {false, FLAG_PV_UPPER, true, -100},
    };
    for (const Case& c : cases) {
        clearHash();
        if (c.lower) storeLower(key, 0, 80, 5000, c.flag);
        else storeUpper(key, 80, -5000, c.flag);
        p.nodes = 0;
        const int value = searchPv<WHITE>(p, -100, 100, 6, false);
        EXPECT_EQ(p.nodes == 0, c.ends) << c.lower << " " << int(c.flag);
        if (c.ends) {
            EXPECT_EQ(value, c.result);
        }
    }
}

TEST_F(PvSearchTest, ExactEntryEndsAPvNodeExceptInAnalysisWithTryPv) {
    Position& p = positionOf(QUIET);
    const uint64_t key = p.current->key;
    struct Case {
        bool untimed;
        bool tryPv;
        bool ends;
    };
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true}}) {
        clearHash();
        storeExact(key, moveOf(p, "e1g1"), 10, 42, FLAG_EXACT);
        timeControl.untimedSearch = c.untimed;
        searchSettings.tryPvInAnalysis = c.tryPv;
        p.nodes = 0;
        const int value = searchPv<WHITE>(p, -100, 100, 8, false);
        EXPECT_EQ(p.nodes == 0, c.ends) << c.untimed << c.tryPv;
        if (c.ends) {
            EXPECT_EQ(value, 42);
        }
    }
    // Not deep enough, it never ends the node.
    clearHash();
    timeControl.untimedSearch = false;
    storeExact(key, 0, 6, 42, FLAG_EXACT);
    p.nodes = 0;
    searchPv<WHITE>(p, -100, 100, 8, false);
    EXPECT_GT(p.nodes, 0u);
}

TEST_F(PvSearchTest, SingleReplyToCheckIsExtendedByAPly) {
    // Kf2 is the only evasion: its child is searched at the node's depth,
    // also when the table has no move for the node (depths 2 to 5 have no
    // internal iterative deepening to find one).
    Position& p = positionOf("7k/4b3/8/8/8/8/3PP3/r3K3 w - - 0 1");
    const uint32_t evasion = moveOf(p, "e1f2");
    makeMove(p, evasion);
    const uint64_t childKey = p.current->key;
    unmakeMove(p, evasion);
    for (const int depth : {4, 6, 8}) {
        clearHash();
        searchPv<WHITE>(p, -VALUE_INFINITE, VALUE_INFINITE, depth, true);
        EXPECT_EQ(deepestEntry(childKey), depth);
    }
    // With two evasions, Kd2 and Kf2, each gets half a ply.
    Position& q = positionOf("7k/4b3/8/8/8/8/4P3/r3K3 w - - 0 1");
    uint64_t childKeys[2];
    for (int i = 0; i < 2; ++i) {
        const uint32_t move = moveOf(q, i == 0 ? "e1d2" : "e1f2");
        makeMove(q, move);
        childKeys[i] = q.current->key;
        unmakeMove(q, move);
    }
    clearHash();
    searchPv<WHITE>(q, -VALUE_INFINITE, VALUE_INFINITE, 4, true);
    EXPECT_EQ(deepestEntry(childKeys[0]), 3);
    EXPECT_EQ(deepestEntry(childKeys[1]), 3);
}
