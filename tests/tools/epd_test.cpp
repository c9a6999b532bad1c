// The one reader of the position files: what it accepts, what it refuses,
// and that a refused line is kept (marked) rather than dropped, so that a
// damaged file shows up as a failure instead of as fewer checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/epd.h"

using namespace tarvesk;

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST(EpdLine, SplitsTheFenFromItsCounts) {
    struct Case {
        std::string text;
        std::string fen;
        std::vector<PerftCount> counts;
    };
    const std::string start = START;
    const Case cases[] = {
        {start + " ;D1 20 ;D2 400 ;D3 8902", start, {{1, 20}, {2, 400}, {3, 8902}}},
        {start, start, {}},  // a FEN alone
        {"  " + start + "\t; D1 20 ;D5   4865609 \r", start, {{1, 20}, {5, 4865609}}},
        {start + " ;D6 8031647685 ;D1 20", start, {{6, 8031647685ULL}, {1, 20}}},
        {start + " ;D20 18446744073709551615", start, {{20, UINT64_MAX}}},
        {start + " ;D1 0", start, {{1, 0}}},  // checkmate or stalemate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EpdLine line;
        ASSERT_TRUE(parseEpdLine(c.text, line));
        EXPECT_TRUE(line.wellFormed);
        EXPECT_EQ(line.fen, c.fen);
        EXPECT_EQ(line.counts, c.counts);
    }
}

TEST(EpdLine, RefusesAnyFieldThatIsNotADepthAndACount) {
    const std::string start = START;
    const std::string refused[] = {
        "",
        "   ",
        ";D1 20",                                   // no FEN
        start + " ;",                               // empty field
        start + " ;D1 20 ;",                        // empty last field
        start + " ;d1 20",                          // lower-case tag
        start + " ;D1",                             // no count
        start + " ;D 20",                           // no depth
        start + " ;D120",                           // no blank between depth and count
        start + " ;D0 1",                           // depth below 1
        start + " ;D21 1",                          // deeper than anyone waits for
        start + " ;D99999999999999999999 1",        // depth that overflows
        start + " ;D1 -20",                         // negative count
        start + " ;D1 18446744073709551616",        // count one past 64 bits
        start + " ;D1 20x",                         // trailing text
        start + " ;D1 20 400",                      // two counts in one field
        start + " ;D1 20 ;acd 5",                   // some other operation
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EpdLine line;
        line.wellFormed = true;
        EXPECT_FALSE(parseEpdLine(text, line));
        EXPECT_FALSE(line.wellFormed);
    }
}

TEST(EpdLine, LeavesAtFindsTheListedDepthOnly) {
    EpdLine line;
    ASSERT_TRUE(parseEpdLine(std::string(START) + " ;D2 400 ;D1 20", line));
    EXPECT_EQ(line.leavesAt(1), 20u);
    EXPECT_EQ(line.leavesAt(2), 400u);
    EXPECT_FALSE(line.leavesAt(3).has_value());
}

TEST(EpdFile, KeepsFileLineNumbersAndMarksDamagedLines) {
    const std::string path = ::testing::TempDir() + "tarvesk_epd_test.epd";
    {
        std::ofstream out(path);
        out << START << " ;D1 20\n"
            << "\n"
            << "   \n"
            << START << " ;D1 twenty\n"
            << "8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 3";  // last line without a line feed
    }
    std::vector<EpdLine> lines;
    ASSERT_TRUE(readEpdFile(path, lines));
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].lineNumber, 1);
    EXPECT_TRUE(lines[0].wellFormed);
    EXPECT_EQ(lines[1].lineNumber, 4);
    EXPECT_FALSE(lines[1].wellFormed);
    EXPECT_EQ(lines[2].lineNumber, 5);
    EXPECT_TRUE(lines[2].wellFormed);
    EXPECT_EQ(lines[2].fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(lines[2].leavesAt(1), 3u);
}

TEST(EpdFile, MissingFileIsAnError) {
    std::vector<EpdLine> lines;
    EXPECT_FALSE(readEpdFile(::testing::TempDir() + "no_such_dir/no_such_file.epd", lines));
    EXPECT_TRUE(lines.empty());
}
