// TotalBases at the root through the engine binary, with files the
// generator made (KQK, KRK and KPK): a decided root answers at once with its
// "info depth 0" line and, in an infinite or ponder search, holds its best
// move until "stop" or "ponderhit"; and perfect play, two engine processes
// playing each other from random positions, one "go" per move. The test
// process registers the same files and judges every move with the engine's
// own probe:
// - the "info depth 0" score is 28000 - 1000 x men - h for a win (the
//   opposite for a loss, 0 for a draw), and the move is the one the
//   TotalBases choose;
// - KQK and KRK wins end in mate in exactly the number of moves the start
//   position's byte promises; KPK wins end in mate after a promotion, through
//   the KQK and KRK files;
// - drawn positions stay drawn (stalemate, insufficient material,
//   repetition, the fifty-move rule, or the move cap).
// The quick match plays a handful of the positions; the slow one all 200.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/fen.h"
#include "core/make.h"
#include "core/move.h"
#include "core/perft.h"
#include "common/child_process.h"
#include "common/game_rules.h"
#include "e2e/engine_process.h"
#include "e2e/search_output.h"
#include "support/test_data.h"
#include "tablebase/totalbase.h"
#include "tablebase/totalbase_root.h"
#include "tablebase/totalbase_support.h"

using namespace tarvesk;
using namespace tarvesk::e2e;
namespace support = tarvesk::testing;
using support::ScratchDirectory;

namespace {

constexpr uint32_t START_SEED = 20240611;
constexpr int FULL_GAME_COUNT = 200;
constexpr int QUICK_GAME_COUNT = 24;
// Far above the longest of these wins (mate in 28 in KPK, 55 plies); a
// drawn game that neither repeats nor reaches the fifty-move rule ends here.
constexpr int MAX_GAME_PLIES = 200;
constexpr int MEN = 3;
const char* const MATERIALS[] = {"KQK", "KRK", "KPK"};

// KQK, KRK and KPK (with the KNK and KBK its promotions reach) written by
// tarvesk-tbgen into a scratch directory of the build tree, once per run.
const std::string& totalBaseDirectory() {
    static ScratchDirectory directory;
    static const bool generated = [] {
        const std::string log = directory.file("generator.log");
        const std::string command = "'" + std::string(TARVESK_TBGEN_BINARY) + "' --threads 2 '" +
                                    directory.path() + "' KQK KRK KPK > '" + log + "' 2>&1";
        const bool done = std::system(command.c_str()) == 0;
        std::ifstream text(log);
        EXPECT_TRUE(done) << std::string(std::istreambuf_iterator<char>(text), {});
        return done;
    }();
    EXPECT_TRUE(generated);
    return directory.path();
}

// The test process's own registry of the same files (its lines are dropped).
void registerInProcess() {
    const std::string& directory = totalBaseDirectory();
    support::outputOf([&] {
        initTotalBases();
        registerTotalBases(directory.c_str());
    });
    ASSERT_EQ(totalBaseRegistry.count, 10);
}

Position& boardRecord() {
    static Position& p = support::newRecord(1, 0);
    return p;
}

bool opponentInCheck(const Position& p) {
    return (p.sideToMove == WHITE ? p.current->checkersOfBlackKing : p.current->checkersOfWhiteKing) != 0;
}

// Places the three men without the position checks (which end the process
// on an impossible position); false when the position is not a legal one
// with at least one legal move.
bool placeMen(Position& p, Square strongKing, Square weakKing, Square pieceSquare, uint8_t piece, Color strong,
              Color toMove) {
    if (strongKing == weakKing || pieceSquare == strongKing || pieceSquare == weakKing) return false;
    if (pieceKind(piece) == WHITE_PAWN && (rankOf(pieceSquare) == 0 || rankOf(pieceSquare) == 7)) return false;
    std::fill(std::begin(p.board), std::end(p.board), uint8_t(EMPTY));
    clearPlyStack(p);
    const uint8_t colourBits = strong == WHITE ? 0 : 8;
    p.board[strongKing] = uint8_t(WHITE_KING + colourBits);
    p.board[weakKing] = uint8_t(BLACK_KING - colourBits);
    p.board[pieceSquare] = uint8_t(piece + colourBits);
    p.sideToMove = toMove;
    rebuildFromBoard(p);
    computeAttacks(p);
    if (opponentInCheck(p)) return false;  // includes kings side by side
    uint32_t moves[MAX_MOVES];
    return legalMoves(p, moves) != moves;
}

struct StartPosition {
    std::string fen;
    std::string material;
};

// Random legal positions, the three endings in turn, either side strong and
// either side to move, from a fixed seed.
std::vector<StartPosition> randomStarts(int count) {
    static const uint8_t PIECES[] = {WHITE_QUEEN, WHITE_ROOK, WHITE_PAWN};
    std::mt19937 random(START_SEED);
    Position& p = boardRecord();
    std::vector<StartPosition> starts;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 3;
        for (;;) {
            const Square strongKing = Square(random() % 64), weakKing = Square(random() % 64);
            const Square pieceSquare = Square(random() % 64);
            const Color strong = Color(random() & 1), toMove = Color(random() & 1);
            if (!placeMen(p, strongKing, weakKing, pieceSquare, PIECES[kind], strong, toMove)) continue;
            char fen[FEN_TEXT_SIZE];
            starts.push_back({writeFen(p, fen), MATERIALS[kind]});
            break;
        }
    }
    return starts;
}

