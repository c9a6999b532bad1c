#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/search_state.h"
#include "search/settings.h"
#include "uci/flags.h"
#include "uci/loop.h"
#include "uci/options.h"
#include "uci/startup.h"

using namespace tarvesk;

namespace {

std::string dispatch(const char* line) {
    std::strcpy(lineBuffer.text, line);
    ::testing::internal::CaptureStdout();
    dispatchCommand(rootPosition);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

// While a search runs only the commands that stop, answer or end it act.
TEST(Dispatch, RunningSearchIgnoresCommandsThatWouldChangeIt) {
    searchFlags.searchIdle = false;
    EXPECT_EQ(dispatch("setoption name Hash value 64"), "");
    EXPECT_EQ(dispatch("uci"), "");
    EXPECT_EQ(dispatch("isready"), "readyok\n");
    searchFlags.searchIdle = true;
    EXPECT_EQ(searchSettings.hashMegabytes, 32);
    EXPECT_EQ(dispatch("setoption name Hash value 64"), "info string Optional Hash 64\n");
    setOptionDefaults();
}

TEST(Dispatch, CommandClearsInputBlockAndNewGameRequest) {
    searchFlags.inputBlocked = true;
    frontEnd.newGamePending = true;
    dispatch("no such command");
    EXPECT_FALSE(searchFlags.inputBlocked);
    EXPECT_FALSE(frontEnd.newGamePending);
}

// The arguments of "position" and "setoption name" begin one character after
// the command word, whatever that character is, so a tab serves as the
// separator as well as a blank.
TEST(Dispatch, ArgumentsBeginOneCharacterAfterTheCommandWord) {
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"setoption name MultiPV value 7", "info string Optional MultiPV 7\n"},
        {"setoption name\tMultiPV value 8", "info string Optional MultiPV 8\n"},
        {"setoption name", "info string Optional unknown: \n"},
        {"setoption name  MultiPV value 9", "info string Optional unknown:  MultiPV value 9\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dispatch(c.line), c.reply) << c.line;
    EXPECT_EQ(searchSettings.multiPv, 8);
    setOptionDefaults();
}
