// The TotalBase generator: solves an ending by retrograde analysis for both
// sides to move and writes its pair of TotalBase files.
//
// Bytes, for the side to move: 0 no legal position, 1 won, 2 drawn, 3 + n
// lost with n moves left before mate when both sides play best (counted on
// through captures and promotions into the smaller endings, which are
// loaded from the directory or solved first). The analysis keeps one byte
// per position: while it runs, undecided positions hold 255, positions won
// at the current step 254, and undecided positions that a capture or
// promotion already wins at a later step hold 3 + that step, above every
// loss found so far.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tablebase/totalbase_index.h"
#include "tbgen/board.h"

namespace tarvesk::tbgen {

// The longest loss a file can hold: 3 + 247 = 250 (BLOCK_BYTE_MAX).
constexpr int LOSS_DISTANCE_MAX = 247;

// One TotalBase in memory.
struct Table {
    std::string name;  // "KQKR": the side to move has the queen, the other side the rook
    TotalBaseLayout layout;
    int unitCount = 0;
    std::vector<uint8_t> bytes;
};

struct TableSummary {
    uint64_t positions = 0, won = 0, drawn = 0, lost = 0;
    int longestLoss = -1;           // the largest n of a lost position
    uint64_t longestNumber = 0;     // one position with it
};

struct GeneratorOptions {
    std::string directory;
    uint32_t entrySpan = 65536;  // or 1048576
    int threads = 1;
    bool report = true;  // progress and summary lines on standard output
    // Keep every table in memory after its ending is written (for a caller
    // that looks at them); otherwise each solve ends with none, and the
    // next one reads the smaller endings it needs back from the files.
    bool keepTables = true;
    // The kinds of file written for every ending solved: the TotalBase pair
    // and the TripleBase of each side to move (with the bare kings' one).
    // An ending read back from its TotalBase files gets its TripleBases when
    // they are missing.
    bool writeTotalBases = true;
    bool writeTripleBases = true;
};

class Generator {
public:
    explicit Generator(GeneratorOptions options);
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Solves the ending given as KQKR, KRKQ or kqkr (both sides to move), after
    // the smaller endings it reaches, and writes its files. False with a
    // message in error.
    bool solve(const std::string& material, std::string& error);

    // A table in memory by its name ("KQKR", "KKQ"), or null.
    const Table* table(const std::string& name) const;

    static TableSummary summarize(const Table& table);

    // The byte of a legal board for the side to move, from the tables in
    // memory (2 for bare kings); -1 when the table is not in memory.
    int byteOf(const Board& board, Color sideToMove) const;

    // Writes the pair of files of one table into the directory.
    static bool writeTable(const Table& table, const std::string& directory, uint32_t entrySpan, int threads,
                           std::string& error);

    // Reads a table from its files through the engine's index and block reader.
    static bool readTable(Table& table, const std::string& directory, std::string& error);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Writes a file whole: under a temporary name first, renamed when complete.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Splits a material text into the two sides' pieces, each in the order
// Q, R, B, N, P ("KNBKp" gives "BN" and "P"). False when it is not one of
// up to three pieces besides the kings.
bool parseMaterial(const std::string& text, std::string& first, std::string& second);

// The board of a table position in its own frame (the side to move is
// White); false when the number is no legal position.
bool decodeBoard(const Table& table, uint64_t number, Board& board);

// The board of the table's units at the placement (the side to move is
// White); false when two units share a square or Black is in check.
bool boardOfPlacement(const Table& table, const SlotPlacement& placement, Board& board);

}  // namespace tarvesk::tbgen
