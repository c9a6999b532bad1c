// TripleBase files: names, records, the numbering, the block search, the
// token walk, loading with its messages and totals, and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "support/board_setup.h"
#include "tablebase/triplebase.h"
#include "tablebase/triplebase_index.h"
#include "tablebase/triplebase_support.h"
#include "tbgen/triple_writer.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// Follows a TripleBase from its file to a probe's answer: the file name gives the material, the
// layout numbers the positions, the halving search picks a block, and the token walk reads the
// value code there. The numbering, search and walk tests work on layouts and on records built in
// memory, without a file. The tests on TripleBaseTest write files into a scratch directory and
// call loadOnly, which refills the shared tripleBases table that the checks and probeTripleBase
// then read, so loadOnly has to come first. The constant is the size of a one-queen file: 462 king
// numbers times 64 queen squares, 29568.
constexpr uint32_t KQK_POSITIONS = 462 * 64;

// Packs three piece codes into bits 12 to 15, 8 to 11 and 4 to 7 and leaves the low four bits
// zero, so keyOf(7, 14, 0) is 0x7E00. A zero code stands for an empty place.
int keyOf(uint8_t a, uint8_t b, uint8_t c) { return a << 12 | b << 8 | c << 4; }

TEST(TripleBaseNames, NormalisedFromTheRestOfTheFileName) {
    struct Case {
        const char* rest;
        const char* name;  // null: not a material
    };
    // After a leading K the letters come in pairs, side then piece, and White's pieces end up
    // upper-case, Black's lower-case. K alone is accepted with an empty name, while four pieces,
    // as in Kwqbrbnbn or QRrn, are refused in both spellings. The pair letter z goes with w but
    // not with b.
    const Case cases[] = {
        {"Kwqbr", "Qr"}, {"kwqbr", "Qr"}, {"KWQBR", "Qr"}, {"Kwrbpbp", "Rpp"}, {"Kwq", "Q"}, {"Kbq", "q"},
        {"K", ""},       {"Qr", "Qr"},    {"NNN", "NNN"},  {"Kwz", "Z"},
        {"Kxq", nullptr},     {"Kwqbrbnbn", nullptr}, {"Kwk", nullptr}, {"Kw", nullptr}, {"Kbz", nullptr},
        {"Qx", nullptr},      {"QRrn", nullptr},      {"", nullptr},    {"Kwq.part", nullptr},
    };
    for (const Case& c : cases) {
        char name[TRIPLEBASE_NAME_SIZE] = "?";
        EXPECT_EQ(tripleBaseName(c.rest, name), c.name != nullptr) << c.rest;
        // For a refused name the contents of the buffer are left open; the return value alone
        // counts.
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.rest;
        }
    }
}

TEST_F(TripleBaseTest, KwqbrIsTheQueenAgainstTheRookWithItsSixKeys) {
    ScratchDirectory dir;
    writeBytes(dir.file("TRIPLE.Kwqbr"), {TRIPLE_WON, 0});
    loadOnly(dir.path());
    ASSERT_EQ(tripleBases.count, 1);
    const TripleBaseRecord& r = tripleBases.records[0];
    EXPECT_STREQ(r.name, "Qr");
    const uint8_t codes[4] = {7, 14, 0, 0};
    const int32_t sizes[4] = {64, 64, 1, 1};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(r.layout.slotCode[s], codes[s]) << s;
        EXPECT_EQ(r.layout.slotSize[s], sizes[s]) << s;
    }
    // A table entry holds the record's index in its low 16 bits and a permutation above it, two
    // bits for each slot, lowest slot first. The two bits give the place in the key where that
    // slot's piece stands. For keyOf(14, 0, 7) the queen of slot 0 is at place 2, the rook of slot
    // 1 at place 0 and the empty slot 2 at place 1; slot 3 stays 3, which makes 11 01 00 10, or
    // 0xD2.
    const struct {
        int key;
        int32_t permutation;
    } keys[] = {{keyOf(7, 14, 0), 0xE4}, {keyOf(14, 7, 0), 0xE1}, {keyOf(7, 0, 14), 0xD8},
                {keyOf(14, 0, 7), 0xD2}, {keyOf(0, 7, 14), 0xC9}, {keyOf(0, 14, 7), 0xC6}};
    for (const auto& k : keys)
        EXPECT_EQ(tripleBases.tripleSignatureTable[k.key], 0 | k.permutation << 16) << std::hex << k.key;
    // The codes 7, 14 and 0 differ, so they have 3! = 6 orders; an entry that belongs to no
    // material holds -1.
    int used = 0;
    for (int32_t entry : tripleBases.tripleSignatureTable) used += entry != -1;
    EXPECT_EQ(used, 6);
}

