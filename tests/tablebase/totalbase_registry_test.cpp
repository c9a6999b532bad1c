// TotalBase registry, probe and block cache on files made by the tests:
// the registry lines, blocked pawn pairs, the cache, 4 GB wrap points and
// damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tablebase/totalbase.h"
#include "tablebase/totalbase_blocks.h"
#include "tablebase/totalbase_support.h"
#include "tbgen/generator.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// The byte every position number of the pattern tables holds.
uint8_t patternByte(uint64_t number) { return uint8_t(3 + number % 200); }

// A TotalBase whose bytes follow the pattern, written by the generator's writer.
void writePatternTotalBase(const std::string& directory, const std::string& name, uint32_t entrySpan = 65536) {
    tbgen::Table table;
    table.name = name;
    table.layout = layoutOfName(name);
    table.bytes.resize(table.layout.positionCount);
    for (uint64_t n = 0; n < table.bytes.size(); ++n) table.bytes[n] = patternByte(n);
    std::string error;
    ASSERT_TRUE(tbgen::Generator::writeTable(table, directory, entrySpan, 1, error)) << error;
}

// The lines of the subdirectory scans; `present` names the one that exists
// and what it registers.
std::string subdirectoryLines(const std::string& d, const std::string& present = "",
                              const std::string& registered = "") {
    std::string lines;
    for (const std::string sub : {"3", "4", "5", "6", "Z"}) {
        lines += "info string Reading directory " + d + "/" + sub + "\n";
        lines += sub == present ? registered : "info string Directory " + d + "/" + sub + " not found\n";
    }
    return lines;
}

