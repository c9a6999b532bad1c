#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "uci/position_command.h"

using namespace tarvesk;

namespace {

Position& record() {
    static Position* p = [] {
        auto* q = new Position;
        createPositionRecord(*q, 0, 3);
        return q;
    }();
    return *p;
}

std::string escapeRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Runs the position command in a child process and expects exit code 1 with
// exactly this text on standard output.
void expectFatal(const std::string& command, const std::string& output) {
    SCOPED_TRACE(command);
    std::string pattern = escapeRegex(output);
    pattern.insert(pattern.begin(), '^');
    pattern.push_back('$');
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            positionCommand(record(), command.c_str());
        },
        ::testing::ExitedWithCode(1), pattern);
}

struct FatalCase {
    const char* command;
    const char* output;
};

const std::string FEN_ERR = "*** FEN ERR ***\n";
const std::string ERRORE = "*** ERRORE ***\n";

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
};

}  // namespace

TEST(PositionCommandDeathTest, FenErrorsPrintTheirMessageAndExit) {
    for (const FatalCase& c : FEN_ERRORS) expectFatal(c.command, FEN_ERR + c.output);
}

TEST(PositionCommandDeathTest, BoardCheckErrorsPrintTheirMessageAndExit) {
    for (const FatalCase& c : BOARD_ERRORS)
        expectFatal(c.command, ERRORE + "errore posizionale: " + c.output + "\n");
}

TEST(LoadFen, ReadsEveryField) {
    Position& p = record();
    const char* rest = loadFen(p, "r3k2r/8/8/3pP3/8/8/8/R3K2b w Qq d6 42 17   moves e5d6");
    const PlyState& st = *p.current;
    EXPECT_STREQ(rest, "moves e5d6");
    EXPECT_EQ(p.current, p.plyStates);
    EXPECT_EQ(p.sideToMove, WHITE);
    EXPECT_EQ(st.castling, CASTLE_WHITE_LONG | CASTLE_BLACK_LONG);
    EXPECT_EQ(st.epSquare, D6);
    EXPECT_EQ(st.reversible, 42);
    EXPECT_EQ(p.board[H1], BLACK_LIGHT_BISHOP);
    EXPECT_EQ(p.board[A8], BLACK_ROOK);
    EXPECT_EQ(p.whiteKingSquare, E1);
    EXPECT_EQ(p.blackKingSquare, E8);
}

struct OddFen {
    const char* fen;
    uint8_t epSquare;
    uint8_t reversible;
    Square square;
    uint8_t codeThere;
};

// Unusual texts that are still legal positions, and what they load as.
const OddFen ODD_FENS[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, E1, WHITE_KING},                          // no counters
    {"4k3/8/8/8/8/8/8/4K3 b - - 12", 0, 12, E8, BLACK_KING},                      // no fullmove number
    {"4k3/8/8/8/8/8/4K3 w - - 0 1", 0, 0, E2, WHITE_KING},                        // seven ranks
    {"4k3/8/8/8/8/8/8/4K3/whatever w - - 0 1", 0, 0, E1, WHITE_KING},            // text after rank 1
    {"4k3/8/8/8/8/8/8/4K3 w - - abc 1", 0, 0, E1, WHITE_KING},                    // clock not a number
    {"4k3/8/8/8/8/8/8/4K3 w - - 300 1", 0, 255, E1, WHITE_KING},                  // clock beyond a byte
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6, 0, D5, BLACK_PAWN},                  // usable en passant
    {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", 0, 0, D5, BLACK_PAWN},                    // nobody can take
    {"4k3/8/8/8/4pP2/8/8/4K3 b - f3 0 1", F3, 0, F4, WHITE_PAWN},                 // Black takes
    {"4k3/8/8/8/3P4/8/8/4K3 b - d3 0 1", 0, 0, D4, WHITE_PAWN},                    // no Black pawn beside
    {"4k3/8/3P4/4P3/8/8/8/4K3 w - d6 0 1", 0, 0, D6, WHITE_PAWN},                  // square not empty
    {"4k3/8/8/8/8/8/8/4K3 w - e3 0 1", 0, 0, E1, WHITE_KING},                      // wrong rank
    {"QQQQQQQQ/Q7/8/8/8/8/8/k1K5 w - - 0 1", 0, 0, A7, WHITE_QUEEN},              // nine queens
    {"4k3/8/8/8/8/8/8/2b1K2B b - - 0 1", 0, 0, C1, BLACK_DARK_BISHOP},           // bishop codes by square
    {"4k3/8/8/8/8/8/8/1b2K2B\tb\t-\t-\t0\t1", 0, 0, H1, WHITE_LIGHT_BISHOP},       // tabs between fields
};

TEST(LoadFen, OddButValidTextsLoad) {
    for (const OddFen& c : ODD_FENS) {
        SCOPED_TRACE(c.fen);
        Position& p = record();
        loadFen(p, c.fen);
        EXPECT_EQ(p.current->epSquare, c.epSquare);
        EXPECT_EQ(p.current->reversible, c.reversible);
        EXPECT_EQ(p.board[c.square], c.codeThere);
    }
}

TEST(LoadFen, EnPassantSquareEntersTheKeyOnlyWhenUsable) {
    Position& p = record();
    loadFen(p, "4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    const uint64_t plain = p.current->key;
    loadFen(p, "4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(p.current->key, plain);
    loadFen(p, "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    const uint64_t withPawn = p.current->key;
    loadFen(p, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(p.current->key, withPawn ^ hashKeys.epKey[3]);
}

TEST(Rebuild, MaterialOutsideTheTableIsFlagged) {
    struct Case {
        const char* fen;
        bool outside;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false}, {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/Q2QK3 w - - 0 1", true},   {"4k3/8/8/8/8/8/8/1B1BK3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/BB2K3 w - - 0 1", false},  {"rrr1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {START_POSITION_FEN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& p = record();
        loadFen(p, c.fen);
        EXPECT_EQ((p.current->material & 0x80000000u) != 0, c.outside);
    }
}

TEST(Rebuild, StartPositionSumsToZeroAndIndexesTheLastTableEntry) {
    Position& p = record();
    loadFen(p, START_POSITION_FEN);
    EXPECT_EQ(p.current->psqScore, 0);
    EXPECT_EQ(p.current->material >> 8, 419903u);
    EXPECT_EQ(p.current->material & 0xFF, 32u);
}