TEST_F(TripleBaseTest, SizesFollowTheIdenticalPieceRule) {
    struct Case {
        const char* rest;
        int32_t sizes[4];
    };
    // Identical pieces are counted together in the slot of the first of them, and the slots of the
    // others shrink to 1 without later pieces moving up: two white bishops give 64 * 63 / 2 =
    // 2016, then 1, and the queen keeps slot 2. Pawns of different sides are not identical, hence
    // 48 and 48 for Kwpbp.
    const Case cases[] = {
        {"Kwq", {64, 1, 1, 1}},
        {"Kwnwnwn", {41664, 1, 1, 1}},  // three knights: C(64, 3)
        {"Kwrbpbp", {64, 1128, 1, 1}},  // two pawns of the other side: C(48, 2)
        {"Kwbwbbq", {2016, 1, 64, 1}},
        {"Kwpbp", {48, 48, 1, 1}},
        {"Kwzbr", {40, 64, 1, 1}},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeBytes(dir.file(std::string("TRIPLE.") + c.rest), {TRIPLE_DRAWN, 0});
        loadOnly(dir.path());
        ASSERT_EQ(tripleBases.count, 1) << c.rest;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(tripleBases.records[0].layout.slotSize[s], c.sizes[s]) << c.rest;
    }
}

// A number's placement gives the number back, from White as from Black to
// move (the board turned over, colours swapped).
TEST(TripleBaseNumbering, PlacementsGiveTheirNumbersBackFromBothSides) {
    const char* names[] = {"Qr", "Rpp", "NNN", "Pp", "Zr", "Bb", "RPr"};
    // The generator below shifts and xors its own state, so the seed must not be zero: zero would
    // stay zero. A fixed seed draws the same numbers on each run, which makes a failure
    // repeatable.
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    for (const char* name : names) {
        uint8_t codes[4] = {};
        for (int i = 0; name[i]; ++i) {
            const char c = name[i];
            // Or-ing in 0x20 folds the letter to lower case, so one comparison serves both sides;
            // a letter that matches none of the five, here Z, becomes TB_PAIR.
            const uint8_t kind = (c | 0x20) == 'p' ? TB_PAWN : (c | 0x20) == 'n' ? TB_KNIGHT : (c | 0x20) == 'b' ? TB_BISHOP
                                 : (c | 0x20) == 'r' ? TB_ROOK : (c | 0x20) == 'q' ? TB_QUEEN : TB_PAIR;
            // Upper-case letters sort below 'a' and keep the plain code, lower-case ones get the
            // other side's offset: 'r' becomes TB_ROOK + TB_OTHER_SIDE. A pair belongs to no
            // single side and is never shifted.
            codes[i] = uint8_t(kind == TB_PAIR || c < 'a' ? kind : kind + TB_OTHER_SIDE);
        }
        const TotalBaseLayout layout = layoutOf(codes);
        for (int trial = 0; trial < 20000; ++trial) {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            const uint64_t number = seed % layout.positionCount;
            SlotPlacement white;
            ASSERT_TRUE(triplePlacementOf(layout, number, white));
            ASSERT_EQ(tripleNumber(layout, white), int64_t(number)) << name << " " << number;
            // Xor with 56 flips the rank and keeps the file, so c3 becomes c6. The kings also
            // change places, because the side to move must still own the king it had before the
            // swap.
            SlotPlacement black{BLACK, white.blackKing ^ 56, white.whiteKing ^ 56, {}};
            // For a pair, (s ^ 56) - 8 equals (s + 8) ^ 56, the flipped square one rank further
            // up. That makes the step its own inverse: 8 becomes 40, and 40 becomes 8 again. A
            // plain flip would give 48 for 8.
            for (int s = 0; s < 4; ++s)
                black.slotSquare[s] = uint8_t(codes[s] == TB_PAIR ? (white.slotSquare[s] ^ 56) - 8 : white.slotSquare[s] ^ 56);
            ASSERT_EQ(tripleNumber(layout, black), int64_t(number)) << name << " " << number;
        }
        // Numbers run from 0 to positionCount - 1, so positionCount itself is the first one that
        // has to be refused.
        SlotPlacement beyond;
        EXPECT_FALSE(triplePlacementOf(layout, layout.positionCount, beyond));
    }
}

