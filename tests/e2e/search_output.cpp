/*
 * Turns the engine's printed output into data the tests can check. Text is cut into lines, grouped
 * into one block per search, and each line is matched word by word against the accepted report
 * forms before any value is read from it. Moves are checked separately, by playing their texts on
 * a single shared position record that is set up again from a FEN for every use. Two mutually
 * recursive functions prove forced mates by exhaustive play, and one function combines these parts
 * into GoogleTest checks of a whole search.
 */
#include "e2e/search_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/attack_info.h"
#include "core/make.h"
#include "core/move.h"
#include "core/perft.h"
#include "support/test_data.h"

namespace tarvesk::e2e {

std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<std::vector<std::string>> searchesOf(const std::string& output) {
    std::vector<std::vector<std::string>> searches;
    std::vector<std::string> current;
    for (const std::string& line : linesOf(output)) {
        current.push_back(line);
        // rfind with start 0 can match only at the first character, so this is a prefix test that
        // does not scan the line.
        if (line.rfind("bestmove", 0) == 0) {
            searches.push_back(current);
            current.clear();
        }
    }
    return searches;
}

int countLinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0;
    return count;
}

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

bool isNumber(const std::string& word, bool negativeAllowed) {
    // The sign is skipped only if something follows it: "-12" is read from index 1, while a lone
    // "-" starts at 0 and fails the digit test.
    size_t start = negativeAllowed && word.size() > 1 && word[0] == '-' ? 1 : 0;
    if (start >= word.size()) return false;
    for (size_t i = start; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

bool isMoveText(const std::string& word) {
    const auto square = [&](size_t i) {
        return word[i] >= 'a' && word[i] <= 'h' && word[i + 1] >= '1' && word[i + 1] <= '8';
    };
    // The length test has to come first, because square(2) reads up to word[3] and the promotion
    // test reads word[4].
    if (word.size() != 4 && word.size() != 5) return false;
    return square(0) && square(2) && (word.size() == 4 || std::string("nbrq").find(word[4]) != std::string::npos);
}

// Reads the words of one line in order; every test consumes what it accepts.
class LineReader {
public:
    explicit LineReader(const std::string& line) : words_(wordsOf(line)) {}
    // The increment sits last in the && chain, so a failed test leaves at_ in place and another
    // alternative can be tried on the same word. Its value is at least 1, hence true.
    bool word(const char* expected) { return at_ < words_.size() && words_[at_] == expected && ++at_; }
    bool number(bool negativeAllowed = false) {
        return at_ < words_.size() && isNumber(words_[at_], negativeAllowed) && ++at_;
    }
    bool named(const char* name, bool negativeAllowed = false) { return word(name) && number(negativeAllowed); }
    // Absence passes, but once the name is there a number must follow, so "tbhits" without a count
    // rejects the line.
    bool optionalNamed(const char* name) { return at_ >= words_.size() || words_[at_] != name || named(name); }
    bool move() { return at_ < words_.size() && isMoveText(words_[at_]) && ++at_; }
    // Returns true either way, so it can stand in an && chain without deciding it.
    bool optionalWord(const char* a, const char* b) {
        if (at_ < words_.size() && (words_[at_] == a || words_[at_] == b)) ++at_;
        return true;
    }
    bool moves() {
        if (!move()) return false;
        while (at_ < words_.size())
            if (!move()) return false;
        return true;
    }
    bool end() const { return at_ == words_.size(); }

private:
    std::vector<std::string> words_;
    // Index of the next unread word; it advances only while below words_.size(), so it can reach
    // the end but not pass it.
    size_t at_ = 0;
};

// Needs no end() test, since moves() succeeds only after reading every remaining word as a move,
// and at least one.
bool isPvLine(const std::string& line) {
    LineReader r(line);
    return r.word("info") && r.named("multipv") && r.named("time") && r.named("nodes") && r.named("nps") &&
           r.optionalNamed("tbhits") && r.word("score") && (r.word("cp") || r.word("mate")) && r.number(true) &&
           r.optionalWord("upperbound", "lowerbound") && r.named("depth") && r.word("pv") && r.moves();
}

bool isReportLine(const std::string& line) {
    if (isPvLine(line)) return true;
    // Each form gets a fresh reader, because a form that fails halfway has already consumed words.
    // The end() test rejects trailing words.
    const auto is = [&](auto&& form) {
        LineReader r(line);
        return form(r) && r.end();
    };
    return is([](LineReader& r) { return r.word("info") && r.named("depth"); }) ||
           is([](LineReader& r) {
               return r.word("info") && r.word("currmove") && r.move() && r.named("currmovenumber");
           }) ||
           is([](LineReader& r) {
               return r.word("info") && r.named("time") && r.named("nodes") && r.named("nps") &&
                      r.optionalNamed("hashfull") && r.optionalNamed("tbhits") && r.named("cpuload");
           }) ||
           is([](LineReader& r) { return r.word("hash") && r.number(true); }) ||
           is([](LineReader& r) {
               // A real best move must come with a ponder part, if only "ponder NULL"; the form
               // below accepts "bestmove NULL" alone.
               return r.word("bestmove") && r.move() && r.word("ponder") && (r.move() || r.word("NULL"));
           }) ||
           is([](LineReader& r) { return r.word("bestmove") && r.word("NULL"); });
}

bool inCheck(const Position& p) {
    const PlyState& st = *p.current;
    return (p.sideToMove == WHITE ? st.checkersOfWhiteKing : st.checkersOfBlackKing) != 0;
}

// The move list ends with a zero entry, which is why 0 can also mean that no legal move has this
// text.
uint32_t legalMoveNamed(Position& p, const std::string& text) {
    uint32_t list[MAX_MOVES];
    legalMoves(p, list);
    char name[MOVE_TEXT_SIZE];
    for (const uint32_t* m = list; *m; ++m)
        if (text == moveToText(*m, name)) return *m;
    return 0;
}

}  // namespace

bool parsePvLine(const std::string& line, PvReport& report) {
    if (!isPvLine(line)) return false;
    const std::vector<std::string> words = wordsOf(line);
    // Clears values left from an earlier line, such as a bound this line lacks. A line of another
    // form returns before this and leaves the report untouched.
    report = PvReport{};
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "multipv") report.multipv = std::stoi(words[i + 1]);
        if (w == "depth") report.depth = std::stoi(words[i + 1]);
        if (w == "cp" || w == "mate") {
            report.mate = w == "mate";
            report.score = std::stoi(words[i + 1]);
        }
        if (w == "upperbound" || w == "lowerbound") report.bound = w;
        if (w == "pv") {
            report.moves.assign(words.begin() + long(i) + 1, words.end());
            break;
        }
    }
    return true;
}

