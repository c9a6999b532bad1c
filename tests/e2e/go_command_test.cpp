// The go command through the binary: an unknown word before "searchmoves"
// ends the process with its message and exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "e2e/engine_process.h"

using tarvesk::e2e::ENGINE_BANNER;
using tarvesk::e2e::runEngine;

namespace {

struct GoCase {
    const char* input;
    const char* afterBanner;
    int exitCode;
};

const GoCase GO_CASES[] = {
    {"go nodes 100 seldepth 3\nisready\n", "*** ERRORE ***\ngo string: seldepth", 1},
    {"go mate 3 perft 2\nisready\n", "*** ERRORE ***\ngo string: perft", 1},
    {"go wtime 1000 btime 1000 sideways\n", "*** ERRORE ***\ngo string: sideways", 1},
};

TEST(GoCommandBinary, UnknownWordsEndTheProcess) {
    for (const GoCase& c : GO_CASES) {
        SCOPED_TRACE(c.input);
        const auto result = runEngine(c.input);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.output, std::string(ENGINE_BANNER) + c.afterBanner);
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
}

}  // namespace
