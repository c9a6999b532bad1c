#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/bitboard.h"
#include "eval/material.h"
#include "support/board_setup.h"
#include "eval/settings.h"
#include "uci/position_command.h"

using namespace tarvesk;
using tarvesk::testing::setBoard;

namespace {

// Material is written as letters: upper case White, lower case Black;
// Q queen, R rook, N knight, L light-squared bishop, D dark-squared bishop,
// P pawn. Kings are implied.
MaterialCounts countsOf(const std::string& pieces) {
    MaterialCounts c;
    for (char letter : pieces) {
        SideCounts& s = c.side[letter >= 'a' ? BLACK : WHITE];
        switch (letter | 0x20) {
            case 'q': ++s.queens; break;
            case 'r': ++s.rooks; break;
            case 'n': ++s.knights; break;
            case 'l': ++s.lightBishops; break;
            case 'd': ++s.darkBishops; break;
            case 'p': ++s.pawns; break;
        }
    }
    return c;
}

// Squares for each White piece kind, chosen so that no White piece attacks
// the Black king on e8; Black uses the rank mirror (which swaps the colour
// of the bishops' squares, so Black's light bishops take White's dark
// bishop squares mirrored and the other way round).
struct Slots {
    uint8_t code;
    Square squares[8];
};
constexpr Slots WHITE_SLOTS[] = {
    {WHITE_QUEEN, {D1, G2}},
    {WHITE_ROOK, {A2, B2, C2}},
    {WHITE_KNIGHT, {A3, B3, C3}},
    {WHITE_LIGHT_BISHOP, {F1, H3}},
    {WHITE_DARK_BISHOP, {C1, E3}},
    {WHITE_PAWN, {A4, B4, C4, D4, E4, F4, G4, H4}},
};

// The material word as make and unmake keep it: the sum of the increments,
// bit 31 when a side has more pieces of a kind than the index can hold.
uint32_t materialWordOf(const Position& p) {
    uint32_t word = 0;
    for (Square s = 0; s < 64; ++s) word += uint32_t(materialIncrement[p.board[s]]);
    for (int offset : {0, 8}) {
        auto n = [&](int code) { return popCount(p.pieceBB[code + offset]); };
        if (n(WHITE_QUEEN) >= 2 || n(WHITE_ROOK) >= 3 || n(WHITE_LIGHT_BISHOP) >= 2 || n(WHITE_DARK_BISHOP) >= 2 ||
            n(WHITE_KNIGHT) >= 3)
            word |= MATERIAL_OUTSIDE_TABLE;
    }
    return word;
}

Position& withMaterialWord(Position& p) {
    p.current->material = materialWordOf(p);
    return p;
}

// White king e1, Black king e8, White to move, the pieces on their slots.
Position& positionOf(const std::string& pieces) {
    Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}});
    int used[2][16] = {};
    for (char letter : pieces) {
        const bool black = letter >= 'a';
        const char kind = char(letter | 0x20);
        if (!std::strchr("qrnldp", kind)) continue;
        const int slot = kind == 'q' ? 0 : kind == 'r' ? 1 : kind == 'n' ? 2 : kind == 'l' ? 3 : kind == 'd' ? 4 : 5;
        // Black's bishops of one colour stand on mirrored squares of White's other colour.
        const int whiteSlot = black && (slot == 3 || slot == 4) ? 7 - slot : slot;
        const Square s = WHITE_SLOTS[whiteSlot].squares[used[black][slot]++];
        p.board[black ? s ^ 56 : s] = uint8_t(WHITE_SLOTS[whiteSlot].code + (black ? 8 : 0));
    }
    for (Square s = 0; s < 64; ++s)  // bishop codes follow their square's colour
        if (pieceKind(p.board[s]) == WHITE_LIGHT_BISHOP || pieceKind(p.board[s]) == WHITE_DARK_BISHOP)
            p.board[s] = uint8_t((p.board[s] & 8) | (isDarkSquare(s) ? WHITE_DARK_BISHOP : WHITE_LIGHT_BISHOP));
    tarvesk::testing::setUpBoard(p);
    return withMaterialWord(p);
}