std::string textOf(uint32_t move) {
    char text[MOVE_TEXT_SIZE];
    return moveToText(move, text);
}

// The smallest lost byte among the children (255 when none is lost).
uint8_t smallestLostChild(Position& p) {
    uint32_t moves[MAX_MOVES];
    legalMoves(p, moves);
    uint8_t smallest = 255;
    for (const uint32_t* m = moves; *m; ++m) {
        makeMove(p, *m);
        uint8_t c = 0;
        if (probeTotalBaseEp(p, c) && c >= 3) smallest = std::min(smallest, c);
        unmakeMove(p, *m);
    }
    return smallest;
}

// The plies to mate the byte promises when both sides play best: a lost side
// to move with byte 3 + n makes n more moves and is mated by the winner's
// n-th; a winner moves into the smallest lost byte c and mates c - 3 moves
// later.
int promisedPlies(Position& p, uint8_t byte) {
    if (byte >= 3) return 2 * (byte - 3);
    return 2 * (smallestLostChild(p) - 3) + 1;
}

// What the TotalBases say about a position: its byte, and when they decide
// the root, the move and h of totalBaseBestMove.
struct Verdict {
    uint8_t byte = 0;
    bool decided = false;
    uint32_t move = 0;
    int h = 0;
};

Verdict verdictOf(Position& p) {
    Verdict v;
    if (!probeTotalBaseEp(p, v.byte)) return v;
    v.decided = totalBaseBestMove(p, v.move, v.h);
    return v;
}

// The "info depth 0" line a decided root sends. Without pawns h is known
// from the bytes alone: a winner's fastest move leaves the smallest lost
// byte; a loser's longest defence meets a reply that leaves it one move less.
std::string expectedRootLine(Position& p, const Verdict& v) {
    int score = 0;
    if (v.byte == 1) score = 28000 - 1000 * MEN - v.h;
    if (v.byte >= 3) score = 1000 * MEN + v.h - 28000;
    if (!p.pieceBB[WHITE_PAWN] && !p.pieceBB[BLACK_PAWN]) {
        if (v.byte == 1) {
            EXPECT_EQ(v.h, smallestLostChild(p));
        } else if (v.byte >= 3) {
            EXPECT_EQ(v.h, v.byte - 1);
        }
    }
    return "info depth 0 score cp " + std::to_string(score) + " pv " + textOf(v.move);
}

// How a game ended: by the rules, by the move cap, or by a fault of an engine.
struct GameResult {
    GameEnd end = GameEnd::NONE;
    bool moveCap = false;
    int plies = 0;
    Color mated = WHITE;
    bool promoted = false;
    int searchedMoves = 0;  // moves the TotalBases did not decide
    std::string fault;
};

// An engine process, talked to a line at a time.
struct Engine {
    ChildProcess process;