// Every block count up to 40, blocks of random lengths: the halving search
// finds the block a linear search finds, for every number.
TEST(TripleBaseLookup, HalvingSearchFindsTheLastBlockStartingAtOrBelow) {
    uint64_t seed = 88172645463325252ULL;
    const auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    // Going through the counts one by one takes in powers of two as well as the counts between
    // them, where a halving search has uneven parts to deal with.
    for (uint32_t blocks = 1; blocks <= 40; ++blocks) {
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<uint32_t> entries;
            uint32_t start = 0;
            for (uint32_t j = 0; j < blocks; ++j) {
                // An entry keeps the block's first number above two bits of value code, so the
                // expected block further down is found by comparing entry >> 2.
                entries.push_back(start << 2 | TRIPLE_DRAWN);
                // The added 1 keeps the starts strictly rising. The first trial has blocks of 1 or
                // 2 positions, where being off by one shows at once; the others have 1 to 9.
                start += 1 + uint32_t(next() % (trial == 0 ? 2 : 9));
            }
            const uint32_t positions = start;
            const uint8_t codes[3] = {TRIPLE_WON, TRIPLE_DRAWN, TRIPLE_LOST};
            RecordInMemory m(codes, positions, 8, entries, std::vector<uint8_t>(8 * blocks, 0));
            uint32_t expected = 0;
            // The numbers rise, so the linear search never has to step back; expected starts again
            // at 0 for a new record. The data bytes are all zero because this test does not walk
            // them.
            for (uint32_t n = 0; n < positions; ++n) {
                while (expected + 1 < blocks && (entries[expected + 1] >> 2) <= n) ++expected;
                ASSERT_EQ(tripleBlockOf(m.record, n), expected) << blocks << " blocks, number " << n;
            }
        }
    }
}

// Value codes of states 1, 2, 3: drawn, lost, won, so that the codes read
// back show the states.
constexpr uint8_t SHUFFLED_CODES[3] = {TRIPLE_DRAWN, TRIPLE_LOST, TRIPLE_WON};

// Looks up each number on its own, from its block's start, so a result cannot depend on the lookup
// before it.
std::vector<uint8_t> lookups(const TripleBaseRecord& r) {
    std::vector<uint8_t> codes;
    for (uint32_t n = 0; n < r.positionCount; ++n) codes.push_back(tripleLookup(r, n));
    return codes;
}

// A token's low five bits are a run length, 0x40 picks the larger of the two other states, and
// 0x20 puts one position of that state into the run before it goes on. So 0x62 is 0x40 + 0x20 + 2,
// and 5 + 1 + 2 fills the 8 positions before the zero padding is reached.
TEST(TripleBaseLookup, RunThenExceptionInsideTheRun) {
    // From state 1: 0x05 is five positions in state 2; 0x62 is one position
    // in state 3 (the larger other state), then two more in state 2.
    RecordInMemory m(SHUFFLED_CODES, 8, 8, {0 << 2 | TRIPLE_DRAWN}, {0x05, 0x62, 0, 0, 0, 0, 0, 0});
    const uint8_t s2 = SHUFFLED_CODES[1], s3 = SHUFFLED_CODES[2];
    EXPECT_EQ(lookups(m.record), (std::vector<uint8_t>{s2, s2, s2, s2, s2, s3, s2, s2}));
}

// Bit 0x80 says that another byte of the length follows. In the third byte 0x40 is clear, so from
// state 2 it leads to the smaller other state, 1, for position 35, the last of the 36.
TEST(TripleBaseLookup, ContinuationByteAddsItsBitsAboveTheFirstFive) {
    // 0x83 0x01: a run of 3 + (1 << 5) = 35 in state 2; then 0x01 one in state 1.
    RecordInMemory m(SHUFFLED_CODES, 36, 8, {0 << 2 | TRIPLE_DRAWN}, {0x83, 0x01, 0x01, 0, 0, 0, 0, 0});
    const std::vector<uint8_t> codes = lookups(m.record);
    for (int n = 0; n < 35; ++n) EXPECT_EQ(codes[n], SHUFFLED_CODES[1]) << n;
    EXPECT_EQ(codes[35], SHUFFLED_CODES[0]);
}

// Both blocks hold the same token, 0x04, and differ only in the state their entry names. A second
// block started in state 1 would lead to state 2 and read back as s2 instead of s1.
TEST(TripleBaseLookup, AnEntryStartsItsBlockInTheStateItNames) {
    // Two blocks; the second starts at 4 in state 3 (code won) and its first
    // token leads to the smaller other state, 1 (code drawn).
    RecordInMemory m(SHUFFLED_CODES, 8, 4, {0 << 2 | TRIPLE_DRAWN, 4 << 2 | TRIPLE_WON}, {0x04, 0, 0, 0, 0x04, 0, 0, 0});
    const uint8_t s1 = SHUFFLED_CODES[0], s2 = SHUFFLED_CODES[1];
    EXPECT_EQ(lookups(m.record), (std::vector<uint8_t>{s2, s2, s2, s2, s1, s1, s1, s1}));
}