int entryValue(const std::string& pieces) {
    return materialTables.materialTable[encodeMaterialIndex(countsOf(pieces))].value;
}

}  // namespace

TEST(MaterialIndex, DecodeEncodeRoundTripsOverTheWholeTable) {
    for (int index = 0; index < MATERIAL_TABLE_SIZE; ++index) {
        const MaterialCounts c = decodeMaterialIndex(index);
        ASSERT_TRUE(countsInTable(c)) << index;
        ASSERT_EQ(encodeMaterialIndex(c), index);
    }
}

TEST(MaterialIndex, IncrementsOfThePlacedPiecesAddUpToTheirIndex) {
    for (const char* pieces : {"", "R", "QRRNLDPPPPPPPPqrrnnldpppppppp", "LDnnpppp", "qrP"}) {
        const Position& p = positionOf(pieces);
        EXPECT_EQ(materialIndexOf(p.current->material), encodeMaterialIndex(countsOf(pieces))) << pieces;
        EXPECT_EQ(countMaterial(p), countsOf(pieces)) << pieces;
    }
    EXPECT_FALSE(countsInTable(countsOf("NNN")));
    EXPECT_FALSE(countsInTable(countsOf("ll")));
    EXPECT_TRUE(countsInTable(countsOf("LDld")));
}

TEST(MaterialEntry, IndexOutsideTheTableWritesNothing) {
    const MaterialEntry last = materialTables.materialTable[MATERIAL_TABLE_SIZE - 1];
    for (int index : {-1, MATERIAL_TABLE_SIZE, 0x7FFFF}) {
        const MaterialEntry e = computeMaterialEntry(index);
        EXPECT_EQ(e.value, 0);
        EXPECT_EQ(e.evalScale, EVAL_SCALE_NEUTRAL);
    }
    EXPECT_EQ(std::memcmp(&last, &materialTables.materialTable[MATERIAL_TABLE_SIZE - 1], sizeof last), 0);
}

TEST(MaterialLookup, StartPositionIsTheLastIndex) {
    Position& p = tarvesk::testing::scratchPosition();
    resetToStartPosition(p, false);
    withMaterialWord(p);
    EXPECT_EQ(materialIndexOf(p.current->material), MATERIAL_TABLE_SIZE - 1);
    EXPECT_EQ(materialPhaseOf(p.current->material), 32);
    int scale = 0;
    EXPECT_EQ(lookupMaterial(p, scale), 0);
    EXPECT_EQ(scale, 128);
    EXPECT_EQ(p.current->pieceFlags, PF_WHITE_PIECES | PF_BLACK_PIECES);
}

struct LookupCase {
    const char* pieces;
    int value;
    int evalScale;
    uint8_t pieceFlags;
    bool outside;  // bit 31 stays set after the lookup
};

class MaterialLookupCases : public ::testing::TestWithParam<LookupCase> {};

