// The TotalBase generator: solves endings by retrograde analysis for both
// sides to move (tbgen/solver.h), each after the smaller endings its
// captures and promotions reach (loaded from the directory or solved
// first), and writes their TotalBase and TripleBase files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tablebase/totalbase_index.h"
#include "tbgen/board.h"
#include "tbgen/endings.h"
#include "tbgen/table.h"

namespace tarvesk::tbgen {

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
    // Solve every ending named through the win levels of its children
    // (tbgen/win_levels.h), not only those whose smaller endings would
    // take much more memory; the files are the same either way.
    bool alwaysThroughWinLevels = false;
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

    // Makes the files of an ending whole: nothing when they are all whole
    // on disk already (`solved` false), else the ending is solved after the
    // smaller endings it reaches and written. Tables that the ending does
    // not reach leave memory first. False with a message in error.
    bool complete(const Ending& ending, bool& solved, std::string& error);

    // The positions solved so far (both sides to move) and the seconds
    // their analysis took.
    uint64_t positionsSolved() const;
    double secondsSolving() const;

    // A table in memory by its name ("KQKR", "KKQ"), or null.
    const Table* table(const std::string& name) const;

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

}  // namespace tarvesk::tbgen
