#include "e2e/search_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

const std::string MOVE = "[a-h][1-8][a-h][1-8][nbrq]?";
const std::regex PV_LINE("info multipv ([0-9]+) time [0-9]+ nodes [0-9]+ nps [0-9]+( tbhits [0-9]+)? score "
                         "(cp|mate) (-?[0-9]+)( upperbound| lowerbound)? depth ([0-9]+) pv (" + MOVE + "( " +
                         MOVE + ")*)");
const std::regex REPORT_LINES[] = {
    PV_LINE,
    std::regex("info depth [0-9]+"),
    std::regex("info currmove " + MOVE + " currmovenumber [0-9]+"),
    std::regex("info time [0-9]+ nodes [0-9]+ nps [0-9]+( hashfull [0-9]+)?( tbhits [0-9]+)? cpuload [0-9]+"),
    std::regex("hash -?[0-9]+"),
    std::regex("bestmove " + MOVE + " ponder (" + MOVE + "|NULL)"),
    std::regex("bestmove NULL"),
};

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

bool inCheck(const Position& p) {
    const PlyState& st = *p.current;
    return (p.sideToMove == WHITE ? st.checkersOfWhiteKing : st.checkersOfBlackKing) != 0;
}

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
    std::smatch match;
    if (!std::regex_match(line, match, PV_LINE)) return false;
    report.multipv = std::stoi(match[1]);
    report.mate = match[3] == "mate";
    report.score = std::stoi(match[4]);
    report.bound = match[5].length() ? std::string(match[5]).substr(1) : "";
    report.depth = std::stoi(match[6]);
    report.moves = wordsOf(match[7]);
    return true;
}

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
        ponder = words.size() > 3 ? words[3] : "NULL";
        return true;
    }
    return false;
}

std::vector<std::string> malformedLines(const std::vector<std::string>& search) {
    std::vector<std::string> bad;
    for (const std::string& line : search) {
        bool known = false;
        for (const std::regex& form : REPORT_LINES) known = known || std::regex_match(line, form);
        if (!known) bad.push_back(line);
    }
    return bad;
}

std::vector<std::string> benchFens() {
    const std::string here = __FILE__;
    const std::string path = here.substr(0, here.rfind('/')) + "/../data/bench.epd";
    std::vector<std::string> fens;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

Position& testPosition(const std::string& fen) {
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

int64_t keyAfter(const std::string& fen, const std::vector<std::string>& moves) {
    Position& p = testPosition(fen);
    std::string explanation;
    playLegalMoves(p, moves, explanation);
    return int64_t(p.current->key);
}

bool forcesMateWithin(Position& p, int moves) {
    if (moves <= 0) return false;
    uint32_t list[MAX_MOVES];
    legalMoves(p, list);
    for (const uint32_t* m = list; *m; ++m) {
        makeMove(p, *m);
        const bool mates = isMatedWithin(p, moves - 1);
        unmakeMove(p, *m);
        if (mates) return true;
    }
    return false;
}

bool isMatedWithin(Position& p, int moves) {
    uint32_t list[MAX_MOVES];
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
        EXPECT_TRUE(playLegalMoves(testPosition(fen), pv.moves, explanation)) << line << ": " << explanation;
    }
    std::string best, ponder, explanation;
    ASSERT_TRUE(parseBestMove(search, best, ponder));
    std::vector<std::string> played{best};
    if (ponder != "NULL") played.push_back(ponder);
    EXPECT_TRUE(playLegalMoves(testPosition(fen), played, explanation)) << explanation;
    ASSERT_GE(search.size(), 2u);
    EXPECT_EQ(search[search.size() - 2], "hash " + std::to_string(keyAfter(fen, {best})));
}

}  // namespace tarvesk::e2e