// Scans backwards, so the first hit is the latest line. The report is meaningful only on true: a
// line with another multipv also overwrites it.
bool finalPv(const std::vector<std::string>& search, PvReport& report) {
    for (auto line = search.rbegin(); line != search.rend(); ++line)
        if (parsePvLine(*line, report) && report.multipv == 1) return true;
    return false;
}

bool parseBestMove(const std::vector<std::string>& search, std::string& best, std::string& ponder) {
    for (const std::string& line : search) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.empty() || words[0] != "bestmove") continue;
        best = words.size() > 1 ? words[1] : "";
        // In "bestmove e2e4 ponder e7e5" the reply is word 3; "bestmove NULL" has two words and
        // yields "NULL".
        ponder = words.size() > 3 ? words[3] : "NULL";
        return true;
    }
    return false;
}

std::vector<std::string> malformedLines(const std::vector<std::string>& search) {
    std::vector<std::string> bad;
    for (const std::string& line : search)
        if (!isReportLine(line)) bad.push_back(line);
    return bad;
}

std::vector<std::string> benchFens() {
    const std::string here = __FILE__;
    // The data file is located relative to this source file's path as compiled. If it can't be
    // opened, the result is an empty list.
    const std::string path = here.substr(0, here.rfind('/')) + "/../data/bench.epd";
    std::vector<std::string> fens;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

Position& testPosition(const std::string& fen) {
    // One record serves all callers, so each call replaces the position seen through references
    // returned earlier.
    static Position& p = testing::newRecord(0, SLOTS_PER_THREAD - 1);
    testing::setUpFen(p, fen.c_str());
    return p;
}

bool playLegalMoves(Position& p, const std::vector<std::string>& moves, std::string& explanation) {
    for (size_t i = 0; i < moves.size(); ++i) {
        const uint32_t move = legalMoveNamed(p, moves[i]);
        if (!move) {
            explanation = "move " + std::to_string(i + 1) + " (" + moves[i] + ") is not legal";
            return false;
        }
        makeMove(p, move);
    }
    return true;
}

// Returned signed to match the "hash" line, which may be negative. An illegal move ends play,
// leaving the key of the position reached so far.
int64_t keyAfter(const std::string& fen, const std::vector<std::string>& moves) {
    Position& p = testPosition(fen);
    std::string explanation;
    playLegalMoves(p, moves, explanation);
    return int64_t(p.current->key);
}

// Only the mating side's moves use up the budget. For 2: a move here, isMatedWithin(1) tries every
// reply, forcesMateWithin(1) moves again, and isMatedWithin(0) must find mate on the board.
bool forcesMateWithin(Position& p, int moves) {
    if (moves <= 0) return false;
    uint32_t list[MAX_MOVES];
    legalMoves(p, list);
    for (const uint32_t* m = list; *m; ++m) {
        makeMove(p, *m);
        const bool mates = isMatedWithin(p, moves - 1);
        // Undone before the result is tested, so the early return also leaves the position as it
        // was given.
        unmakeMove(p, *m);
        if (mates) return true;
    }
    return false;
}

bool isMatedWithin(Position& p, int moves) {
    uint32_t list[MAX_MOVES];
    // legalMoves returns the end of the list, which equals its start when there are no moves. This
    // is tested before the budget so that a mate already on the board counts at 0; stalemate gives
    // false.
    const bool none = legalMoves(p, list) == list;
    if (none) return inCheck(p);
    if (moves <= 0) return false;
    for (const uint32_t* m = list; *m; ++m) {
        makeMove(p, *m);
        const bool mates = forcesMateWithin(p, moves);
        unmakeMove(p, *m);
        if (!mates) return false;
    }
    return true;
}

void expectSoundSearch(const std::vector<std::string>& search, const std::string& fen) {
    EXPECT_EQ(malformedLines(search), std::vector<std::string>{});
    EXPECT_EQ(countLinesStartingWith(search, "bestmove"), 1);
    for (const std::string& line : search) {
        PvReport pv;
        if (!parsePvLine(line, pv)) continue;
        std::string explanation;
        // Each line is replayed from the root, as the previous one left the shared position at its
        // end.
        EXPECT_TRUE(playLegalMoves(testPosition(fen), pv.moves, explanation)) << line << ": " << explanation;
    }
    std::string best, ponder, explanation;
    ASSERT_TRUE(parseBestMove(search, best, ponder));
    std::vector<std::string> played{best};
    // Played after the best move, so it is checked as a reply to it.
    if (ponder != "NULL") played.push_back(ponder);
    EXPECT_TRUE(playLegalMoves(testPosition(fen), played, explanation)) << explanation;
    ASSERT_GE(search.size(), 2u);
    // The "hash" line is expected directly before the closing "bestmove"; the size check above
    // keeps this index valid.
    EXPECT_EQ(search[search.size() - 2], "hash " + std::to_string(keyAfter(fen, {best})));
}

}  // namespace tarvesk::e2e
