// Searches of the engine binary with generated TripleBases loaded: the root
// filter keeps it on the moves that hold a won or drawn root's result (every
// root move it reports and the move it plays, checked against the TotalBases
// in this process), and a root the TripleBases do not resolve is searched
// with their values, which the score and the tbhits show.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/make.h"
#include "core/perft.h"
#include "e2e/engine_steps.h"
#include "e2e/search_output.h"
#include "tablebase/generated_endings.h"
#include "tablebase/totalbase.h"

using namespace tarvesk;
using namespace tarvesk::e2e;
using namespace tarvesk::testing;

namespace {

std::string fenOf(const Position& p) {
    char text[FEN_TEXT_SIZE];
    return writeFen(p, text);
}

// The TotalBase byte after each legal move of a position, by the move's text.
std::vector<std::pair<std::string, int>> childBytes(const std::string& fen) {
    Position& p = testPosition(fen);
    uint32_t moves[MAX_MOVES];
    legalMoves(p, moves);
    std::vector<std::pair<std::string, int>> bytes;
    for (const uint32_t* m = moves; *m; ++m) {
        makeMove(p, *m);
        const int byte = popCount(p.occupied) == 2 ? 2 : probeTotalBase(p);
        unmakeMove(p, *m);
        char text[MOVE_TEXT_SIZE];
        bytes.emplace_back(moveToText(*m, text), byte);
    }
    return bytes;
}

// The first position of the table with the root byte whose moves include
// some that keep the result and some that do not.
std::string mixedRoot(const tbgen::Table& table, int rootByte, const std::function<bool(int)>& keeps) {
    for (uint64_t n = 0; n < table.bytes.size(); n += 3) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b) || table.bytes[n] != rootByte) continue;
        const std::string fen = fenOf(positionOf(b, WHITE));
        int kept = 0, dropped = 0;
        for (const auto& [move, byte] : childBytes(fen)) (keeps(byte) ? kept : dropped)++;
        if (kept && dropped) return fen;
    }
    ADD_FAILURE() << "no mixed root in " << table.name;
    return "";
}

std::string loadSteps(const GeneratedEndings& endings) {
    return "setoption name VantelTripleBaseDirectory value " + endings.absolutePath() +
           "\nsetoption name LoadVantelTripleBases\nsetoption name SendCurrmove value true\n";
}

// The moves a search names as root moves: currmove lines, the first move of
// each PV line, and the best move.
std::vector<std::string> rootMovesNamed(const std::vector<std::string>& search) {
    std::vector<std::string> moves;
    for (const std::string& line : search) {
        if (line.rfind("info currmove ", 0) == 0) {
            std::istringstream words(line.substr(14));
            std::string move;
            words >> move;
            moves.push_back(move);
        }
        PvReport pv;
        if (parsePvLine(line, pv) && !pv.moves.empty()) moves.push_back(pv.moves[0]);
    }
    std::string best, ponder;
    if (parseBestMove(search, best, ponder)) moves.push_back(best);
    return moves;
}

bool reportsTbHits(const std::vector<std::string>& search) {
    for (const std::string& line : search)
        if (line.find(" tbhits ") != std::string::npos) return true;
    return false;
}

// A timed search (the normal driver, which filters) of each root: every
// root move it names keeps the root's result.
void expectFilteredSearch(GeneratedEndings& endings, const std::vector<std::string>& fens,
                          const std::function<bool(int)>& keeps) {
    registerOnly(endings.directory.path());
    std::vector<std::string> steps;
    for (const std::string& fen : fens)
        steps.push_back((steps.empty() ? loadSteps(endings) : "") + "position fen " + fen +
                        "\ngo wtime 2000 btime 2000\n");
    const ProcessResult result = runEngineSteps(steps);
    ASSERT_EQ(result.exitCode, 0);
    const auto searches = searchesOf(result.output);
    ASSERT_EQ(searches.size(), fens.size());
    for (size_t i = 0; i < fens.size(); ++i) {
        SCOPED_TRACE(fens[i]);
        std::map<std::string, int> bytes;
        for (const auto& [move, byte] : childBytes(fens[i])) bytes[move] = byte;
        const std::vector<std::string> named = rootMovesNamed(searches[i]);
        EXPECT_GT(named.size(), 1u);
        for (const std::string& move : named) {
            ASSERT_TRUE(bytes.count(move)) << move;
            EXPECT_TRUE(keeps(bytes[move])) << move << " leaves the byte " << bytes[move];
        }
        EXPECT_TRUE(reportsTbHits(searches[i]));
    }
}

bool wins(int childByte) { return childByte >= 3; }
bool holdsDraw(int childByte) { return childByte == 2; }

