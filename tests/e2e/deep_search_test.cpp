// A search that goes deep at once: in a small ending the iterations pass 20
// plies within milliseconds, where the deep zero-window nodes run with
// depths far above those their pruning margins serve. The sanitizer build
// ends the process on any undefined shift or overflow on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_process.h"
#include "e2e/search_output.h"

using namespace tarvesk::e2e;

namespace {

TEST(DeepSearch, ThirtyPliesOfASmallEndingEndWithTheBestMove) {
    // The king takes the queen; every other move loses.
    const std::string fen = "8/8/8/8/8/8/3K4/4q2k w - - 0 1";
    const ProcessResult result = runEngine("position fen " + fen + "\ngo depth 30\n");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.output.rfind(ENGINE_BANNER, 0), 0u);
    const std::vector<std::vector<std::string>> searches =
        searchesOf(result.output.substr(std::string(ENGINE_BANNER).size()));
    ASSERT_EQ(searches.size(), 1u) << result.output;
    expectSoundSearch(searches[0], fen);
    std::string best, ponder;
    ASSERT_TRUE(parseBestMove(searches[0], best, ponder));
    EXPECT_EQ(best, "d2e1");
}

}  // namespace