    Engine() { process.start("'" + std::string(TARVESK_BINARY) + "'"); }
    ~Engine() {
        process.writeLine("quit");
        process.finish(2000);
    }
    // The lines up to and including the first that starts with the prefix;
    // false when the engine closed its output or a minute passed first.
    bool readUntil(const std::string& prefix, std::vector<std::string>& lines) {
        const int64_t deadline = monotonicMicros() + 60 * 1000000LL;
        for (std::string line; process.readLine(line, deadline) == ReadStatus::LINE;) {
            lines.push_back(line);
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
};

// One move of the engine on move: the lines of its search checked against
// the referee's probe, its best move played. False with a fault.
bool playOneMove(Engine& engine, ChessGame& game, const std::string& goCommand, GameResult& result) {
    Position& p = game.position;
    const Verdict verdict = verdictOf(p);
    const std::string expectedLine = verdict.decided ? expectedRootLine(p, verdict) : "";
    std::vector<std::string> lines;
    const std::string position = positionLine(game);
    if (!engine.process.writeLine(position) || !engine.process.writeLine(goCommand) ||
        !engine.readUntil("bestmove", lines)) {
        result.fault = "no bestmove after " + position;
        return false;
    }
    std::istringstream words(lines.back());
    std::string word, best;
    words >> word >> best;
    const uint32_t move = legalMoveOf(game, best);
    if (!move) {
        result.fault = "illegal bestmove " + best + " after " + position;
        return false;
    }
    if (verdict.decided) {
        // Answered without a search: the root line, the hash line, bestmove.
        const bool answeredAtOnce = lines.size() == 3 && lines[0] == expectedLine &&
                                    lines[1].rfind("hash ", 0) == 0 && best == textOf(verdict.move);
        if (!answeredAtOnce) {
            result.fault = "decided root " + position + " expected '" + expectedLine + "' and bestmove " +
                           textOf(verdict.move) + ", got '" + lines[0] + "' ... '" + lines.back() + "'";
            return false;
        }
    } else {
        ++result.searchedMoves;
        if (lines[0].rfind("info depth 0", 0) == 0) {
            result.fault = "undecided root answered from the TotalBases: " + position;
            return false;
        }
    }
    result.promoted = result.promoted || isPromotion(move);
    result.mated = opposite(sideToMove(game));
    playMove(game, move);
    result.end = gameEnd(game);
    result.moveCap = result.end == GameEnd::NONE && int(game.moves.size()) >= MAX_GAME_PLIES;
    return true;
}

// Plays the game, White's moves by the first engine and Black's by the second.
GameResult playGame(Engine (&engines)[2], ChessGame& game, const std::string& goCommand) {
    GameResult result;
    for (Engine& engine : engines) engine.process.writeLine("ucinewgame");
    while (result.end == GameEnd::NONE && !result.moveCap && result.fault.empty())
        playOneMove(engines[sideToMove(game) == WHITE ? 0 : 1], game, goCommand, result);
    result.plies = int(game.moves.size());
    return result;
}

std::string registrationScript() {
    return "setoption name VantelTotalBaseDirectory value " + totalBaseDirectory() +
           "\nsetoption name RegisterVantelTotalBases\n";
}

const char* const REGISTERED = "info string Button RegisterVantelTotalBases pushed, action worked true";

// The lines after the registration.
std::vector<std::string> linesAfterRegistration(const ProcessResult& result) {
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> lines = linesOf(result.output);
    const auto registered = std::find(lines.begin(), lines.end(), REGISTERED);
    EXPECT_NE(registered, lines.end()) << result.output;
    return registered == lines.end() ? lines : std::vector<std::string>(registered + 1, lines.end());
}

// The decided root line comes before any input is read; "isready" is
// answered while the best move is held, which only "stop" (infinite) or
// "ponderhit" (ponder) lets out, once per search.
TEST(TotalBaseRootEngine, InfiniteAndPonderSearchesHoldTheDecidedMove) {
    registerInProcess();
    const std::string fen = "8/8/8/4k3/8/8/Q7/1K6 w - - 0 1";
    ChessGame game;
    startGame(game, fen);
    const Verdict verdict = verdictOf(game.position);
    ASSERT_TRUE(verdict.decided);
    ASSERT_EQ(verdict.byte, 1);
    const std::string rootLine = expectedRootLine(game.position, verdict);
    playMove(game, verdict.move);
    const std::string hashLine = "hash " + std::to_string(int64_t(game.position.current->key));
    const std::string best = "bestmove " + textOf(verdict.move) + " ponder ";
    const std::string position = "position fen " + fen + "\n";
    const ProcessResult result = runEngine(registrationScript() + position + "go infinite\nisready\nstop\n" +
                                           position + "go ponder wtime 1000 btime 1000\nisready\nponderhit\n" +
                                           "isready\n");
    const std::vector<std::string> lines = linesAfterRegistration(result);
    ASSERT_EQ(lines.size(), 9u) << result.output;
    for (int search = 0; search < 2; ++search) {
        EXPECT_EQ(lines[4 * search], rootLine);
        EXPECT_EQ(lines[4 * search + 1], "readyok");
        EXPECT_EQ(lines[4 * search + 2], hashLine);
        EXPECT_EQ(lines[4 * search + 3].rfind(best, 0), 0u) << lines[4 * search + 3];
    }
    EXPECT_EQ(lines[8], "readyok");
}

// A root where the king can take the last piece: the bare kings are a
// draw, so the TotalBases decide it like any other (the first move that
// keeps the draw, here the capture), without a search.
TEST(TotalBaseRootEngine, ACaptureThatLeavesBareKingsIsADraw) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"8/8/8/8/8/8/1r6/K5k1 w - - 0 1", "a1b2"},  // the capture is the only move
        {"8/8/8/8/8/k7/1Q6/4K3 b - - 0 1", "a3b2"},  // in check: the capture, or Ka4 and lose
    };
    for (const auto& c : cases) {
        const ProcessResult result = runEngine(registrationScript() + "position fen " + c.fen + "\ngo depth 9\n");
        const std::vector<std::string> lines = linesAfterRegistration(result);
        ASSERT_EQ(lines.size(), 3u) << result.output;
        EXPECT_EQ(lines[0], std::string("info depth 0 score cp 0 pv ") + c.move);
        EXPECT_EQ(lines[2].rfind(std::string("bestmove ") + c.move, 0), 0u) << lines[2];
    }
}