// A damaged block cannot make the walk leave its block: a continuation
// byte that runs to the block's end ends the walk.
TEST(TripleBaseLookup, WalkStopsAtTheEndOfItsBlock) {
    // The length is 1 plus continuation bytes that add nothing, and the fourth still announces a
    // fifth, which this 4-byte block does not have. Numbers the run does not cover get the state
    // reached last, so all those sampled read as state 2.
    RecordInMemory m(SHUFFLED_CODES, 600, 4, {0 << 2 | TRIPLE_DRAWN}, {0x81, 0x80, 0x80, 0x80});
    for (uint32_t n = 0; n < 600; n += 7) EXPECT_EQ(tripleLookup(m.record, n), SHUFFLED_CODES[1]) << n;
}

// The generator's coder against the engine's lookup: every position reads
// back as one of the codes it allows, with small blocks so that many entries
// and blocks come into play.
TEST_F(TripleBaseTest, CoderAndLookupAgreeOnEveryPosition) {
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    const auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    std::vector<uint8_t> allowed;
    while (allowed.size() < KQK_POSITIONS) {
        // Mostly short runs of one code, single positions among them, now
        // and then a long run or free positions.
        const uint8_t masks[] = {tbgen::ALLOW_WON, tbgen::ALLOW_DRAWN, tbgen::ALLOW_LOST, tbgen::ALLOW_WON,
                                 tbgen::ALLOW_DRAWN, tbgen::ALLOW_LOST, tbgen::ALLOW_ANY,
                                 tbgen::ALLOW_DRAWN | tbgen::ALLOW_LOST};
        // Won, drawn and lost alone have two places each among the eight masks; the two free masks
        // have one each, so the coder gets choices to make without the single codes becoming rare.
        const uint8_t mask = masks[next() % 8];
        // About one draw in sixteen gives a length from 0 to 2999, the rest give 1 to 3. A length
        // of 0 adds nothing and the outer loop draws again.
        const uint64_t length = next() % 16 == 0 ? next() % 3000 : 1 + next() % 3;
        for (uint64_t i = 0; i < length && allowed.size() < KQK_POSITIONS; ++i) allowed.push_back(mask);
    }
    // 13 is in the list so that blocks also start at offsets that are not multiples of a power of
    // two.
    for (const uint16_t blockBytes : {uint16_t(8), uint16_t(13), uint16_t(256)}) {
        tbgen::TripleEncoder encoder(KQK_POSITIONS, blockBytes);
        for (uint8_t a : allowed) encoder.add(a);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(encoder.finish(file, error)) << error;
        ScratchDirectory dir;
        writeBytes(dir.file("TRIPLE.Kwq"), file);
        loadOnly(dir.path());
        ASSERT_EQ(tripleBases.count, 1) << blockBytes;
        const TripleBaseRecord& r = tripleBases.records[0];
        EXPECT_EQ(r.blockBytes, blockBytes);
        // Guards the test itself: with few blocks the search would have next to nothing to choose
        // from.
        if (blockBytes == 8) {
            EXPECT_GT(r.blockCount, 10u);
        }
        // The masks give code c the bit 1 << (c - 1), so code 3 is tested against 4. A position
        // with a free mask passes with any code its mask lists, since the coder may pick whichever
        // makes the runs longer.
        for (uint32_t n = 0; n < KQK_POSITIONS; ++n)
            ASSERT_TRUE(allowed[n] & (1 << (tripleLookup(r, n) - 1))) << "block size " << blockBytes << ", number " << n;
    }
}

TEST_F(TripleBaseTest, CoderWritesOneValueWhenOneCodeFitsEverywhere) {
    tbgen::TripleEncoder encoder(KQK_POSITIONS);
    // Two positions in three insist on lost and the others accept anything, so lost fits all of
    // them and the file shrinks to two bytes: the code, and a 0 in place of a second code.
    for (uint32_t n = 0; n < KQK_POSITIONS; ++n) encoder.add(n % 3 ? tbgen::ALLOW_LOST : tbgen::ALLOW_ANY);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encoder.finish(file, error)) << error;
    EXPECT_EQ(file, (std::vector<uint8_t>{TRIPLE_LOST, 0}));
}

