// Generated TripleBases against the TotalBases of the same solve, through the
// engine's own probes; the totals line of loading them; their values in the
// evaluation; the captures and evasions of searchTripleBase on hand-made
// files; and the bound on its depth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "eval/evaluate.h"
#include "support/board_setup.h"
#include "tablebase/generated_endings.h"
#include "tablebase/settings.h"
#include "tablebase/triple_search.h"
#include "tablebase/totalbase.h"
#include "tablebase/triplebase.h"
#include "tablebase/triplebase_support.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

void registerAndLoad(const GeneratedEndings& endings) {
    registerOnly(endings.directory.path());
    loadOnly(endings.directory.path());
}

// Whether the engine plays out a move before it reads the stored value
// (a capture or a queen promotion), so that the stored value may be lower.
bool hasPlayedOutMove(const tbgen::Board& b) {
    tbgen::GenMove moves[tbgen::GEN_MOVES_MAX];
    const int count = tbgen::legalMoves(b, WHITE, moves);
    for (int i = 0; i < count; ++i)
        if (moves[i].captured >= 0 || moves[i].promotion == TB_QUEEN) return true;
    return false;
}

// Every `stride`-th legal number of the table, seen from White and from
// Black: searchTripleBase gives the sign of the TotalBase byte, and the
// stored value alone is never better than the truth, and equal to it where
// nothing is played out before it is read.
void checkTable(const tbgen::Table& table, uint64_t stride) {
    uint64_t checked = 0, exact = 0;
    for (uint64_t n = 0; n < table.bytes.size(); n += stride) {
        tbgen::Board b;
        if (!tbgen::decodeBoard(table, n, b)) continue;
        const int expected = resultOfByte(table.bytes[n]);
        const bool free = hasPlayedOutMove(b) || (b.unitCount == 3 && tbgen::inCheck(b, WHITE));
        for (const bool fromBlack : {false, true}) {
            Position& p = fromBlack ? positionOf(colourFlipped(b), BLACK) : positionOf(b, WHITE);
            ASSERT_EQ(probeTotalBase(p), table.bytes[n]) << table.name << " " << n;
            computeAttacks(p);
            int result = 9, stored = 9;
            ASSERT_TRUE(searchTripleBase(p, result)) << table.name << " " << n;
            ASSERT_EQ(result, expected) << table.name << " " << n << (fromBlack ? " from Black" : "");
            ASSERT_TRUE(probeTripleBase(p, stored)) << table.name << " " << n;
            ASSERT_LE(stored, expected) << table.name << " " << n;
            if (!free) {
                ASSERT_EQ(stored, expected) << table.name << " " << n;
            }
            exact += !free;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << table.name;
    EXPECT_GT(exact, 0u) << table.name;
}

TEST_F(TripleBaseTest, GeneratedValuesAgreeWithTheTotalBases) {
    GeneratedEndings& endings = quickEndings();
    registerAndLoad(endings);
    for (const char* name : QUICK_TABLES) {
        checkTable(endings.table(name), 1);
        if (HasFatalFailure()) return;
    }
}

// The same for the four-man endings: KQKR, KRKP and what KRKP reaches.
class TripleBaseSlow : public TripleBaseTest {};

TEST_F(TripleBaseSlow, GeneratedFourManValuesAgreeWithTheTotalBases) {
    if (!slowTestsRun()) GTEST_SKIP() << "slow: run with ctest -L slow";
    GeneratedEndings& endings = slowEndings();
    registerAndLoad(endings);
    outputOf([] { resizeBlockCache(256); });
    for (const char* name : SLOW_TABLES) {
        checkTable(endings.table(name), 1);
        if (HasFatalFailure()) return;
    }
}

struct FileTotals {
    int count = 0;
    int64_t data = 0, slots = 0, blocks = 0;
};

// The totals of the TripleBase files of a directory, from their headers.
FileTotals totalsOf(const std::string& directory) {
    FileTotals t;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("TRIPLE.", 0) != 0) continue;
        const std::vector<uint8_t> bytes = readBytes(entry.path().string());
        ++t.count;
        if (bytes.size() < 16 || bytes[1] == 0) continue;
        const uint32_t dataBytes = readLittleEndian32(&bytes[4]);
        const uint32_t blocks = dataBytes / (bytes[12] | bytes[13] << 8);
        int levels = 0;
        while (blocks >> (levels + 1)) ++levels;
        t.data += dataBytes;
        t.slots += int64_t(2) << levels;
        t.blocks += blocks;
    }
    return t;
}

