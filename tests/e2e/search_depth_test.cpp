// Every depth from 1 to 16, from the start position and from every bench
// position, after a new game each: sound reports and the depth asked for.
// Slow (some minutes in all): run by "ctest -L slow", which sets
// TARVESK_SLOW_TESTS; skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/fen.h"
#include "e2e/engine_steps.h"
#include "e2e/search_output.h"

using namespace tarvesk;
using namespace tarvesk::e2e;

namespace {

constexpr int DEEPEST = 16;

std::vector<std::string> positions() {
    std::vector<std::string> fens{START_POSITION_FEN};
    for (const std::string& fen : benchFens()) fens.push_back(fen);
    return fens;
}

class SlowSearch : public ::testing::TestWithParam<std::string> {};

TEST_P(SlowSearch, EveryDepthReportsSoundly) {
    if (!std::getenv("TARVESK_SLOW_TESTS")) GTEST_SKIP() << "slow: run with ctest -L slow";
    const std::string& fen = GetParam();
    std::vector<std::string> steps;
    for (int depth = 1; depth <= DEEPEST; ++depth)
        steps.push_back("ucinewgame\nposition fen " + fen + "\ngo depth " + std::to_string(depth) + "\n");
    const ProcessResult result = runEngineSteps(steps, 3600);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.output.rfind(ENGINE_BANNER, 0), 0u);
    const auto searches = searchesOf(result.output.substr(std::string(ENGINE_BANNER).size()));
    ASSERT_EQ(searches.size(), size_t(DEEPEST));
    for (int depth = 1; depth <= DEEPEST; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        expectSoundSearch(searches[depth - 1], fen);
        PvReport pv;
        ASSERT_TRUE(finalPv(searches[depth - 1], pv));
        EXPECT_EQ(pv.depth, depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, SlowSearch, ::testing::ValuesIn(positions()));

}  // namespace
