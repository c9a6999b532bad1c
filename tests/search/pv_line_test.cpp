// Where a reported principal variation ends: the PV hash is filled with a
// chosen line, and the report must stop it where the game would end,
// counting the game played before the root: at a third occurrence of a
// position and at the fifty-move rule (which castling does not reset), as
// well as at the first repetition within the line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/make.h"
#include "eval/evaluate.h"
#include "search/pv_hash.h"
#include "search/report.h"
#include "search/root.h"
#include "search/settings.h"
#include "search/tt.h"
#include "search/values.h"
#include "support/test_data.h"
#include "uci/position_command.h"

using namespace tarvesk;

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// Stores the line move by move in the PV hash, from the position as it is,
// and takes the moves back.
void storeLine(Position& p, const std::vector<std::string>& moves) {
    std::vector<uint32_t> made;
    for (const std::string& text : moves) {
        const uint32_t move = moveWordOf(p, text.c_str());
        storePvHash(p.current->key, move, 10, 0);
        makeMove(p, move);
        evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, move);
        made.push_back(move);
    }
    while (!made.empty()) {
        unmakeMove(p, made.back());
        made.pop_back();
    }
}

// The moves of the PV line the report sends for the root's best move.
std::vector<std::string> reportedLine(Position& p, const std::string& first) {
    rootSearch.rootBestMove = moveWordOf(p, first.c_str());
    rootSearch.rootDepth = 10;
    ::testing::internal::CaptureStdout();
    sendPv(p, 0, -VALUE_INFINITE, 0, VALUE_INFINITE);
    const std::string line = ::testing::internal::GetCapturedStdout();
    const size_t pv = line.find(" pv ");
    return pv == std::string::npos ? std::vector<std::string>{} : wordsOf(line.substr(pv + 4));
}

struct LineCase {
    const char* name;
    const char* position;  // the text of a position command
    const char* line;      // what the tables hold from the root
    const char* reported;  // what the report must send
};

const LineCase LINE_CASES[] = {
    // The line comes back to the root: the first repetition ends it.
    {"RepetitionInTheLine", "startpos", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6", "g1f3 g8f6 f3g1 f6g8"},
    // The start position was there twice before the root: its third
    // occurrence ends the game two plies into the line.
    {"ThirdOccurrenceWithTheGame", "startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6",
     "f3g1 f6g8 g1f3 g8f6 f3g1", "f3g1 f6g8"},
    // Once before the root and once in the line is only the second time.
    {"SecondOccurrenceGoesOn", "startpos moves g1f3", "g8f6 f3g1 f6g8 b1c3 b8c6", "g8f6 f3g1 f6g8 b1c3 b8c6"},
    // 97 plies: the third move of the line reaches 100, the draw.
    {"FiftyMoveRule", "fen 8/8/4k3/8/8/4K3/8/R7 w - - 97 80", "a1a2 e6e5 a2a3 e5e6 a3a1", "a1a2 e6e5 a2a3"},
    // Castling counts on, although the search's own count starts again.
    {"CastlingCountsOn", "fen 4k3/8/8/8/8/8/8/4K2R w K - 98 80", "e1g1 e8e7 g1h1 e7e6", "e1g1 e8e7"},
    {"CastlingInTheGameCountsOn", "fen r3k3/8/8/8/8/8/8/4K2R w Kq - 94 80 moves e1g1 e8c8",
     "g1h1 c8b8 h1h2 b8c8 h2h1", "g1h1 c8b8 h1h2 b8c8"},
    // A capture starts the count again.
    {"CaptureResets", "fen 4k3/8/8/8/8/8/r7/R3K3 w - - 98 80", "a1a2 e8e7 e1e2 e7e6 e2e3", "a1a2 e8e7 e1e2 e7e6 e2e3"},
};

class PvLineEnd : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override {
        searchSettings.outputDelay = 0;
        searchSettings.multiPv = 1;
        clearPvHash();
        clearHash();
    }
    void TearDown() override {
        searchSettings.outputDelay = SEARCH_DEFAULTS.outputDelay;
        searchReport.game = GameHistory{};
        clearPvHash();
    }
};

TEST_P(PvLineEnd, WhereTheGameWouldEnd) {
    const LineCase& c = GetParam();
    static Position& p = tarvesk::testing::newRecord(2, 3);
    positionCommand(p, c.position);
    recordGameHistory(p);
    const std::vector<std::string> line = wordsOf(c.line);
    storeLine(p, line);
    EXPECT_EQ(reportedLine(p, line[0]), wordsOf(c.reported));
}

INSTANTIATE_TEST_SUITE_P(Lines, PvLineEnd, ::testing::ValuesIn(LINE_CASES),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

}  // namespace
