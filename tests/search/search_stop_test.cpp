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

// A routine called on the twin of the side to move: call is a lambda
// template on the side, [=]<Color Us>(Position& q) { ... }.
template <typename Call>
Routine routine(const char* name, Call call) {
    return {name, [call](Position& q) {
                return forSide(q, [&]<Color Us>() { return call.template operator()<Us>(q); });
            }};
}

std::vector<Routine> routinesFor(Position& p) {
    const bool inCheck = sideToMoveInCheck(p);
    const uint32_t excluded = firstLegalMove(p);
    const int beta = p.current->staticValue, alpha = beta - 120;
    std::vector<Routine> routines;
    if (inCheck) {
        routines = {
            routine("qsearchInCheck", [=]<Color Us>(Position& q) { return qsearchInCheck<Us>(q, beta, 0); }),
            routine("qsearchPvInCheck", [=]<Color Us>(Position& q) { return qsearchPvInCheck<Us>(q, alpha, beta, 1); }),
            routine("searchShallowInCheck",
                    [=]<Color Us>(Position& q) { return searchShallowInCheck<Us>(q, beta, 7); }),
            routine("searchCutInCheck", [=]<Color Us>(Position& q) { return searchCutInCheck<Us>(q, beta, 18); }),
            routine("searchAllInCheck", [=]<Color Us>(Position& q) { return searchAllInCheck<Us>(q, beta, 14); }),
            routine("searchExcludeInCheck",
                    [=]<Color Us>(Position& q) { return searchExcludeInCheck<Us>(q, beta, 12, excluded); }),
        };
    } else {
        routines = {
            routine("qsearch", [=]<Color Us>(Position& q) { return qsearch<Us>(q, beta, 0); }),
            routine("qsearchPv", [=]<Color Us>(Position& q) { return qsearchPv<Us>(q, alpha, beta, 1); }),
            routine("searchShallow", [=]<Color Us>(Position& q) { return searchShallow<Us>(q, beta, 7); }),
            routine("searchCut", [=]<Color Us>(Position& q) { return searchCut<Us>(q, beta, 18); }),
            routine("searchAll", [=]<Color Us>(Position& q) { return searchAll<Us>(q, beta, 14); }),
            routine("searchExclude", [=]<Color Us>(Position& q) { return searchExclude<Us>(q, beta, 12, excluded); }),
        };
    }
    routines.push_back(
        routine("searchPv", [=]<Color Us>(Position& q) { return searchPv<Us>(q, alpha, beta, 16, inCheck); }));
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