TEST(TripleBaseSearch, WonRootPlaysOnlyWinningMoves) {
    GeneratedEndings& endings = quickEndings();
    registerOnly(endings.directory.path());
    // The queen's side to move, with moves that leave the queen to the king.
    expectFilteredSearch(endings, {mixedRoot(endings.table("KQK"), 1, wins), mixedRoot(endings.table("KPK"), 1, wins)},
                         wins);
}

TEST(TripleBaseSearch, DrawnRootPlaysOnlyMovesThatHoldTheDraw) {
    GeneratedEndings& endings = quickEndings();
    registerOnly(endings.directory.path());
    // The bare king to move: taking the queen, or the king moves that stop the pawn.
    expectFilteredSearch(endings,
                         {mixedRoot(endings.table("KKQ"), 2, holdsDraw), mixedRoot(endings.table("KKP"), 2, holdsDraw)},
                         holdsDraw);
}

// A root with castling rights has no TripleBase answer, so the evaluation
// keeps its TripleBase values, and every move of the root leads to one.
struct ScoredRoot {
    std::string fen;
    bool won;  // else drawn
};

void expectTripleBaseScores(GeneratedEndings& endings, const std::vector<ScoredRoot>& roots) {
    std::vector<std::string> steps;
    for (const ScoredRoot& root : roots)
        steps.push_back((steps.empty() ? loadSteps(endings) : "") + "position fen " + root.fen + "\ngo depth 6\n");
    const ProcessResult result = runEngineSteps(steps);
    ASSERT_EQ(result.exitCode, 0);
    const auto searches = searchesOf(result.output);
    ASSERT_EQ(searches.size(), roots.size());
    for (size_t i = 0; i < roots.size(); ++i) {
        SCOPED_TRACE(roots[i].fen);
        PvReport pv;
        ASSERT_TRUE(finalPv(searches[i], pv));
        EXPECT_FALSE(pv.mate);
        if (roots[i].won) {
            EXPECT_GT(pv.score, 15000);
        } else {
            EXPECT_EQ(pv.score, 0);
        }
        EXPECT_TRUE(reportsTbHits(searches[i]));
    }
}

TEST(TripleBaseSearch, RootWithCastlingRightsSeesTripleBaseValues) {
    // King and rook against the king: won however White plays, castling included.
    expectTripleBaseScores(quickEndings(), {{"4k3/8/8/8/8/8/8/4K2R w K - 0 1", true},
                                            {"8/8/8/8/8/8/1k6/4K2R w K - 0 1", true}});
}

// ---- slow: the four-man endings ----

TEST(TripleBaseSearchSlow, FourManRootsKeepTheirResults) {
    if (!slowTestsRun()) GTEST_SKIP() << "slow: run with ctest -L slow";
    GeneratedEndings& endings = slowEndings();
    registerOnly(endings.directory.path());
    outputOf([] { resizeBlockCache(256); });
    expectFilteredSearch(endings, {mixedRoot(endings.table("KQKR"), 1, wins), mixedRoot(endings.table("KRKP"), 1, wins)},
                         wins);
    expectFilteredSearch(endings,
                         {mixedRoot(endings.table("KRKQ"), 2, holdsDraw), mixedRoot(endings.table("KPKR"), 2, holdsDraw)},
                         holdsDraw);
}

// A rook up and still a draw: a KRKP position the TotalBase calls drawn,
// with the White king on e1 and the rook on h1 so that the root can carry
// the right to castle (which the Black king's guard on f1 or g1 keeps from
// being used).
TEST(TripleBaseSearchSlow, DrawnRookEndingSeenThroughTheSearch) {
    if (!slowTestsRun()) GTEST_SKIP() << "slow: run with ctest -L slow";
    GeneratedEndings& endings = slowEndings();
    std::vector<ScoredRoot> roots;
    const tbgen::Table& krkp = endings.table("KRKP");
    for (uint64_t n = 0; n < krkp.bytes.size() && roots.size() < 3; ++n) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(krkp, n, b) || krkp.bytes[n] != 2) continue;
        // The table's frame has the Black king on files a..d: turned left to right.
        b.king[WHITE] ^= 7;
        b.king[BLACK] ^= 7;
        for (int u = 0; u < b.unitCount; ++u) b.unit[u].square ^= 7;
        Position& p = positionOf(b, WHITE);
        if (p.board[E1] != WHITE_KING || p.board[H1] != WHITE_ROOK) continue;
        const Square blackKing = p.blackKingSquare;
        if (squareDistance(blackKing, F1) > 1 && squareDistance(blackKing, G1) > 1) continue;
        std::string fen = fenOf(p);
        fen.replace(fen.find(" - "), 3, " K - ");
        roots.push_back({fen, false});
    }
    ASSERT_FALSE(roots.empty());
    expectTripleBaseScores(endings, roots);
}

}  // namespace