TEST_P(MaterialLookupCases, ValueScaleAndFlags) {
    const LookupCase& c = GetParam();
    Position& p = positionOf(c.pieces);
    p.current->pieceFlags = 0xFF;
    int scale = -1;
    EXPECT_EQ(lookupMaterial(p, scale), c.value);
    EXPECT_EQ(scale, c.evalScale);
    EXPECT_EQ(p.current->pieceFlags, c.pieceFlags);
    EXPECT_EQ((p.current->material & MATERIAL_OUTSIDE_TABLE) != 0, c.outside);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, MaterialLookupCases,
    ::testing::Values(
        LookupCase{"", 0, 192, 0, false},                 // bare kings
        LookupCase{"R", 591, 128, 0x02, false},           // rook gains for its missing pawns
        LookupCase{"r", -591, 128, 0x01, false},
        LookupCase{"LN", 680, 128, 0x82, false},          // bishop and knight mate
        LookupCase{"dn", -680, 128, 0x81, false},
        LookupCase{"NN", 0, 128, 0x02, false},            // two knights cannot mate
        LookupCase{"NNp", 159, 128, 0x02, false},         // ... but may against a pawn
        LookupCase{"Pnn", 0, 128, 0x01, false},           // not so when Black has the knights
        LookupCase{"RPr", 89, 98, 0x0B, false},           // rook ending, one pawn up
        LookupCase{"LPPPdppp", 0, 60, 0x70, false},       // opposite bishops
        LookupCase{"LPPPlpp", 121, 126, 0x6C, false},     // same-coloured bishops
        LookupCase{"NPPPlppp", -14, 128, 0x78, false},    // knight against bishop
        LookupCase{"P", 125, 184, ENDING_SINGLE_PAWN, false},
        LookupCase{"QPqpp", -105, 114, 0x07, false},
        LookupCase{"NNN", 975, 128, 0x02, true},          // outside the table: fallback
        LookupCase{"NNNq", 0, 128, 0x03, true},
        LookupCase{"QQpp", 1750, 128, 0x02, true},
        LookupCase{"LLDd", 700, 128, 0x03, true}));

TEST(MaterialLookup, BackInRangeClearsTheOutsideBit) {
    Position& p = positionOf("R");
    p.current->material |= MATERIAL_OUTSIDE_TABLE;  // e.g. after a promotion and a recapture
    int scale = 0;
    EXPECT_EQ(lookupMaterial(p, scale), 591);
    EXPECT_EQ(p.current->material & MATERIAL_OUTSIDE_TABLE, 0u);
    EXPECT_EQ(p.current->pieceFlags, PF_WHITE_PIECES);
}

// A full set plus a second queen sums to an index one past the table's end:
// the lookup must count the pieces instead of reading that entry.
TEST(MaterialLookup, IndexPastTheTableEndUsesTheFallback) {
    Position& p = tarvesk::testing::scratchPosition();
    resetToStartPosition(p, false);
    // A seventeenth White piece fails the board checks of the rebuild, so it
    // is put on the board and its bitboards by hand.
    p.board[E4] = WHITE_QUEEN;
    p.pieceBB[WHITE_QUEEN] |= bitOf(E4);
    p.pieceBB[WHITE_PIECES] |= bitOf(E4);
    withMaterialWord(p);
    ASSERT_EQ(materialIndexOf(p.current->material), MATERIAL_TABLE_SIZE);
    int scale = 0;
    EXPECT_EQ(lookupMaterial(p, scale), 975);
    EXPECT_EQ(scale, 128);
    EXPECT_EQ(p.current->pieceFlags, PF_WHITE_PIECES | PF_BLACK_PIECES);
    EXPECT_EQ(fallbackMaterialValue(p), 975);
}

struct ScaleCase {
    const char* pieces;
    int evalScale;
};

TEST(MaterialEntry, EvalScaleRules) {
    const ScaleCase cases[] = {
        {"NPPPnppppp", 133}, {"QPPq", 114},   {"RPPPPrpppppp", 108}, {"PPPPPppp", 152},
        {"LPPlpp", 124},     {"Lpd", 52},     {"RLPPPrdppp", 115},   {"RLrl", 128},
        {"Nl", 128},         {"Qr", 128},     {"Rr", 96},            {"QRqr", 128},
        {"NPn", 129},        {"NNn", 128},    {"QLqd", 128},         {"", 192},
    };
    for (const ScaleCase& c : cases) EXPECT_EQ(computeMaterialEntry(encodeMaterialIndex(countsOf(c.pieces))).evalScale, c.evalScale) << c.pieces;
}

struct FlagCase {
    const char* pieces;
    uint8_t pieceFlags;
};