// Every game judged against the byte of its start position, with a summary.
void playMatch(int gameCount, const std::string& goCommand) {
    registerInProcess();
    const std::string& directory = totalBaseDirectory();
    Engine engines[2];
    for (Engine& engine : engines) {
        ASSERT_TRUE(engine.process.running());
        std::vector<std::string> lines;
        engine.process.writeLine("setoption name VantelTotalBaseDirectory value " + directory);
        engine.process.writeLine("setoption name RegisterVantelTotalBases");
        engine.process.writeLine("isready");
        ASSERT_TRUE(engine.readUntil("readyok", lines));
        EXPECT_NE(std::find(lines.begin(), lines.end(), REGISTERED), lines.end());
    }
    int exactWins = 0, pawnWins = 0, pawnWinsExact = 0, draws = 0, searched = 0, capped = 0;
    int drawEnds[int(GameEnd::INSUFFICIENT_MATERIAL) + 1] = {};
    for (const StartPosition& start : randomStarts(gameCount)) {
        ChessGame game;
        startGame(game, start.fen);
        const uint8_t byte = verdictOf(game.position).byte;
        ASSERT_NE(byte, 0) << start.fen;
        const Color loser = byte == 1 ? opposite(sideToMove(game)) : sideToMove(game);
        const int promise = byte == 2 ? 0 : promisedPlies(game.position, byte);
        const GameResult result = playGame(engines, game, goCommand);
        ASSERT_EQ(result.fault, "");
        searched += result.searchedMoves;
        if (byte == 2) {
            EXPECT_NE(result.end, GameEnd::CHECKMATE) << "drawn " << start.fen << " lost after " << result.plies;
            ++draws;
            ++drawEnds[int(result.end)];
            capped += result.moveCap;
            continue;
        }
        ASSERT_EQ(result.end, GameEnd::CHECKMATE) << start.material << " " << start.fen << " byte " << int(byte);
        EXPECT_EQ(result.mated, loser) << start.fen;
        if (start.material == "KPK") {
            EXPECT_TRUE(result.promoted) << start.fen;
            ++pawnWins;
            pawnWinsExact += result.plies == promise;
            continue;
        }
        EXPECT_EQ(result.plies, promise) << start.material << " " << start.fen << " byte " << int(byte);
        exactWins += result.plies == promise;
    }
    std::printf("%d games: %d KQK/KRK wins mated in exactly the promised moves, %d KPK wins mated after a promotion "
                "(%d in exactly the promised moves), %d draws kept (stalemate %d, insufficient material %d, "
                "repetition %d, fifty moves %d, move cap %d); %d moves searched, the others answered from the "
                "TotalBases\n",
                gameCount, exactWins, pawnWins, pawnWinsExact, draws, drawEnds[int(GameEnd::STALEMATE)],
                drawEnds[int(GameEnd::INSUFFICIENT_MATERIAL)], drawEnds[int(GameEnd::REPETITION)],
                drawEnds[int(GameEnd::FIFTY_MOVES)], capped, searched);
}

// The sampler gives starts of every ending with both sides strong and both
// sides to move, each of which the TotalBases know.
TEST(TotalBasePerfectPlay, StartsCoverEveryEndingAndBothSides) {
    registerInProcess();
    int seen[3][2][2] = {};
    const std::vector<StartPosition> starts = randomStarts(FULL_GAME_COUNT);
    for (size_t i = 0; i < starts.size(); ++i) {
        ChessGame game;
        startGame(game, starts[i].fen);
        const bool whiteStrong = popCount(game.position.pieceBB[WHITE_PIECES]) == 2;
        ++seen[i % 3][whiteStrong][sideToMove(game) == WHITE];
        const Verdict verdict = verdictOf(game.position);
        EXPECT_NE(verdict.byte, 0) << starts[i].fen;
        // Also where the king can take the last piece: bare kings are drawn.
        EXPECT_TRUE(verdict.decided) << starts[i].fen;
    }
    for (auto& ending : seen)
        for (auto& strong : ending)
            for (int count : strong) EXPECT_GT(count, 0);
}

TEST(TotalBasePerfectPlay, QuickMatchFromAHandfulOfPositions) { playMatch(QUICK_GAME_COUNT, "go depth 1"); }

TEST(TotalBasePerfectPlay, SlowMatchFromTwoHundredPositions) {
    if (!std::getenv("TARVESK_SLOW_TESTS")) GTEST_SKIP() << "slow: run with ctest -L slow";
    playMatch(FULL_GAME_COUNT, "go movetime 100");
}

}  // namespace
