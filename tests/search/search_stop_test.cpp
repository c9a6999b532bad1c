// Every search routine leaves the position exactly as it found it: after a
// full search, and when the stop flag comes in the middle (set by the node
// limit after a given number of moves), when it must also answer 0.
#include <gtest/gtest.h>

#include <functional>

#include "search/search_nodes.h"
#include "search/search_test_helpers.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

struct Routine {
    const char* name;
    std::function<int(Position&)> run;
};

// The first legal move of the position, for the exclusion searches.
uint32_t firstLegalMove(Position& p) {
    uint32_t list[MAX_MOVES];
    legalMoves(p, list);
    return moveId(list[0]);
}

std::vector<Routine> routinesFor(Position& p) {
    const bool inCheck = sideToMoveInCheck(p);
    const uint32_t excluded = firstLegalMove(p);
    const int beta = p.current->staticValue;
    std::vector<Routine> routines;
    auto add = [&](const char* name, std::function<int(Position&)> run) { routines.push_back({name, std::move(run)}); };
    if (inCheck) {
        add("qsearchInCheck", [=](Position& q) { return forSide(q, [&]<Color Us>() { return qsearchInCheck<Us>(q, beta, 0); }); });
        add("qsearchPvInCheck", [=](Position& q) {
            return forSide(q, [&]<Color Us>() { return qsearchPvInCheck<Us>(q, beta - 60, beta + 60, 1); });
        });
        add("searchShallowInCheck",
            [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchShallowInCheck<Us>(q, beta, 7); }); });
        add("searchCutInCheck",
            [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchCutInCheck<Us>(q, beta, 18); }); });
        add("searchAllInCheck",
            [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchAllInCheck<Us>(q, beta, 14); }); });
        add("searchExcludeInCheck", [=](Position& q) {
            return forSide(q, [&]<Color Us>() { return searchExcludeInCheck<Us>(q, beta, 12, excluded); });
        });
    } else {
        add("qsearch", [=](Position& q) { return forSide(q, [&]<Color Us>() { return qsearch<Us>(q, beta, 0); }); });
        add("qsearchPv",
            [=](Position& q) { return forSide(q, [&]<Color Us>() { return qsearchPv<Us>(q, beta - 60, beta + 60, 1); }); });
        add("searchShallow", [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchShallow<Us>(q, beta, 7); }); });
        add("searchCut", [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchCut<Us>(q, beta, 18); }); });
        add("searchAll", [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchAll<Us>(q, beta, 14); }); });
        add("searchExclude",
            [=](Position& q) { return forSide(q, [&]<Color Us>() { return searchExclude<Us>(q, beta, 12, excluded); }); });
    }
    add("searchPv", [=](Position& q) {
        return forSide(q, [&]<Color Us>() { return searchPv<Us>(q, beta - 60, beta + 60, 16, inCheck); });
    });
    return routines;
}

}  // namespace

class SearchStopTest : public SearchTest {};

TEST_F(SearchStopTest, EveryRoutinePutsThePositionBackAlsoWhenStoppedInTheMiddle) {
    std::vector<std::string> fens = {
        START_POSITION_FEN,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "7k/4b3/8/8/8/8/3PP3/r3K3 w - - 0 1",
        "r1bqkbnr/pppp1Qpp/2n5/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 1",
        "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
        "k7/8/1K6/8/8/8/8/7R b - - 0 1",
    };
    const uint64_t limits[] = {0, 1, 2, 9, 64, 700, 6000};
    for (const std::string& fen : fens) {
        for (const uint64_t limit : limits) {
            Position& p = positionOf(fen.c_str());
            clearHash();
            freshOrderingTables();
            for (const Routine& routine : routinesFor(p)) {
                const PositionSnapshot before = searchSnapshot(p);
                p.stop = 0;
                nodeLimit.stopAtNodes = limit ? p.nodes + limit : UINT64_MAX;
                const int value = routine.run(p);
                nodeLimit.stopAtNodes = UINT64_MAX;
                EXPECT_TRUE(searchSnapshot(p) == before) << routine.name << " limit " << limit << " " << fen;
                if (p.stop) {
                    EXPECT_EQ(value, 0) << routine.name << " limit " << limit << " " << fen;
                }
            }
        }
    }
}

TEST_F(SearchStopTest, CeilingHeightReturnsTheStaticValue) {
    // At the highest height the searches allow, and with the key history
    // full, a node makes no move and answers with its static value.
    Position& p = positionOf("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const int value = p.current->staticValue;
    const std::vector<Routine> routines = routinesFor(p);
    for (const bool keysFull : {false, true}) {
        if (keysFull) {
            p.height = 0;
            p.keyHistoryCount = KEY_HISTORY_SIZE - 1;
            p.current->reversible = 0;
        } else {
            p.height = MAX_SEARCH_HEIGHT;
        }
        for (const Routine& routine : routines) {
            p.nodes = 0;
            EXPECT_EQ(routine.run(p), value) << routine.name << " keys full " << keysFull;
            EXPECT_EQ(p.nodes, 0u) << routine.name;
        }
    }
}