TEST(MaterialEntry, PieceFlagRules) {
    const FlagCase cases[] = {
        {"Qq", ENDING_QUEENS | 0x03},
        {"QPPPPPPPPq", ENDING_QUEENS | 0x03},
        {"Rr", ENDING_ROOKS | 0x03},
        {"Ll", ENDING_SAME_BISHOPS | 0x60},
        {"Dd", ENDING_SAME_BISHOPS | 0x60},
        {"Ld", ENDING_OPPOSITE_BISHOPS | 0x60},
        {"Nn", ENDING_KNIGHTS | 0x60},
        {"Ld" "PPPPP", ENDING_OPPOSITE_BISHOPS | 0x03 | 0x60},  // five pawns keep both piece bits
        {"Nl" "ppppp", ENDING_KNIGHT_BISHOP | 0x03 | 0x60},
        {"Nlpppp", ENDING_KNIGHT_BISHOP | 0x60},
        {"p", ENDING_SINGLE_PAWN},
        {"Pp", 0},
        {"Rn", 0x02 | 0x40},
        {"QN", 0x02},
        {"RNq", 0x03},
        {"DN", 0x82},
        {"DNp", 0x02},
        {"DNl", 0x02 | 0x40},
        {"nl", 0x81},
        {"QRRNNLDPPPPPPPPqrrnnldpppppppp", 0x03},
    };
    for (const FlagCase& c : cases) EXPECT_EQ(computeMaterialEntry(encodeMaterialIndex(countsOf(c.pieces))).pieceFlags, c.pieceFlags) << c.pieces;
}

struct FactorCase {
    const char* ahead;   // the side ahead, written as White
    const char* behind;  // the other side, written as Black
    int factor;
};