// A one-value file answers every position of its material, also one whose
// king pair has no king number; a multi-value file has no number there.
TEST_F(TripleBaseTest, OneValueHeaderAnswersEveryPositionOfItsMaterial) {
    ScratchDirectory dir;
    // The 0 after the first code makes this a one-value file. The two bytes behind it change
    // nothing: the file still loads, unlike a multi-value file, whose size has to match its header
    // exactly.
    writeBytes(dir.file("TRIPLE.Kwrbr"), {TRIPLE_DRAWN, 0, 0x55, 0x55});
    loadOnly(dir.path());
    ASSERT_EQ(tripleBases.count, 1);
    EXPECT_EQ(tripleBases.records[0].valueCodes[0], TRIPLE_DRAWN);
    EXPECT_EQ(tripleBases.records[0].valueCodes[1], 0);
    // Kings side by side: White Kd4, Black Ke5; rooks a1 (White) and h8.
    const TotalBaseKey touching{{TB_ROOK, TB_ROOK + TB_OTHER_SIDE}, {A1, H8}, 2, WHITE, D4, E5, false};
    // The material is found as record 0 although the kings touch. The number is not compared,
    // because there is no king number it could be built from.
    int32_t id = -1;
    int64_t number = -1;
    EXPECT_TRUE(tripleIndexOf(touching, id, number));
    EXPECT_EQ(id, 0);
    Position& p = setBoard({{E1, WHITE_KING}, {E8, BLACK_KING}, {A1, WHITE_ROOK}, {H7, BLACK_ROOK}}, BLACK);
    // 9 is not a result a probe gives (-1, 0 or 1), so the check also shows that the probe wrote
    // its answer.
    int result = 9;
    const uint64_t hits = p.tbHits;
    EXPECT_TRUE(probeTripleBase(p, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(p.tbHits, hits + 1);
}

// A KQK file in which one position is won and every other drawn: the probe
// finds that position seen from either side, and only it.
TEST_F(TripleBaseTest, ProbeFindsThePositionFromEitherSide) {
    const SlotPlacement special{WHITE, C3, A8, {H2, 0, 0, 0}};
    const uint8_t codes[4] = {TB_QUEEN, 0, 0, 0};
    const int64_t number = tripleNumber(layoutOf(codes), special);
    // A negative number would equal no n in the loop below, and the file would hold draws
    // throughout.
    ASSERT_GE(number, 0);
    tbgen::TripleEncoder encoder(KQK_POSITIONS, 16);
    for (uint32_t n = 0; n < KQK_POSITIONS; ++n) encoder.add(n == number ? tbgen::ALLOW_WON : tbgen::ALLOW_DRAWN);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encoder.finish(file, error)) << error;
    ScratchDirectory dir;
    writeBytes(dir.file("TRIPLE.Kwq"), file);
    loadOnly(dir.path());
    struct Case {
        std::vector<PlacedPiece> pieces;
        Color sideToMove;
        int result;
    };
    // Results are seen from the side to move, so Black with the queen also reads 1. The second
    // case maps files c, a, h to f, h, a; the third flips ranks, c3 to c6 and a8 to a1. The last
    // moves the queen one square, which gives another number and therefore a draw.
    const Case cases[] = {
        {{{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_QUEEN}}, WHITE, 1},
        {{{F3, WHITE_KING}, {H8, BLACK_KING}, {A2, WHITE_QUEEN}}, WHITE, 1},  // mirrored across the files
        {{{C6, BLACK_KING}, {A1, WHITE_KING}, {H7, BLACK_QUEEN}}, BLACK, 1},  // colours swapped
        {{{C3, WHITE_KING}, {A8, BLACK_KING}, {H3, WHITE_QUEEN}}, WHITE, 0},
    };
    for (const Case& c : cases) {
        Position& p = setBoard(c.pieces, c.sideToMove);
        int result = 9;
        EXPECT_TRUE(probeTripleBase(p, result));
        EXPECT_EQ(result, c.result);
    }
    // No TripleBase for the material: no answer, no hit counted.
    Position& rook = setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_ROOK}}, WHITE);
    // Read after the board is set up, so that only the probe can account for a difference.
    const uint64_t hits = rook.tbHits;
    int result = 9;
    EXPECT_FALSE(probeTripleBase(rook, result));
    EXPECT_EQ(rook.tbHits, hits);
}

// The parts of a sound KQK file: two blocks of 16 bytes, every position drawn.
TripleFileParts soundKqkParts() {
    TripleFileParts parts;
    parts.positionCount = KQK_POSITIONS;
    parts.blockBytes = 16;
    // Both entries name the code of state 1. The second block starts in state 1 again, although
    // the first one ended in state 2, so its token has to lead to state 2 anew.
    parts.entries = {0 << 2 | TRIPLE_WON, 100 << 2 | TRIPLE_WON};
    // From state 1: a run of 100 in state 2 (4 + 3 << 5); then the rest.
    parts.blocks = {0x84, 0x03};
    parts.blocks.resize(16, 0);
    // The run of 29568 - 100 = 29468 needs three bytes: five bits, then seven, then what is left.
    // 29468 splits into 28, 24 and 7, since 28 + 24 * 32 + 7 * 4096 = 29468, which gives the bytes
    // 0x9C, 0x98 and 0x07.
    const uint32_t rest = KQK_POSITIONS - 100;
    parts.blocks.push_back(uint8_t(0x80 | (rest & 31)));
    parts.blocks.push_back(uint8_t(0x80 | ((rest >> 5) & 127)));
    parts.blocks.push_back(uint8_t(rest >> 12));
    parts.blocks.resize(32, 0);
    return parts;
}

