// The position command's fatal errors, through the engine binary: each ends
// the process with its exact text on standard output and exit code 1, and
// nothing after it is read.
#include <gtest/gtest.h>

#include <string>

#include "e2e/engine_process.h"

namespace {

using tarvesk::e2e::ENGINE_BANNER;
using tarvesk::e2e::runEngine;

// Follows the command with isready and compares the whole output exactly. A readyok after the
// error text would break the match, so passing shows that the engine stopped at the position
// command.
void expectFatal(const std::string& command, const std::string& output) {
    SCOPED_TRACE(command);
    const auto result = runEngine("position " + command + "\nisready\n");
    EXPECT_EQ(result.output, ENGINE_BANNER + output);
    EXPECT_EQ(result.exitCode, 1);
}

// The output holds just the part that differs between cases; the tests put the common heading in
// front of it.
struct FatalCase {
    const char* command;
    const char* output;
};

const std::string FEN_ERR = "*** FEN ERR ***\n";
const std::string ERRORE = "*** ERRORE ***\n";

// Each message repeats the rejected field: side to move, castling, en passant or board. A missing
// side is reported as empty, and castling letters out of order are refused. In board messages col
// counts files from 0, tra counts ranks down from 7, and pez is the character code. In rnbqkbnrr
// the ninth piece meets col 8 on rank 7 with pez 114, the code of r; in rnbqkbn2 seven pieces plus
// 2 give col 9. The slash after the eighth rank takes tra to -1.
const FatalCase FEN_ERRORS[] = {
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "FEN wb x\n"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "FEN wb \n"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QK - 0 1", "FEN oo QK\n"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "FEN oo HAha\n"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", "FEN ep e9\n"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i3 0 1", "FEN ep i3\n"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e 0 1", "FEN ep e\n"},
    {"fen rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "FEN rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR col: 8 tra: 7 pez: 114\n"},
    {"fen rnbqkbn2/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "FEN rnbqkbn2/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR col: 9 tra: 7\n"},
    {"fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "FEN rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR col:0 tra:5 pez:57\n"},
    {"fen 4k3/8/8/8/8/8/8/4K2X w - - 0 1", "FEN 4k3/8/8/8/8/8/8/4K2X col:7 tra:0 pez:88\n"},
    {"fen 4k3/8/8/8/8/8/8/7/ w - - 0 1", "FEN 4k3/8/8/8/8/8/8/7/ col: 0 tra: -1\n"},
};

// These parse as FEN but fail the check of the finished board. Piece limits allow for eight
// promotions: nine queens, ten rooks or knights, and nine bishops on one square colour. Twelve
// light bishops are reported by colour, so that test comes before the total. The rows for more
// than 10 bishops use eleven, split six and five, so that neither colour exceeds nine. The
// castling rows lack the rook on its corner or have the king off the e-file. In the last two, the
// side to move could capture the king.
const FatalCase BOARD_ERRORS[] = {
    {"fen 8/8/8/8/8/8/8/4k3 w - - 0 1", "re bianco != 1"},
    {"fen 4k2k/8/8/8/8/8/8/4K3 w - - 0 1", "re nero != 1"},
    {"fen k7/8/8/8/8/8/QQK5/QQQQQQQQ w - - 0 1", "donna bianca > 9"},
    {"fen qqqqqqqq/qqk5/8/8/8/8/8/K7 w - - 0 1", "donna nera > 9"},
    {"fen k7/8/8/8/8/8/RRRK4/RRRRRRRR w - - 0 1", "torre bianco > 10"},
    {"fen rrrrrrrr/rrrk4/8/8/8/8/8/K7 w - - 0 1", "torre nero > 10"},
    {"fen k7/8/8/8/8/1B1B1B1B/B1B1B1B1/1B1B1BKB w - - 0 1", "chiaro bianco > 9"},
    {"fen b1b1b1bk/1b1b1b1b/b1b1b1b1/8/8/8/8/K7 w - - 0 1", "chiaro nero > 9"},
    {"fen k7/8/8/8/8/B1B1B1B1/1B1B1B1B/B1B1B1BK w - - 0 1", "scuro bianco > 9"},
    {"fen 1b1b1b1b/b1b1b1bk/1b1b1b1b/8/8/8/8/K7 w - - 0 1", "scuro nero > 9"},
    {"fen k7/8/8/8/8/BB1B4/B1B1B1B1/B1B1B1BK w - - 0 1", "alfiere bianco > 10"},
    {"fen b1b1b1bk/b1b1b1b1/bb1b4/8/8/8/8/K7 w - - 0 1", "alfiere nero > 10"},
    {"fen k7/8/8/8/8/8/NNNNNNNN/NNNK4 w - - 0 1", "cavallo bianco > 10"},
    {"fen nnnk4/nnnnnnnn/8/8/8/8/8/K7 w - - 0 1", "cavallo nero > 10"},
    {"fen k7/8/8/8/8/P7/PPPPPPPP/K7 w - - 0 1", "pedone bianco > 8"},
    {"fen k7/pppppppp/p7/8/8/8/8/K7 w - - 0 1", "pedone nero > 8"},
    {"fen k7/8/8/8/8/PPPPPPPP/NNNNNNNN/K7 w - - 0 1", "pezzo bianco > 16"},
    {"fen k7/nnnnnnnn/pppppppp/8/8/8/8/K7 w - - 0 1", "pezzo nero > 16"},
    {"fen P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pedone traversa prima o ottava"},
    {"fen 4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "pedone traversa prima o ottava"},
    {"fen 4k3/8/8/8/8/8/8/4K3 w K - 0 1", "arrocco illegale"},
    {"fen 4k3/8/8/8/8/8/8/R4K2 w Q - 0 1", "arrocco illegale"},
    {"fen 4k1r1/8/8/8/8/8/8/4K3 w k - 0 1", "arrocco illegale"},
    {"fen 3k3r/8/8/8/8/8/8/4K3 w k - 0 1", "arrocco illegale"},
    {"fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "bianco cattura re"},
    {"fen 4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", "nero catture re"},
};


// The message names the move that failed, not the whole list. In the second row the first e2e4 is
// played and the repeat is refused, as it is then Black's turn. A pawn reaching the last rank
// without a promotion letter is refused too. In the row ending in h4e1, the queen on h4 has
// already given mate, so reading stops at e1f1.
const FatalCase MOVE_ERRORS[] = {
    {"startpos moves e2e5", "moves? e2e5\n"},
    {"startpos moves e2e4 e2e4", "moves? e2e4\n"},
    {"startpos moves e7e5", "moves? e7e5\n"},
    {"startpos moves e2", "moves? e2\n"},
    {"startpos moves z9z9", "moves? z9z9\n"},
    {"fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8", "moves? a7a8\n"},
    {"startpos moves f2f3 e7e5 g2g4 d8h4 e1f1 h4e1", "moves? e1f1\n"},
    // An upper-case promotion letter names no promotion.
    {"fen 8/4P2k/8/8/8/8/8/4K3 w - - 0 1 moves e7e8Q", "moves? e7e8Q\n"},
    // Moves that would leave the mover's own king attacked are not moves.
    {"fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3", "moves? e2d3\n"},
    {"fen 4k3/8/8/8/8/8/3r4/4K3 w - - 0 1 moves e1d1", "moves? e1d1\n"},
    {"fen 4k3/8/8/8/8/8/8/4K2r w - - 0 1 moves e1f1", "moves? e1f1\n"},
};

}  // namespace

TEST(PositionErrors, FenErrorsPrintTheirMessageAndExit) {
    for (const FatalCase& c : FEN_ERRORS) expectFatal(c.command, FEN_ERR + c.output);
}

TEST(PositionErrors, BoardCheckErrorsPrintTheirMessageAndExit) {
    // Board check errors carry a different heading from FEN errors, plus a fixed phrase before the
    // text of the case.
    for (const FatalCase& c : BOARD_ERRORS) expectFatal(c.command, ERRORE + "errore posizionale: " + c.output + "\n");
}

TEST(PositionErrors, MovesThatAreNotLegalEndTheProcess) {
    for (const FatalCase& c : MOVE_ERRORS) expectFatal(c.command, ERRORE + c.output);
}

TEST(PositionCommand, FenWithoutCountersBeforeMovesIsNoticedAndPlayed) {
    // The second command names neither startpos nor a FEN and continues from the position the
    // first one left. Black's e7e5 is legal only if e2e4 was really played; from the start
    // position it would end the process with a moves? error. The readyok and exit code 0 therefore
    // cover both commands.
    const auto result = runEngine(
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4\n"
        "position moves e7e5\nisready\n");
    EXPECT_EQ(result.output, std::string(ENGINE_BANNER) +
                                 "info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n"
                                 "readyok\n");
    EXPECT_EQ(result.exitCode, 0);
}

TEST(PositionCommand, LongGameIsPlayedWithoutOverrunningTheStack) {
    std::string moves;
    // Both sides move a knight out and back, so each round of four moves restores the start
    // position. 750 rounds make 3000 moves, an even number, which leaves White to play the closing
    // e2e4.
    for (int i = 0; i < 750; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    const auto result = runEngine("position startpos moves" + moves + " e2e4\nisready\n");
    // An exact match also rules out a moves? error anywhere in the long list.
    EXPECT_EQ(result.output, std::string(ENGINE_BANNER) + "readyok\n");
    EXPECT_EQ(result.exitCode, 0);
}