TEST(MaterialEntry, EndingScaleFactors) {
    const FactorCase cases[] = {
        // two or more pawns, one pawn
        {"PP", "q", 10},    {"NP", "n", 3},     {"RP", "n", 7},      {"NNP", "l", 3},    {"NNP", "lp", 5},
        {"QP", "n", 10},    {"RP", "r", 8},     {"RNP", "r", 10},    {"LDP", "nl", 4},   {"QP", "nl", 10},
        {"P", "", 10},      {"QP", "q", 7},     {"RRP", "rr", 5},    {"RNP", "rl", 3},   {"RNP", "q", 10},
        // no pawn, small weights
        {"", "", 10},       {"N", "pp", 0},     {"R", "", 10},       {"NN", "", 0},      {"NN", "p", 3},
        {"LN", "pp", 10},   {"R", "n", 2},      {"LD", "n", 8},      {"R", "l", 1},      {"NN", "d", 1},
        {"R", "r", 1},      {"R", "rn", 10},
        // weight three
        {"RN", "rn", 2},    {"RN", "q", 10},    {"LDN", "r", 7},     {"NNL", "r", 2},    {"LDN", "nn", 4},
        {"LDN", "nl", 2},   {"RL", "nn", 6},    {"RN", "nn", 2},     {"RN", "ld", 2},    {"RL", "nd", 7},
        {"RL", "nl", 2},    {"RN", "r", 1},     {"RD", "n", 10},
        // weight four
        {"Q", "nnl", 1},    {"Q", "rr", 1},     {"Q", "nn", 2},      {"Q", "nl", 8},     {"Q", "r", 7},
        {"Q", "ld", 7},     {"Q", "n", 10},     {"RR", "rn", 2},     {"RR", "q", 1},     {"RR", "r", 10},
        {"RR", "nl", 7},    {"RR", "n", 10},    {"NNLD", "nld", 2},  {"NNLD", "rn", 4},  {"NNLD", "q", 8},
        {"NNLD", "rr", 1},  {"NNLD", "r", 10},  {"RNL", "nnl", 2},   {"RNL", "rl", 3},   {"RNL", "q", 2},
        {"RNL", "qr", 10},
        // weight five
        {"QN", "rnnl", 1},  {"QN", "rnl", 2},   {"QL", "rr", 7},    {"QN", "rr", 3},     {"QN", "q", 2},     {"QN", "nnl", 10},
        {"RNNL", "rrn", 2}, {"RNNL", "rr", 7},  {"RNNL", "rnl", 3},  {"RNNL", "q", 9},   {"RNNL", "nnld", 1},
        {"RRN", "qn", 1},   {"RRN", "nnld", 1}, {"RRN", "rr", 3},    {"RRN", "rnl", 2},  {"RRN", "q", 7},
        {"RRL", "q", 8},    {"RRL", "r", 10},
        // weight six
        {"RNNLD", "rrn", 3}, {"RNNLD", "rnnl", 2}, {"RNNLD", "ql", 9}, {"RNNLD", "rrnl", 1}, {"RNNLD", "qr", 4},
        {"RNNLD", "qnl", 2}, {"RNNLD", "rr", 10},  {"RRNL", "rnnl", 1}, {"RRNL", "rrd", 2}, {"RRNL", "qn", 7},
        {"RRNL", "qr", 1},   {"RRNL", "q", 10},    {"QR", "nnld", 2},  {"QR", "rnl", 6},   {"QR", "rr", 3},
        {"QR", "q", 10},     {"QR", "rrn", 1},     {"QR", "qnn", 1},   {"QR", "nnl", 10},  {"QNL", "rrn", 2},
        {"QNL", "rnnl", 1},  {"QNL", "qn", 2},     {"QNL", "q", 10},   {"QNL", "rr", 10},  {"QNL", "nnld", 5},
        {"QNL", "qr", 1},    {"QNL", "rn", 10},
        // weight seven and more: by the difference in points
        {"QRN", "qrp", 4},  {"QRR", "q", 9},    {"QRN", "qnl", 2},   {"QRN", "rrn", 7},  {"QRN", "rnl", 9},   {"QRR", "qrn", 2},  {"QRN", "qrn", 1},
    };
    for (const FactorCase& c : cases) {
        const MaterialCounts counts = countsOf(std::string(c.ahead) + c.behind);
        EXPECT_EQ(endingScaleFactor(counts.side[WHITE], counts.side[BLACK], false), c.factor) << c.ahead << " v " << c.behind;
    }
    // Two knights against pawns: credited to White only.
    const MaterialCounts knights = countsOf("NNp");
    EXPECT_EQ(endingScaleFactor(knights.side[WHITE], knights.side[BLACK], true), 0);
}

// With equal options for both colours the table is the same seen from either
// side: swapping the colours (which also swaps the bishops' square colours)
// negates the value and mirrors the flags. The one deliberate exception is
// two knights against a king with pawns, which is a dead draw only for Black.
TEST(MaterialEntry, ColourMirrorNegatesTheValue) {
    auto mirrored = [](const MaterialCounts& c) {
        MaterialCounts m{{c.side[WHITE], c.side[BLACK]}};
        for (SideCounts& s : m.side) std::swap(s.lightBishops, s.darkBishops);
        return m;
    };
    auto mirrorFlags = [](uint8_t f) {
        return uint8_t((f & (ENDING_CLASS_MASK | PF_BISHOP_KNIGHT_MATE)) | ((f & 1) << 1) | ((f >> 1) & 1) |
                       ((f & PF_WHITE_LONE_MINOR) << 1) | ((f & PF_BLACK_LONE_MINOR) >> 1));
    };
    auto knightsAgainstPawns = [](const SideCounts& s, const SideCounts& w) {
        return s.pawns == 0 && s.knights == 2 && s.weight() == 2 && !w.hasPiece() && w.pawns > 0;
    };
    int exceptions = 0;
    for (int index = 0; index < MATERIAL_TABLE_SIZE; ++index) {
        const MaterialCounts c = decodeMaterialIndex(index);
        const MaterialEntry& e = materialTables.materialTable[index];
        const MaterialEntry& m = materialTables.materialTable[encodeMaterialIndex(mirrored(c))];
        if (knightsAgainstPawns(c.side[WHITE], c.side[BLACK]) || knightsAgainstPawns(c.side[BLACK], c.side[WHITE])) {
            ++exceptions;
            continue;
        }
        ASSERT_EQ(e.value, -m.value) << index;
        ASSERT_EQ(e.evalScale, m.evalScale) << index;
        ASSERT_EQ(e.pieceFlags, mirrorFlags(m.pieceFlags)) << index;
    }
    EXPECT_GT(exceptions, 0);
}