TEST_F(TripleBaseTest, SoundHandMadeFileLoads) {
    ScratchDirectory dir;
    writeBytes(dir.file("TRIPLE.Kwq"), tripleFile(soundKqkParts()));
    const std::string out = loadOnly(dir.path());
    // 32 is the data size, two blocks of 16 bytes, and the last figure agrees with the number of
    // blocks.
    EXPECT_NE(out.find("info string 1 VantelTripleBases (1mb): 32 data 4+2 indici\n"), std::string::npos) << out;
    Position& p = setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_QUEEN}}, WHITE);
    int result = 9;
    EXPECT_TRUE(probeTripleBase(p, result));
    EXPECT_EQ(result, 0);
}

TEST_F(TripleBaseTest, DamagedFilesAreLeftOutWithTheirReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh sound file and changes what it names, so the reason reported
    // comes from that change. The parameter is auto because every lambda has a type of its own.
    const auto add = [&](const char* what, auto change, const char* reason) {
        TripleFileParts parts = soundKqkParts();
        change(parts);
        cases.push_back({what, tripleFile(parts), reason});
    };
    add("block size 0", [](TripleFileParts& p) { p.blockBytes = 0; }, "block size 0");
    add("value code 0", [](TripleFileParts& p) { p.codes[2] = 0; }, "a value code outside 1..3");
    add("value code 4", [](TripleFileParts& p) { p.codes[0] = 4; }, "a value code outside 1..3");
    // Turning codes[2] into drawn takes lost out of the header; the second entry then names the
    // code that is gone.
    add("a code not listed", [](TripleFileParts& p) { p.codes[2] = TRIPLE_DRAWN; p.entries[1] = 100 << 2 | TRIPLE_LOST; },
        "a block entry names a value code the header does not list");
    add("entry code 0", [](TripleFileParts& p) { p.entries[1] = 100 << 2; },
        "a block entry names a value code the header does not list");
    // The data grows to three blocks along with the entries, so that the sizes agree and the order
    // of the starts is what gets refused.
    add("blocks out of order", [](TripleFileParts& p) {
            p.entries = {0 << 2 | 1, 200 << 2 | 1, 100 << 2 | 1};
            p.blocks.resize(48, 0);
        }, "blocks out of order");
    add("two blocks at one start", [](TripleFileParts& p) { p.entries[1] = 0 << 2 | 1; }, "blocks out of order");
    add("first block later", [](TripleFileParts& p) { p.entries[0] = 5 << 2 | 1; },
        "the first block does not start at position 0");
    // KQK_POSITIONS is one more than the last number, the smallest start that is out of range.
    add("block past the end", [](TripleFileParts& p) { p.entries[1] = KQK_POSITIONS << 2 | 1; },
        "a block starts past the last position");
    add("position count", [](TripleFileParts& p) { p.positionCount -= 1; }, "position count does not match the material");
    // Header and data shrink together, so the file size still matches its header and the count of
    // 31 bytes in blocks of 16 is what fails.
    add("data not whole blocks", [](TripleFileParts& p) { p.dataBytes = 31; p.blocks.resize(31); },
        "data size not a whole number of blocks");
    // 0 is a multiple of 16, yet it is refused with the same reason: a file with several values
    // needs at least one block.
    add("no data", [](TripleFileParts& p) { p.dataBytes = 0; p.entries.clear(); p.blocks.clear(); },
        "data size not a whole number of blocks");
    // 48 would be three whole blocks and passes as a block count, but the file has no bytes for
    // the third.
    add("data size larger than the file", [](TripleFileParts& p) { p.dataBytes = 48; },
        "file size does not match its header");
    std::vector<uint8_t> shorter = tripleFile(soundKqkParts());
    shorter.pop_back();
    cases.push_back({"one byte short", shorter, "file size does not match its header"});
    std::vector<uint8_t> longer = tripleFile(soundKqkParts());
    longer.push_back(0);
    cases.push_back({"one byte more", longer, "file size does not match its header"});
    std::vector<uint8_t> cut = tripleFile(soundKqkParts());
    cut.resize(10);
    cases.push_back({"header cut", cut, "header cut short"});
    cases.push_back({"empty", {}, "header cut short"});
    cases.push_back({"one byte", {TRIPLE_WON}, "header cut short"});
    cases.push_back({"one value of code 4", {4, 0}, "a value code outside 1..3"});
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeBytes(dir.file("TRIPLE.Kwq"), c.file);
        const std::string out = loadOnly(dir.path());
        const std::string line =
            "info string VantelTripleBase " + dir.path() + "/TRIPLE.Kwq unusable: " + c.reason + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << c.what << ":\n" << out;
        // The totals line appears even when nothing was loaded, and a refused file adds nothing to
        // its counts.
        EXPECT_NE(out.find("info string 0 VantelTripleBases (1mb): 0 data 0+0 indici\n"), std::string::npos) << c.what;
        EXPECT_EQ(tripleBases.count, 0) << c.what;
        Position& p = setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_QUEEN}}, WHITE);
        int result = 9;
        EXPECT_FALSE(probeTripleBase(p, result)) << c.what;
    }
}

