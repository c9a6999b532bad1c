// The go command's words: keywords and their numbers, searchmoves, unknown
// words, and the limits the command leaves for the search.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/fen.h"
#include "core/move.h"
#include "platform/clock.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/test_data.h"
#include "uci/go_command.h"

namespace tarvesk {
namespace {

constexpr int64_t MS = 1000;

Position& board(const char* fen = START_POSITION_FEN) {
    static Position& p = testing::newRecord(0, 3);
    testing::setUpFen(p, fen);
    return p;
}

struct Parsed {
    bool ok;
    GoRequest request;
    std::string unknown;
};

Parsed parse(const char* line, const Position& root = board()) {
    Parsed parsed;
    char unknown[WORD_BUFFER_SIZE] = "";
    parsed.ok = parseGoCommand(root, line, parsed.request, searchMoves, unknown);
    parsed.unknown = unknown;
    return parsed;
}

TEST(GoCommand, KeywordsAndNumbers) {
    const Parsed p = parse("go wtime 60000 btime 30000 winc 1000 binc 500 movestogo 40 depth 12 infinite ponder");
    ASSERT_TRUE(p.ok);
    const GoClocks& c = p.request.clocks;
    EXPECT_EQ(c.time[WHITE], 60000 * MS);
    EXPECT_EQ(c.time[BLACK], 30000 * MS);
    EXPECT_TRUE(c.timeGiven[WHITE] && c.timeGiven[BLACK]);
    EXPECT_EQ(c.increment[WHITE], 1000 * MS);
    EXPECT_EQ(c.increment[BLACK], 500 * MS);
    EXPECT_EQ(c.movesToGo, 40);
    EXPECT_EQ(p.request.depthLimit, 12);
    EXPECT_TRUE(p.request.infinite);
    EXPECT_TRUE(p.request.ponder);
    EXPECT_EQ(p.request.moveTime, 0);
    EXPECT_FALSE(searchMoves.given);
}

struct NumberCase {
    const char* line;
    int depth;
    int64_t moveTime, whiteTime;
    int movesToGo;
};

const NumberCase NUMBER_CASES[] = {
    {"go depth 0", 1, 0, 0, 0},  // a depth of 0 counts as 1
    {"go depth -3", 1, 0, 0, 0},
    {"go depth 999", DEPTH_LIMIT_MAX, 0, 0, 0},
    {"go movetime 0", DEPTH_LIMIT_MAX, 1 * MS, 0, 0},
    {"go movetime -20", DEPTH_LIMIT_MAX, 1 * MS, 0, 0},
    {"go movetime 1500", DEPTH_LIMIT_MAX, 1500 * MS, 0, 0},
    // Clocks beyond 32 bits of microseconds, and beyond 64 bits of text.
    {"go wtime 5400000", DEPTH_LIMIT_MAX, 0, 5400000 * MS, 0},
    {"go wtime 99999999999999999999999999", DEPTH_LIMIT_MAX, 0, INT64_MAX / 1000 * 1000, 0},
    {"go wtime -5000", DEPTH_LIMIT_MAX, 0, -5000 * MS, 0},
    {"go wtime", DEPTH_LIMIT_MAX, 0, 0, 0},  // the number is missing
    {"go movestogo 99999999999", DEPTH_LIMIT_MAX, 0, 0, MOVES_TO_GO_CEILING},
    {"go movestogo -4", DEPTH_LIMIT_MAX, 0, 0, 0},
    {"go\tdepth\t  5  ", 5, 0, 0, 0},
};

TEST(GoCommand, NumbersAreClampedAndSaturated) {
    for (const NumberCase& c : NUMBER_CASES) {
        SCOPED_TRACE(c.line);
        const Parsed p = parse(c.line);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.request.depthLimit, c.depth);
        EXPECT_EQ(p.request.moveTime, c.moveTime);
        EXPECT_EQ(p.request.clocks.time[WHITE], c.whiteTime);
        EXPECT_EQ(p.request.clocks.movesToGo, c.movesToGo);
    }
}

TEST(GoCommand, UnknownWordBeforeSearchmoves) {
    for (const char* line : {"go nodes 100", "go mate 3", "go wtime 100 bogus", "goats depth 3 x"}) {
        SCOPED_TRACE(line);
        const Parsed p = parse(line);
        EXPECT_FALSE(p.ok);
    }
    EXPECT_EQ(parse("go nodes 100").unknown, "nodes");
    EXPECT_EQ(parse("go mate 3").unknown, "mate");
    // Only the first word is skipped: "goats" is a go command without words.
    EXPECT_TRUE(parse("goats").ok);
}

TEST(GoCommand, SearchmovesBecomeMoveWords) {
    // White may castle short, take en passant on d6 and promote on b8.
    Position& root = board("r3k3/1P6/8/3pP3/8/8/8/4K2R w K d6 0 1");
    const Parsed p = parse("go searchmoves e1g1 e5d6 b7b8q depth 3 b7a8n zz e1e2 movetime 100", root);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(searchMoves.given);
    EXPECT_EQ(p.request.depthLimit, 3);  // keywords keep their meaning after searchmoves
    EXPECT_EQ(p.request.moveTime, 100 * MS);
    const uint32_t expected[] = {moveWord(E1, G1, KIND_CASTLING), moveWord(E5, D6, KIND_EN_PASSANT),
                                 moveWord(B7, B8, KIND_PROMOTE_QUEEN), moveWord(B7, A8, KIND_PROMOTE_KNIGHT),
                                 moveWord(E1, E2)};
    ASSERT_EQ(searchMoves.count, 5);  // "zz" names no move
    for (int i = 0; i < 5; ++i) EXPECT_EQ(searchMoves.moves[i], expected[i]) << i;
    EXPECT_EQ(searchMoves.moves[5], 0u);
    // The next command starts a fresh list.
    EXPECT_TRUE(parse("go depth 2").ok);
    EXPECT_FALSE(searchMoves.given);
    EXPECT_EQ(searchMoves.count, 0);
}

TEST(GoCommand, SearchmovesHoldsEveryWordOfTheLongestLine) {
    std::string line = "go searchmoves";
    while (line.size() + 5 < 65534) line += " e2e4";
    const Parsed p = parse(line.c_str());
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(searchMoves.count, int((line.size() - 14) / 5));
    EXPECT_EQ(searchMoves.moves[searchMoves.count], 0u);
}

// The limits the command leaves in the clock state, White to move with the
// default options.
TEST(GoCommand, LeavesTheLimitsForTheSearch) {
    Position& root = board();
    searchSettings = SEARCH_DEFAULTS;
    goCommand(root, "go wtime 10000 btime 10000");
    EXPECT_FALSE(timeControl.untimedSearch);
    EXPECT_EQ(timeControl.absoluteTime, 2490 * MS);
    EXPECT_EQ(timeControl.desiredTime, 400 * MS);
    EXPECT_EQ(timeControl.easyTime, 60 * MS);
    EXPECT_EQ(timeControl.battleTime, 400 * MS);
    EXPECT_EQ(timeControl.ordinaryTime, 300 * MS);

    goCommand(root, "go wtime 60000 movestogo 1");
    EXPECT_EQ(timeControl.absoluteTime, 58000 * MS);
    EXPECT_EQ(timeControl.desiredTime, 58000 * MS);

    // BufferTime does not touch a move time, which stays the only limit,
    // with or without clocks.
    searchSettings.bufferTime = 100;
    goCommand(root, "go movetime 1000");
    EXPECT_TRUE(timeControl.untimedSearch);
    EXPECT_EQ(timeControl.absoluteTime, 1000 * MS);
    EXPECT_EQ(timeControl.battleTime, NO_TIME_LIMIT);
    goCommand(root, "go movetime 1000 wtime 10000 btime 10000");
    EXPECT_EQ(timeControl.absoluteTime, 1000 * MS);
    EXPECT_EQ(timeControl.ordinaryTime, NO_TIME_LIMIT);

    // A clock for Black only leaves White's search untimed.
    goCommand(root, "go btime 10000 depth 7");
    EXPECT_TRUE(timeControl.untimedSearch);
    EXPECT_EQ(timeControl.depthLimit, 7);
    EXPECT_EQ(timeControl.absoluteTime, NO_TIME_LIMIT);

    goCommand(root, "go infinite");
    EXPECT_TRUE(searchFlags.infinite);
    goCommand(root, "go ponder wtime 1000 btime 1000");
    EXPECT_FALSE(searchFlags.infinite);
    EXPECT_TRUE(searchFlags.pondering);
    searchSettings = SEARCH_DEFAULTS;
    searchFlags.pondering = false;
}

// "ponderhit" moves the hard limit by the time pondered; the soft limits stay.
TEST(GoCommand, PonderhitShiftsTheHardLimit) {
    Position& root = board();
    searchSettings = SEARCH_DEFAULTS;
    goCommand(root, "go ponder wtime 10000 btime 10000");
    timeControl.searchStartTime = (wallClockMillis() - 5000) * 1000;  // pondering began 5 s ago
    ponderhit();
    EXPECT_FALSE(searchFlags.pondering);
    EXPECT_TRUE(searchFlags.ponderhitReceived);
    EXPECT_TRUE(timeControl.timeCheckRequest);
    EXPECT_GE(timeControl.absoluteTime, (2490 + 5000) * MS);
    EXPECT_LT(timeControl.absoluteTime, (2490 + 5000 + 60000) * MS);  // hang guard only, not a timing
    EXPECT_EQ(timeControl.battleTime, 400 * MS);
    // A second ponderhit, or one without pondering, changes nothing.
    const int64_t limit = timeControl.absoluteTime;
    ponderhit();
    EXPECT_EQ(timeControl.absoluteTime, limit);
    searchFlags.ponderhitReceived = false;
    timeControl.timeCheckRequest = false;
}

}  // namespace
}  // namespace tarvesk