class MaterialOptions : public ::testing::Test {
protected:
    void SetUp() override { saved = evalSettings; }
    void TearDown() override {
        evalSettings = saved;
        buildMaterialTable();
    }
    EvalSettings saved;
};

TEST_F(MaterialOptions, WhiteKnightChangesOnlyWhitesKnight) {
    evalSettings.knight[WHITE] = 320;
    const PieceAnchorValues white = pieceAnchorValues(WHITE);
    const PieceAnchorValues black = pieceAnchorValues(BLACK);
    EXPECT_EQ(std::vector<int>(white.knight, white.knight + 4), (std::vector<int>{378, 341, 298, 282}));
    EXPECT_EQ(std::vector<int>(black.knight, black.knight + 4), (std::vector<int>{355, 320, 280, 265}));
    EXPECT_EQ(std::vector<int>(white.queen, white.queen + 4), (std::vector<int>{1150, 1025, 875, 800}));

    EXPECT_EQ(entryValue("NPPnpp"), 0);
    EXPECT_EQ(materialOptionChanged(320), 0);
    EXPECT_EQ(entryValue("NPPnpp"), 22);  // (23 * 6 + 21 * 2) / 8 at phase 2
    EXPECT_EQ(entryValue("R"), 591);
}

TEST_F(MaterialOptions, WeightingScalesTableAndFallback) {
    struct WeightCase {
        int weighting;
        int rook;       // King and rook against king
        int blackRook;  // the same for Black: the shift rounds toward minus infinity
        int knights;    // three White knights, outside the table
    };
    const WeightCase cases[] = {{1024, 591, -591, 975}, {2048, 1182, -1182, 1950}, {1000, 577, -578, 952}, {512, 295, -296, 487}};
    for (const WeightCase& c : cases) {
        evalSettings.materialWeighting = c.weighting;
        materialOptionChanged(c.weighting);
        EXPECT_EQ(entryValue("R"), c.rook) << c.weighting;
        EXPECT_EQ(entryValue("r"), c.blackRook) << c.weighting;
        int scale = 0;
        EXPECT_EQ(lookupMaterial(positionOf("NNN"), scale), c.knights) << c.weighting;
    }
}

TEST_F(MaterialOptions, BishopPairAndExtremeOptionsStayInRange) {
    evalSettings.bishopPair[BLACK] = 150;
    buildMaterialTable();
    // Black's pair: 55 * 150 / 45 = 183 at phase 0 against White's 55, phase 4.
    EXPECT_EQ(entryValue("LDPPldpp"), -(((183 - 55) * 4 + (166 - 50) * 4) / 8));

    for (Color c : {WHITE, BLACK}) {
        evalSettings.pawn[c] = 200;
        evalSettings.knight[c] = 500;
        evalSettings.lightBishop[c] = 500;
        evalSettings.darkBishop[c] = 500;
        evalSettings.rook[c] = 700;
        evalSettings.queen[c] = 1500;
        evalSettings.bishopPair[c] = 150;
    }
    evalSettings.pawn[BLACK] = 50;
    evalSettings.materialWeighting = 2048;
    buildMaterialTable();
    const int full = entryValue("QRRNNLDPPPPPPPP");
    EXPECT_GT(full, 10000);
    EXPECT_LT(full, 32767);
}