TEST_F(TripleBaseTest, TotalsLineOfTheGeneratedFiles) {
    GeneratedEndings& endings = quickEndings();
    const FileTotals t = totalsOf(endings.directory.path());
    // KQK, KRK, KPK, KBK, KNK, their other sides and the bare kings.
    EXPECT_EQ(t.count, 11);
    const std::string out = loadOnly(endings.directory.path());
    const int64_t megabytes = t.count / 256 + ((t.data + 4 * t.slots) >> 20) + 1;
    const std::string line = "info string " + std::to_string(t.count) + " VantelTripleBases (" +
                             std::to_string(megabytes) + "mb): " + std::to_string(t.data) + " data " +
                             std::to_string(t.slots) + "+" + std::to_string(t.blocks) + " indici\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(tripleBases.count, t.count);
    EXPECT_GT(t.blocks, 0);
}

// KQK and KRK with the strong side to move are won wherever the numbering
// has a legal position: their files take the one-value form. The bare kings
// are drawn.
TEST_F(TripleBaseTest, OneValueEndingsAreWrittenInTheOneValueForm) {
    GeneratedEndings& endings = quickEndings();
    for (const char* name : {"TRIPLE.Kwq", "TRIPLE.Kwr"})
        EXPECT_EQ(readBytes(endings.directory.file(name)), (std::vector<uint8_t>{TRIPLE_WON, 0})) << name;
    EXPECT_EQ(readBytes(endings.directory.file("TRIPLE.K")), (std::vector<uint8_t>{TRIPLE_DRAWN, 0}));
    EXPECT_GT(readBytes(endings.directory.file("TRIPLE.Kbq")).size(), 16u);
}

