#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    frontEnd.searchJumpArmed = true;
    EXPECT_EQ(dispatch("setoption name Hash value 64"), "");
    EXPECT_EQ(dispatch("uci"), "");
    EXPECT_EQ(dispatch("isready"), "readyok\n");
    frontEnd.searchJumpArmed = false;
    EXPECT_EQ(optionValues.hash, 32);
    EXPECT_EQ(dispatch("setoption name Hash value 64"), "info string Optional Hash 64\n");
    setOptionDefaults();
}

TEST(Dispatch, CommandClearsInputBlockAndNewGameRequest) {
    frontEnd.inputBlocked = true;
    frontEnd.newGamePending = true;
    dispatch("no such command");
    EXPECT_FALSE(frontEnd.inputBlocked);
    EXPECT_FALSE(frontEnd.newGamePending);
}