// Of two files with one material the later one answers; a damaged later
// one is left out and the earlier one keeps answering.
TEST_F(TripleBaseTest, DamagedLaterFileLeavesTheEarlierOneInPlace) {
    ScratchDirectory dir;
    writeBytes(dir.file("TRIPLE.Kwq"), {TRIPLE_WON, 0});
    // Upper-case letters sort before lower-case ones, which makes triple.Kwq the later file. The
    // two names need a file system that tells case apart; elsewhere the second write would replace
    // the first. The 7 is outside the value codes 1 to 3.
    writeBytes(dir.file("triple.Kwq"), {TRIPLE_WON, 7});
    loadOnly(dir.path());
    EXPECT_EQ(tripleBases.count, 1);
    Position& p = setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_QUEEN}}, WHITE);
    int result = 9;
    EXPECT_TRUE(probeTripleBase(p, result));
    EXPECT_EQ(result, 1);
    writeBytes(dir.file("triple.Kwq"), {TRIPLE_LOST, 0});
    loadOnly(dir.path());
    // Both files keep a record; the signature entry of the material points to the later one, hence
    // -1 from the same board that gave 1 before.
    EXPECT_EQ(tripleBases.count, 2);
    EXPECT_TRUE(probeTripleBase(p, result));
    EXPECT_EQ(result, -1);
}

TEST_F(TripleBaseTest, ScanMessagesSubdirectoriesAndNamesAsFound) {
    ScratchDirectory dir;
    std::filesystem::create_directory(dir.file("4"));
    writeBytes(dir.file("4/triple.kwqbr"), {TRIPLE_WON, 0});  // opened under the lower-case name
    writeBytes(dir.file("TRIPLE.Kwq.part"), {TRIPLE_WON, 0});
    // The link is listed in the directory but cannot be opened, which gives the plain "No file"
    // line, whereas the directory named TRIPLE.Kwn leaves no line at all.
    std::filesystem::create_symlink("nowhere", dir.file("TRIPLE.Kwr"));
    std::filesystem::create_directory(dir.file("TRIPLE.Kwn"));  // a directory is no file
    // A line feed in a name is shown escaped: it cannot start a protocol line.
    writeBytes(dir.file("TRIPLE.Kx\nbestmove a1a1"), {TRIPLE_WON, 0});
    const std::string d = dir.path();
    const std::string out = loadOnly(d);
    // The whole output is compared, so the order counts too: the files of the directory itself by
    // name, then the subdirectories 2, 3, 4, 5 and Z. A missing one gets its line and the scan
    // goes on. The one-value file adds 1 to the files and 0 to the data.
    const std::string expected = "info string Reading directory " + d + "\n" +
                                 "info string VantelTripleBase " + d + "/TRIPLE.Kwq.part unusable: not a material name\n" +
                                 "No file " + d + "/TRIPLE.Kwr\n" +
                                 "info string VantelTripleBase " + d +
                                 "/TRIPLE.Kx\\x0abestmove a1a1 unusable: not a material name\n" +
                                 "info string Reading directory " + d + "/2\n" +
                                 "info string Directory " + d + "/2 not found\n" +
                                 "info string Reading directory " + d + "/3\n" +
                                 "info string Directory " + d + "/3 not found\n" +
                                 "info string Reading directory " + d + "/4\n" +
                                 "info string Reading directory " + d + "/5\n" +
                                 "info string Directory " + d + "/5 not found\n" +
                                 "info string Reading directory " + d + "/Z\n" +
                                 "info string Directory " + d + "/Z not found\n" +
                                 "info string 1 VantelTripleBases (1mb): 0 data 0+0 indici\n";
    EXPECT_EQ(out, expected);
    ASSERT_EQ(tripleBases.count, 1);
    EXPECT_STREQ(tripleBases.records[0].name, "Qr");
    EXPECT_TRUE(tablebaseFlags.tripleBasesLoaded);
}