TEST(TotalBaseRegistry, LinesOfAScanByteForByte) {
    ScratchDirectory dir;
    const std::string& d = dir.path();
    writeConstantTotalBase(d, "KQKR", 7);
    std::filesystem::copy_file(dir.file("zUROD.KQKR"), dir.file("zurod.kqkr"));  // the same material again
    std::filesystem::create_symlink("missing-file", dir.file("zUROD.KRK"));       // listed, but cannot be opened
    writeBytes(dir.file("zUROD.KBK"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    writeBytes(dir.file("notes.txt"), {1});
    std::filesystem::create_directory(dir.file("zUROD.KNKN"));  // a directory is no TotalBase
    std::filesystem::create_directory(dir.file("4"));
    writeConstantTotalBase(d + "/4", "KNK", 2);

    std::string expected = "info string Reading directory " + d + "\n" +
                           "info string Register VantelTotalBase #0 KBK\n"
                           "DATA failed " + d + "/zUROD.KBK\n"
                           "info string Register VantelTotalBase #1 KQKR\n"
                           "info string Register VantelTotalBase #2 KRK\n"
                           "FOPEN failed " + d + "/zUROD.KRK\n";
    // KQKR: 29 blocks and one more entry; KNK: one block and one more.
    expected += subdirectoryLines(d, "4", "info string Register VantelTotalBase #3 KNK\n") +
                "info string 4 VantelTotalBases registered with 32 indici 0mb\n";
    EXPECT_EQ(registerOnly(d), expected);

    // A second push of the button replaces the first registration: the same
    // scan, the same numbers.
    EXPECT_EQ(outputOf([&] { registerTotalBases(d.c_str()); }), expected);
    Position& p = positionOf(tbgen::Board{{H8, A1}, {{D4, TB_QUEEN, WHITE}, {E7, TB_ROOK, BLACK}}, 2, 0}, WHITE);
    EXPECT_EQ(probeTotalBase(p), 7);
}

// A directory mended after a bad start is taken at the next push: the
// files of the first push are forgotten with their cached blocks, and an
// empty directory text then registers nothing at all.
TEST(TotalBaseRegistry, ASecondPushReplacesTheFirst) {
    ScratchDirectory dir;
    const std::string& d = dir.path();
    writeConstantTotalBase(d, "KQK", 5);
    std::filesystem::remove(dir.file("COMP.KQK"));
    const tbgen::Board b{{E8, E1}, {{D4, TB_QUEEN, WHITE}}, 1, 0};
    registerOnly(d);
    EXPECT_EQ(outputOf([&] { EXPECT_EQ(probeTotalBase(positionOf(b, WHITE)), 0); }),
              "info string VantelTotalBase " + d + "/COMP.KQK unusable: cannot be opened\n");

    writeConstantTotalBase(d, "KQK", 9);
    outputOf([&] { EXPECT_EQ(registerTotalBases(d.c_str()), 1); });
    EXPECT_EQ(probeTotalBase(positionOf(b, WHITE)), 9);

    // New files of the same material under the same id: the cached block is not theirs.
    writeConstantTotalBase(d, "KQK", 11);
    outputOf([&] { registerTotalBases(d.c_str()); });
    EXPECT_EQ(probeTotalBase(positionOf(b, WHITE)), 11);

    EXPECT_EQ(outputOf([&] { EXPECT_EQ(registerTotalBases(""), 0); }),
              "info string 0 VantelTotalBases registered with 0 indici 0mb\n");
    EXPECT_EQ(probeTotalBase(positionOf(b, WHITE)), 0);
}

TEST(TotalBaseRegistry, MissingDirectory) {
    EXPECT_EQ(registerOnly("no-such-directory"),
              "info string Reading directory no-such-directory\n"
              "info string Directory no-such-directory not found\n" +
                  subdirectoryLines("no-such-directory") +
                  "info string 0 VantelTotalBases registered with 0 indici 0mb\n");
    // Control characters of a directory text never reach the output as such.
    EXPECT_EQ(registerOnly("no\rsuch\x7f"),
              "info string Reading directory no\\x0dsuch\\x7f\n"
              "info string Directory no\\x0dsuch\\x7f not found\n" +
                  subdirectoryLines("no\\x0dsuch\\x7f") +
                  "info string 0 VantelTotalBases registered with 0 indici 0mb\n");
}

// Materials for many index files: one to four units of the eleven codes.
std::vector<std::string> manyMaterials() {
    const std::string letters = " QRBNPZqrbnp";  // the blank: no unit
    std::vector<std::string> names;
    for (size_t a = 0; a < letters.size(); ++a)
        for (size_t b = a; b < letters.size(); ++b)
            for (size_t c = b; c < letters.size(); ++c)
                for (size_t e = std::max<size_t>(c, 1); e < letters.size(); ++e) {
                    std::string upper, lower;
                    for (size_t i : {a, b, c, e}) {
                        if (i == 0) continue;
                        const char letter = letters[i];
                        (std::islower(letter) ? lower : upper) += char(std::toupper(letter));
                    }
                    names.push_back("K" + upper + "K" + lower);
                }
    return names;
}

TEST(TotalBaseRegistry, TheRegistryHolds1024AndSaysWhichFilesItLeavesOut) {
    ScratchDirectory dir;
    const std::vector<std::string> names = manyMaterials();
    ASSERT_GT(names.size(), 1030u);
    for (const std::string& name : names) writeBytes(dir.file("zUROD." + name), {});
    const std::string output = registerOnly(dir.path());
    EXPECT_EQ(totalBaseRegistry.count, 1024);
    size_t leftOut = 0;
    for (size_t at = 0; (at = output.find("not registered: the registry holds 1024\n", at)) != std::string::npos; ++at)
        ++leftOut;
    EXPECT_EQ(leftOut, names.size() - 1024);
    EXPECT_NE(output.find("info string 1024 VantelTotalBases registered with 0 indici 0mb\n"), std::string::npos);
}

TEST(TotalBaseRegistry, TheSixtyFourthOpeningClosesEveryDataFile) {
    ScratchDirectory dir;
    const std::vector<std::string> names = manyMaterials();
    for (int i = 0; i < 66; ++i) {
        writeBytes(dir.file("zUROD." + names[size_t(i)]), {});
        writeBytes(dir.file("COMP." + names[size_t(i)]), {1});
    }
    registerOnly(dir.path());
    TotalBaseRegistry& registry = totalBaseRegistry;
    ASSERT_EQ(registry.count, 66);
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(openTotalBaseDataFile(registry.records[i]));
    EXPECT_EQ(registry.openFileCount, 63);
    ASSERT_TRUE(openTotalBaseDataFile(registry.records[63]));
    EXPECT_EQ(registry.openFileCount, 1);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(registry.records[i].dataFile, NO_FILE) << i;
    EXPECT_NE(registry.records[63].dataFile, NO_FILE);
    ASSERT_TRUE(openTotalBaseDataFile(registry.records[64]));
    EXPECT_EQ(registry.openFileCount, 2);
    EXPECT_NE(registry.records[63].dataFile, NO_FILE);
}

TEST(TotalBaseProbe, BlockedPairNumbersFromBothSides) {
    ScratchDirectory dir;
    writePatternTotalBase(dir.path(), "KZK");
    registerOnly(dir.path());
    // White pawn d4 and Black pawn d5, kings h1 and a8: numbers worked by hand.
    const tbgen::Board b{{A8, H1}, {{D4, TB_PAWN, WHITE}, {D5, TB_PAWN, BLACK}}, 2, 0};
    EXPECT_EQ(probeTotalBase(positionOf(b, WHITE)), patternByte(1579 * 40 + 19));
    EXPECT_EQ(probeTotalBase(positionOf(b, BLACK)), patternByte(1579 * 40 + 20));
}

// Two pairs side by side on d4/d5 and e4/e5: d4 is a pair unit with the
// e-pawns on their own; without a table for that, no pair is tried.
TEST(TotalBaseProbe, PairsAreTriedFirstThenThePawnsAlone) {
    ScratchDirectory withPair, withoutPair;
    writeConstantTotalBase(withPair.path(), "KZPKP", 5);
    writeConstantTotalBase(withPair.path(), "KPPKPP", 9);
    writeConstantTotalBase(withoutPair.path(), "KPPKPP", 9);
    const tbgen::Board b{{A8, H1}, {{D4, TB_PAWN, WHITE}, {E4, TB_PAWN, WHITE}, {D5, TB_PAWN, BLACK}}, 3, 0};
    Position& p = positionOf(b, WHITE);
    p.board[E5] = BLACK_PAWN;  // a fourth unit: the board helper holds three
    rebuildFromBoard(p);
    registerOnly(withPair.path());
    EXPECT_EQ(probeTotalBase(p), 5);
    registerOnly(withoutPair.path());
    EXPECT_EQ(probeTotalBase(p), 9);
    // Five units find nothing, with or without pairs.
    p.board[A2] = WHITE_PAWN;
    rebuildFromBoard(p);
    EXPECT_EQ(probeTotalBase(p), 0);
}

TEST(BlockCache, SizeIsAPowerOfTwoWithFourLinesPerMegabyte) {
    const struct {
        int32_t asked, used;
    } cases[] = {{3, 2}, {1, 1}, {1024, 1024}, {1000, 512}, {0, 1}};
    for (const auto& c : cases) {
        int32_t used = 0;
        EXPECT_EQ(outputOf([&] { used = resizeBlockCache(c.asked); }),
                  "TotalBaseCache is " + std::to_string(c.used) + "mb + (1mb)\n");
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(blockCache.cacheLines, uint32_t(4 * c.used));
    }
    resizeBlockCache(1);
}

// A miss goes into the way the miss count picks, at that way's line; the
// next request for the block is a hit.
TEST(BlockCache, MissesFillTheWayTheirCountPicksAndHitsFindThem) {
    ScratchDirectory dir;
    writePatternTotalBase(dir.path(), "KPK");
    registerOnly(dir.path());
    outputOf([] { resizeBlockCache(2); });
    TotalBaseRecord& record = totalBaseRegistry.records[0];
    for (uint32_t block = 0; block < 2; ++block) {
        const uint64_t misses = blockCache.missCounter + 1;
        const uint8_t* first = getBlock(record, block);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(blockCache.missCounter, misses);
        uint64_t sum = 0;
        for (int k = 0; k < 16; ++k) sum += misses >> k;
        const int way = int(sum & 3);
        const uint64_t id = uint64_t(record.id), b = block, mask = blockCache.cacheLines - 1;
        const uint64_t line[4] = {(id * 123 + b * 321) & mask, (b * 557 + id * 179) & mask,
                                  (id * 671 + b * 409) & mask, (id * 773 + b * 187) & mask};
        EXPECT_EQ(blockCache.tag[way][line[way]], b | id << 32);
        EXPECT_EQ(getBlock(record, block), first);
        EXPECT_EQ(blockCache.missCounter, misses);
        for (uint32_t i = 0; i < 65536 && block * 65536 + i < record.layout.positionCount; i += 4099)
            ASSERT_EQ(first[i], patternByte(block * 65536 + i));
    }
    outputOf([] { resizeBlockCache(1); });
}

// Both entry spans read the same bytes through the registry.
TEST(TotalBaseProbe, BothEntrySpansReadTheSameBytes) {
    for (uint32_t span : {65536u, 1048576u}) {
        ScratchDirectory dir;
        writePatternTotalBase(dir.path(), "KRKN", span);
        registerOnly(dir.path());
        TotalBaseRecord& record = totalBaseRegistry.records[0];
        ASSERT_EQ(record.entrySpan, span);
        for (uint64_t n = 0; n < record.layout.positionCount; n += 997) {
            const uint8_t* block = getBlock(record, uint32_t(n >> 16));
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(block[n & 0xFFFF], patternByte(n)) << span << " " << n;
        }
    }
}

// The data file made sparse past 4 GB: the first unit straddles the boundary,
// the second starts after it, so its index entry is smaller than the one
// before (a wrap point) and is read at 4 GB + entry.
TEST(TotalBaseProbe, UnitsPastAWrapPointAreReadAbove4GB) {
    ScratchDirectory source, dir;
    writePatternTotalBase(source.path(), "KPK");
    const std::vector<uint8_t> data = readBytes(source.file("COMP.KPK"));
    const std::vector<uint8_t> index = readBytes(source.file("zUROD.KPK"));
    ASSERT_EQ(index.size(), 16u + 3 * 4);
    const uint32_t firstSize = uint32_t(index[20] | index[21] << 8 | index[22] << 16 | index[23] << 24);
    const uint64_t start = (uint64_t(1) << 32) - firstSize / 2;
    const int fd = ::open64(dir.file("COMP.KPK").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool written = ::pwrite64(fd, data.data(), data.size(), off64_t(start)) == ssize_t(data.size());
    ::close(fd);
    if (!written) GTEST_SKIP() << "the file system cannot hold a sparse file past 4 GB";
    writeBytes(dir.file("zUROD.KPK"), indexFile(65536, {uint32_t(start), uint32_t(start + firstSize),
                                                        uint32_t(start + data.size())}));
    registerOnly(dir.path());
    const TotalBaseRecord& record = totalBaseRegistry.records[0];
    EXPECT_EQ(record.wrapPoints[0], 1u);
    EXPECT_EQ(record.wrapPoints[1], NO_WRAP_POINT);
    std::string output;
    for (uint32_t block = 0; block < 2; ++block) {
        const uint8_t* bytes = nullptr;
        output += outputOf([&] { bytes = getBlock(totalBaseRegistry.records[0], block); });
        ASSERT_NE(bytes, nullptr) << output;
        EXPECT_EQ(bytes[100], patternByte(block * 65536 + 100));
    }
    // And through the probe: White king e1, Black king e8, White pawn e2, with
    // the pawn's side to move: one position of the first block.
    const tbgen::Board b{{E8, E1}, {{E2, TB_PAWN, WHITE}}, 1, 0};
    const int64_t number = positionNumber(record.layout, {WHITE, E1, E8, {E2, 0, 0, 0}});
    EXPECT_EQ(probeTotalBase(positionOf(b, WHITE)), patternByte(uint64_t(number)));
    EXPECT_EQ(output, "");
}

// ---- damaged files ----

struct DamageCase {
    const char* name;
    uint32_t entrySpan;
    std::function<void(const ScratchDirectory&)> damage;
    const char* registrationLine;  // expected during registration, or null
    const char* probeLine;         // expected once over two probes, or null
};

std::vector<uint8_t> withWord(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
    return bytes;
}

const DamageCase DAMAGE_CASES[] = {
    {"data file missing", 65536, [](const ScratchDirectory& d) { std::filesystem::remove(d.file("COMP.KQK")); },
     nullptr, "COMP.KQK unusable: cannot be opened"},
    {"data file cut short", 65536,
     [](const ScratchDirectory& d) { std::filesystem::resize_file(d.file("COMP.KQK"), 40); }, nullptr,
     "COMP.KQK unusable: offset past the end"},
    {"unit larger than the buffer", 65536,
     [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), indexFile(65536, {0, 3u << 20})); }, nullptr,
     "COMP.KQK unusable: unit larger than the buffer"},
    {"empty unit", 65536,
     [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), indexFile(65536, {8, 8})); }, nullptr,
     "COMP.KQK unusable: unit offsets out of order"},
    {"origin out of range", 65536,
     [](const ScratchDirectory& d) {
         writeBytes(d.file("COMP.KQK"), withWord(readBytes(d.file("COMP.KQK")), 0, 0x7FFFFFFF));
     },
     nullptr, "COMP.KQK unusable: damaged block"},
    {"code longer than 24 bits", 65536,
     [](const ScratchDirectory& d) {
         std::vector<uint8_t> data = readBytes(d.file("COMP.KQK"));
         data[12] = 25;  // the length of the first block's first code
         writeBytes(d.file("COMP.KQK"), data);
     },
     nullptr, "COMP.KQK unusable: damaged block"},
    {"symbol count out of range", 65536,
     [](const ScratchDirectory& d) {
         writeBytes(d.file("COMP.KQK"), withWord(readBytes(d.file("COMP.KQK")), 4, 0x00FFFFFF));
     },
     nullptr, "COMP.KQK unusable: damaged block"},
    {"block directory out of range", 1048576,
     [](const ScratchDirectory& d) {
         writeBytes(d.file("COMP.KQK"), withWord(readBytes(d.file("COMP.KQK")), 0, 0x10000));
     },
     nullptr, "COMP.KQK unusable: block directory out of range"},
    {"index cut short", 65536,
     [](const ScratchDirectory& d) {
         std::vector<uint8_t> index = readBytes(d.file("zUROD.KQK"));
         index.pop_back();  // the last entry loses two of its bytes
         index.pop_back();
         writeBytes(d.file("zUROD.KQK"), index);
     },
     "zUROD.KQK unusable: index cut short", nullptr},
    {"entry span", 65536,
     [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), indexFile(12345, {0, 10})); },
     "zUROD.KQK unusable: entry span neither 65536 nor 1048576", nullptr},
    {"too few entries", 65536, [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), indexFile(65536, {0})); },
     "zUROD.KQK unusable: too few entries for the material", nullptr},
    {"nine wrap points", 65536,
     [](const ScratchDirectory& d) {
         writeBytes(d.file("zUROD.KQK"), indexFile(65536, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
     },
     "zUROD.KQK unusable: more than 8 wrap points", nullptr},
    {"header cut short", 65536,
     [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), {0xCA, 0x7F, 0x0B, 0xAA, 0, 0, 1}); },
     "zUROD.KQK unusable: header cut short", nullptr},
    {"no signature", 65536,
     [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), withWord(indexFile(65536, {0, 10}), 0, 0)); },
     "DATA failed ", nullptr},
    {"three bytes", 65536, [](const ScratchDirectory& d) { writeBytes(d.file("zUROD.KQK"), {0xCA, 0x7F, 0x0B}); },
     "DATA failed ", nullptr},
};

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++count;
    return count;
}