// An ending written with its TotalBases only gets its TripleBases when a
// later run reads it back as a smaller ending of another.
TEST_F(TripleBaseTest, EndingsReadBackGetTheirMissingTripleBases) {
    ScratchDirectory dir;
    tbgen::GeneratorOptions totalOnly{dir.path(), 65536, 2, false};
    totalOnly.writeTripleBases = false;
    std::string error;
    ASSERT_TRUE(tbgen::Generator(totalOnly).solve("KQK", error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("TRIPLE.Kwq")));
    ASSERT_TRUE(tbgen::Generator(tbgen::GeneratorOptions{dir.path(), 65536, 2, false}).solve("KPK", error)) << error;
    for (const char* name : {"TRIPLE.Kwq", "TRIPLE.Kbq", "TRIPLE.Kwp", "TRIPLE.Kbp", "TRIPLE.K"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
}

// The evaluation gives a final value of the right sign in the generated
// endings, and none where the flags or the position do not allow it.
TEST_F(TripleBaseTest, EvaluationGivesFinalValuesOfTheRightSign) {
    GeneratedEndings& endings = quickEndings();
    registerAndLoad(endings);
    int checked = 0;
    for (const char* name : QUICK_TABLES) {
        const tbgen::Table& table = endings.table(name);
        for (uint64_t n = 0; n < table.bytes.size(); n += 97) {
            tbgen::Board b;
            if (!tbgen::decodeBoard(table, n, b)) continue;
            Position& p = positionOf(b, WHITE);
            clearEvalCache();
            evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
            const PlyState& st = *p.current;
            const int expected = resultOfByte(table.bytes[n]);
            ASSERT_EQ(st.valueFinal, 1) << name << " " << n;
            ASSERT_EQ(st.staticValue > 0 ? 1 : st.staticValue < 0 ? -1 : 0, expected) << name << " " << n;
            if (expected) {
                ASSERT_GT(std::abs(st.staticValue), 15000) << name << " " << n;
            }
            ASSERT_EQ(st.valueSpecial, 1);
            ASSERT_EQ(st.positionalValue, 0);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    // Not with the evaluation's use switched off, nor with castling rights
    // or an en-passant square.
    const tbgen::Board rook{{A8, E1}, {{H1, TB_ROOK, WHITE}}, 1, 0};
    struct Case {
        const char* what;
        bool enabled;
        uint8_t castling, epSquare;
    };
    for (const Case c : {Case{"switched off", false, 0, 0}, Case{"castling", true, CASTLE_WHITE_SHORT, 0},
                         Case{"en passant", true, 0, E3}}) {
        Position& p = positionOf(rook, WHITE);
        p.current->castling = c.castling;
        p.current->epSquare = c.epSquare;
        tablebaseFlags.tablebaseEvalEnabled = c.enabled;
        clearEvalCache();
        evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
        EXPECT_EQ(p.current->valueFinal, 0) << c.what;
    }
}

// ---- searchTripleBase on hand-made one-value files ----

// A directory of one-value files: material rest and value code.
void loadOneValueFiles(const ScratchDirectory& dir, const std::vector<std::pair<std::string, uint8_t>>& files) {
    for (const auto& [rest, code] : files) writeBytes(dir.file("TRIPLE." + rest), {code, 0});
    loadOnly(dir.path());
}

int searched(Position& p, bool& known) {
    computeAttacks(p);
    int result = 9;
    known = searchTripleBase(p, result);
    return result;
}

// White rook d1 can take the Black queen on d5; the stored value says the
// rook's side is lost. A capture that draws makes it a draw; one that wins
// decides at once, without a look at the position itself.
TEST_F(TripleBaseTest, CapturesLiftTheStoredValue) {
    const std::vector<PlacedPiece> pieces = {{A1, WHITE_KING}, {D1, WHITE_ROOK}, {H8, BLACK_KING}, {D5, BLACK_QUEEN}};
    struct Case {
        uint8_t afterCapture;  // the bare king's value, to move after Rxd5
        int result;
        uint64_t hits;
    };
    for (const Case c : {Case{TRIPLE_DRAWN, 0, 2}, Case{TRIPLE_LOST, 1, 1}, Case{TRIPLE_WON, -1, 2}}) {
        ScratchDirectory dir;
        loadOneValueFiles(dir, {{"Kwrbq", TRIPLE_LOST}, {"Kbr", c.afterCapture}});
        Position& p = setBoard(pieces, WHITE);
        const uint64_t hits = p.tbHits;
        bool known = false;
        EXPECT_EQ(searched(p, known), c.result);
        EXPECT_TRUE(known);
        EXPECT_EQ(p.tbHits - hits, c.hits);
    }
    // Without a file for the position after the capture there is no answer;
    // without one for the position itself, none either, and its captures are
    // not even tried.
    for (const char* rest : {"Kwrbq", "Kbr"}) {
        ScratchDirectory dir;
        loadOneValueFiles(dir, {{rest, TRIPLE_LOST}});
        Position& p = setBoard(pieces, WHITE);
        const uint64_t hits = p.tbHits;
        bool known = true;
        searched(p, known);
        EXPECT_FALSE(known) << rest;
        EXPECT_EQ(p.tbHits, hits) << rest;
    }
}

// Five men in check: the evasions decide, and the position itself is not
// looked up. Black king h8, pawns a7 and b7, checked by the queen: on g7
// guarded by the king on f6 it is mate; unguarded (king f5) Kxg7 takes it
// into the drawn pawns' file; from e5 the king steps to g8 or h7, each into
// the queen's won file.
TEST_F(TripleBaseTest, FiveMenInCheckTakeTheBestEvasion) {
    ScratchDirectory dir;
    loadOneValueFiles(dir, {{"Kwqbpbp", TRIPLE_WON}, {"Kbpbp", TRIPLE_DRAWN}});
    struct Case {
        const char* what;
        Square whiteKing, queen;
        int result;
        uint64_t hits;
    };
    for (const Case c : {Case{"mated", F6, G7, -1, 0}, Case{"takes the queen", F5, G7, 0, 1},
                         Case{"steps away", A1, E5, -1, 2}}) {
        Position& p = setBoard({{c.whiteKing, WHITE_KING}, {c.queen, WHITE_QUEEN}, {H8, BLACK_KING},
                                {A7, BLACK_PAWN}, {B7, BLACK_PAWN}},
                               BLACK);
        const uint64_t hits = p.tbHits;
        bool known = false;
        EXPECT_EQ(searched(p, known), c.result) << c.what;
        EXPECT_TRUE(known) << c.what;
        EXPECT_EQ(p.tbHits - hits, c.hits) << c.what;
    }
}

// The evasions are followed only as deep as the ply stack and the key
// history leave room: with no room left a position in check that has
// evasions has no answer, while a mate still has one.
TEST_F(TripleBaseTest, EvasionsStopWhereTheStacksEnd) {
    ScratchDirectory dir;
    loadOneValueFiles(dir, {{"Kwqbpbp", TRIPLE_WON}, {"Kbpbp", TRIPLE_DRAWN}});
    struct Case {
        Square whiteKing;
        int64_t keyHistoryCount;
        bool known;
    };
    for (const Case c : {Case{F5, KEY_HISTORY_SIZE - 1, false}, Case{F5, KEY_HISTORY_SIZE - 2, true},
                         Case{F6, KEY_HISTORY_SIZE - 1, true}}) {
        Position& p = setBoard({{c.whiteKing, WHITE_KING}, {G7, WHITE_QUEEN}, {H8, BLACK_KING}, {A7, BLACK_PAWN},
                                {B7, BLACK_PAWN}},
                               BLACK);
        p.keyHistoryCount = c.keyHistoryCount;
        bool known = !c.known;
        searched(p, known);
        EXPECT_EQ(known, c.known) << c.keyHistoryCount;
        p.keyHistoryCount = 0;
    }
    // The last ply record: no move can be made either.
    Position& p = setBoard({{F5, WHITE_KING}, {G7, WHITE_QUEEN}, {H8, BLACK_KING}, {A7, BLACK_PAWN}, {B7, BLACK_PAWN}},
                           BLACK);
    PlyState* const root = p.current;
    p.current = p.plyStates + PLY_STACK_SIZE - 1;
    *p.current = *root;
    bool known = true;
    searched(p, known);
    EXPECT_FALSE(known);
    p.current = root;
}

}  // namespace
