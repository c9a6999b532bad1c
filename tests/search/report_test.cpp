#include <gtest/gtest.h>

#include "search/report.h"

using namespace tarvesk;

namespace {

TEST(ScoreText, MateDistancesAndCentipawns) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {29999, "mate 1"},   // mate found at ply 1
        {29997, "mate 2"},   {29998, "mate 1"},  {27953, "mate 1024"}, {27952, "cp 27952"},
        {-29998, "mate -1"},  // mated at ply 2
        {-29996, "mate -2"}, {-27953, "mate -1023"}, {-27952, "cp -27952"}, {0, "cp 0"}, {-35, "cp -35"},
    };
    for (const Case& c : cases) {
        char buffer[SCORE_TEXT_SIZE];
        EXPECT_STREQ(scoreText(c.value, buffer), c.text) << c.value;
    }
}

TEST(BoundText, ValueAgainstItsWindow) {
    char buffer[16];
    EXPECT_STREQ(boundText(-10, -10, 20, buffer), " upperbound");
    EXPECT_STREQ(boundText(-10, -11, 20, buffer), " upperbound");
    EXPECT_STREQ(boundText(-10, 20, 20, buffer), " lowerbound");
    EXPECT_STREQ(boundText(-10, 19, 20, buffer), "");
    // A window of width 0 (an exact value searched around itself) is an upper bound first.
    EXPECT_STREQ(boundText(5, 5, 5, buffer), " upperbound");
}

}  // namespace