TEST_F(TripleBaseTest, MissingDirectoryStillSetsTheFlag) {
    const std::string out = loadOnly("no-such-triplebase-directory");
    EXPECT_NE(out.find("info string Directory no-such-triplebase-directory not found\n"), std::string::npos);
    EXPECT_NE(out.find("info string 0 VantelTripleBases (1mb): 0 data 0+0 indici\n"), std::string::npos);
    // The flag says that a load has run, not that it found a file.
    EXPECT_TRUE(tablebaseFlags.tripleBasesLoaded);
}

// The second load replaces the first: its files only, its totals only.
TEST_F(TripleBaseTest, LoadingTwiceKeepsOnlyTheSecondLoad) {
    ScratchDirectory first, second;
    writeBytes(first.file("TRIPLE.Kwq"), tripleFile(soundKqkParts()));
    writeBytes(first.file("TRIPLE.Kwr"), {TRIPLE_WON, 0});
    // Three blocks: 100 positions drawn, 100 more drawn, the rest lost.
    TripleFileParts knight = soundKqkParts();
    // The third entry starts at 200 in the code of state 2, so its token has to leave state 2,
    // while the second still starts at 100 in state 1.
    knight.entries.push_back(200 << 2 | TRIPLE_DRAWN);
    // Cuts back to the first block; the same two bytes, padded to 32, then become the second
    // block, again a run of 100.
    knight.blocks.resize(16);
    for (const uint8_t b : {0x84, 0x03}) knight.blocks.push_back(b);
    knight.blocks.resize(32, 0);
    // 29568 - 200 = 29368 splits into 24, 21 and 7 (24 + 21 * 32 + 7 * 4096). With 0x40 set for
    // the larger other state the bytes are 0xD8, 0x95 and 0x07.
    const uint32_t rest = KQK_POSITIONS - 200;
    knight.blocks.push_back(uint8_t(0x40 | 0x80 | (rest & 31)));  // from state 2 to the larger other, 3
    knight.blocks.push_back(uint8_t(0x80 | ((rest >> 5) & 127)));
    knight.blocks.push_back(uint8_t(rest >> 12));
    knight.blocks.resize(48, 0);
    writeBytes(second.file("TRIPLE.Kwn"), tripleFile(knight));
    EXPECT_NE(loadOnly(first.path()).find("info string 2 VantelTripleBases (1mb): 32 data 4+2 indici\n"),
              std::string::npos);
    const std::string out = loadOnly(second.path());
    // 3 blocks take a table of 4 entries.
    EXPECT_NE(out.find("info string 1 VantelTripleBases (1mb): 48 data 4+3 indici\n"), std::string::npos) << out;
    EXPECT_EQ(tripleBases.count, 1);
    int result = 9;
    // The queen and rook entries of the first load must be gone from the signature table; left
    // behind, they would point at a record that now belongs to the knight.
    EXPECT_FALSE(probeTripleBase(setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_QUEEN}}, WHITE), result));
    EXPECT_FALSE(probeTripleBase(setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_ROOK}}, WHITE), result));
    EXPECT_TRUE(probeTripleBase(setBoard({{C3, WHITE_KING}, {A8, BLACK_KING}, {H2, WHITE_KNIGHT}}, WHITE), result));
}

// 1025 files: the 1024 first in name order are loaded, the last one gets its line.
TEST_F(TripleBaseTest, MoreThan1024FilesLeaveTheRestOut) {
    ScratchDirectory dir;
    // Eleven letters give 11 * 11 * 11 = 1331 names, more than enough. The same pieces in another
    // order, such as BNQ and NBQ, are separate files and take a record each.
    const std::string letters = "BNPQRZbnpqr";
    std::vector<std::string> names;
    for (char a : letters)
        for (char b : letters)
            for (char c : letters) names.push_back(std::string("TRIPLE.") + a + b + c);
    std::sort(names.begin(), names.end());
    // The last name kept has index 1024 = 8 * 121 + 5 * 11 + 1, which is TRIPLE.pZN, the one file
    // that no longer fits.
    names.resize(1025);
    for (const std::string& name : names) writeBytes(dir.file(name), {TRIPLE_DRAWN, 0});
    const std::string out = loadOnly(dir.path());
    EXPECT_EQ(tripleBases.count, 1024);
    EXPECT_NE(out.find("info string VantelTripleBase " + dir.file(names.back()) + " not loaded: the table holds 1024\n"),
              std::string::npos);
    EXPECT_NE(out.find("info string 1024 VantelTripleBases (5mb): 0 data 0+0 indici\n"), std::string::npos);
}

}  // namespace