TEST(TotalBaseDamage, DamagedFilesGiveNoResultAndOneLine) {
    for (const DamageCase& c : DAMAGE_CASES) {
        ScratchDirectory dir;
        writePatternTotalBase(dir.path(), "KQK", c.entrySpan);
        c.damage(dir);
        const std::string registration = registerOnly(dir.path());
        if (c.registrationLine) {
            const std::string line = std::string(c.registrationLine).rfind("DATA", 0) == 0
                                         ? "\nDATA failed " + dir.file("zUROD.KQK") + "\n"
                                         : "\ninfo string VantelTotalBase " + dir.path() + "/" + c.registrationLine + "\n";
            EXPECT_EQ(occurrences(registration, line), 1u) << c.name << "\n" << registration;
        }
        const tbgen::Board b{{E8, E1}, {{D4, TB_QUEEN, WHITE}}, 1, 0};
        Position& p = positionOf(b, WHITE);
        const std::string probes = outputOf([&] {
            EXPECT_EQ(probeTotalBase(p), 0) << c.name;
            EXPECT_EQ(probeTotalBase(p), 0) << c.name;
        });
        const std::string expected =
            c.probeLine ? "info string VantelTotalBase " + dir.path() + "/" + c.probeLine + "\n" : "";
        EXPECT_EQ(probes, expected) << c.name;
    }
}

}  // namespace
