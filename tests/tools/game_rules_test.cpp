// The match driver's rules: moves by their text, the game record's
// notation, and the ends of a game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/game_rules.h"
#include "core/fen.h"

namespace tarvesk {
namespace {

// Plays the blank-separated moves; false at the first one that is not legal.
bool playAll(ChessGame& game, const std::string& moves) {
    std::istringstream words(moves);
    std::string word;
    while (words >> word) {
        const uint32_t move = legalMoveOf(game, word);
        if (!move) return false;
        playMove(game, move);
    }
    return true;
}

struct NotationCase {
    const char* fen;
    const char* moves;
    const char* movetext;
};

const NotationCase NOTATION_CASES[] = {
    {START_POSITION_FEN, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 e1g1", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O"},
    // Knights on b1 and f3 (the file tells them apart), rooks on a1 and a5
    // (the rank), then on a3 and a5.
    {"4k3/8/8/R7/8/5N2/8/RN2K3 w - - 0 1", "b1d2 e8e7 a1a3 e7e8 a5a4", "1. Nbd2 Ke7 2. R1a3 Ke8 3. R5a4"},
    // Three queens reaching one square, two on its rank and two on its
    // file: the whole square.
    {"7k/8/8/8/Q1Q5/8/2Q5/4K3 w - - 0 1", "c4b3", "1. Qc4b3"},
    // Black to move first, from move 30; promotion with capture and mate;
    // long castling.
    {"r3k3/8/8/8/8/8/1p6/R1N1K3 b q - 0 30", "e8c8 e1e2 b2a1q", "30... O-O-O 31. Ke2 bxa1=Q"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "1. exd6"},
    {START_POSITION_FEN, "e2e4 f7f6 d1h5", "1. e4 f6 2. Qh5+"},
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "1. Ra8#"},
};

TEST(GameRules, MovetextInStandardNotation) {
    for (const NotationCase& c : NOTATION_CASES) {
        SCOPED_TRACE(c.moves);
        ChessGame game;
        startGame(game, c.fen);
        ASSERT_TRUE(playAll(game, c.moves));
        EXPECT_EQ(movetext(game), c.movetext);
    }
}

TEST(GameRules, RefusesMovesThatAreNotLegal) {
    ChessGame game;
    startGame(game, "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1");
    // In check from e2: castling, a move that stays in check, and words
    // that are not moves at all.
    for (const char* text : {"e1g1", "e1c1", "a1a2", "e2e4", "", "e1", "e1e2x", "E1E2"})
        EXPECT_EQ(legalMoveOf(game, text), 0u) << text;
    EXPECT_NE(legalMoveOf(game, "e1e2"), 0u);
}

struct EndCase {
    const char* name;
    const char* fen;
    const char* moves;
    GameEnd end;
};

const EndCase END_CASES[] = {
    {"fool's mate", START_POSITION_FEN, "f2f3 e7e5 g2g4 d8h4", GameEnd::CHECKMATE},
    {"stalemate", "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "f1f7", GameEnd::STALEMATE},
    {"not yet threefold", START_POSITION_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", GameEnd::NONE},
    {"threefold", START_POSITION_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", GameEnd::REPETITION},
    // The same squares with a pawn move between are new positions.
    {"pawn move breaks the count", START_POSITION_FEN, "g1f3 g8f6 f3g1 f6g8 e2e3 g8f6 g1f3 f6g8 f3g1",
     GameEnd::NONE},
    {"fifty moves", "7k/8/8/8/8/8/8/KR6 w - - 98 60", "b1b2 h8h7", GameEnd::FIFTY_MOVES},
    {"capture restarts the fifty", "7k/8/8/8/8/8/1r6/KR6 w - - 98 60", "b1b2 h8h7", GameEnd::NONE},
    {"mate on the hundredth ply is mate", "7k/8/8/8/8/8/6R1/KR6 w - - 99 60", "b1h1", GameEnd::CHECKMATE},
    {"king against king", "7k/8/8/8/8/8/1r6/K7 w - - 0 1", "a1b2", GameEnd::INSUFFICIENT_MATERIAL},
    {"lone knight", "7k/8/8/8/8/8/8/KN6 w - - 0 1", "", GameEnd::INSUFFICIENT_MATERIAL},
    {"bishops on one colour", "6bk/8/8/8/8/8/8/KB6 w - - 0 1", "", GameEnd::INSUFFICIENT_MATERIAL},
    {"bishops on both colours", "5b1k/8/8/8/8/8/8/KB6 w - - 0 1", "", GameEnd::NONE},
    {"two knights", "7k/8/8/8/8/8/8/KNN5 w - - 0 1", "", GameEnd::NONE},
    {"a pawn", "7k/8/8/8/8/8/P7/K7 w - - 0 1", "", GameEnd::NONE},
};

TEST(GameRules, EndsOfAGame) {
    for (const EndCase& c : END_CASES) {
        SCOPED_TRACE(c.name);
        ChessGame game;
        startGame(game, c.fen);
        ASSERT_TRUE(playAll(game, c.moves));
        EXPECT_EQ(gameEnd(game), c.end);
    }
}

// A game far longer than the key history a search needs (and than the
// ply stack): the rules keep working.
TEST(GameRules, LongGames) {
    ChessGame game;
    startGame(game, START_POSITION_FEN);
    std::string shuffle;
    for (int i = 0; i < 600; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
    ASSERT_TRUE(playAll(game, shuffle));
    EXPECT_EQ(game.sanMoves.size(), 2400u);
    EXPECT_EQ(gameEnd(game), GameEnd::REPETITION);
    EXPECT_NE(legalMoveOf(game, "e2e4"), 0u);
    EXPECT_EQ(movetext(game).substr(0, 27), "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf");
}

TEST(GameRules, PositionLineForTheEngines) {
    ChessGame game;
    startGame(game, START_POSITION_FEN);
    EXPECT_EQ(positionLine(game), "position startpos");
    ASSERT_TRUE(playAll(game, "e2e4"));
    EXPECT_EQ(positionLine(game, "c7c5"), "position startpos moves e2e4 c7c5");
    startGame(game, "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    ASSERT_TRUE(playAll(game, "e1g1"));
    EXPECT_EQ(positionLine(game), "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1");
}

TEST(GameRules, PlayablePositions) {
    EXPECT_TRUE(isPlayablePosition(START_POSITION_FEN));
    EXPECT_TRUE(isPlayablePosition("7k/8/6K1/8/8/8/8/5Q2 w - - 0 1"));
    EXPECT_FALSE(isPlayablePosition("8/8/8/8/8/8/8/8 w - - 0 1"));        // no kings
    EXPECT_FALSE(isPlayablePosition("4k2R/8/8/8/8/8/8/4K3 w - - 0 1"));    // the side not to move is in check
    EXPECT_FALSE(isPlayablePosition("not a fen"));
}

}  // namespace
}  // namespace tarvesk
