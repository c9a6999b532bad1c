// TripleBase files from solved tables: the won/drawn/lost value of every
// position of one material for its side to move, run-length coded in blocks
// exactly as the engine's lookup (tablebase/triplebase.h) reads them.
//
// Positions whose stored value the engine never relies on are left free for
// the coder: numbers that are no legal position; positions of five men with
// the side to move in check (the engine plays out their evasions instead);
// and positions where a capture or a queen promotion, which the engine plays
// out before it looks at the stored value, already reaches the position's
// value (any value no better than the true one may then be stored). The
// coder gathers maximal runs of positions that can share one value, so the
// free positions join the runs around them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tbgen/board.h"
#include "tbgen/generator.h"

namespace tarvesk::tbgen {

// Block size of the files written: a lookup walks at most this many bytes,
// one cache line. (Against 256-byte blocks the files grow by some 5% and a
// probe takes half the time.)
constexpr uint16_t TRIPLE_BLOCK_BYTES = 64;

// Allowed value codes of a position: bit c - 1 for code c (1 won, 2 drawn, 3 lost).
constexpr uint8_t ALLOW_WON = 1;
constexpr uint8_t ALLOW_DRAWN = 2;
constexpr uint8_t ALLOW_LOST = 4;
constexpr uint8_t ALLOW_ANY = 7;

// Builds one TripleBase file from the allowed codes of its positions, given
// in number order. States are the value codes themselves.
class TripleEncoder {
public:
    // blockBytes of at least 8 (the longest token is 6 bytes).
    explicit TripleEncoder(uint32_t positionCount, uint16_t blockBytes = TRIPLE_BLOCK_BYTES);

    void add(uint8_t allowed);

    // The whole file: the one-value form when one code is allowed at every
    // position, else the header, the block entries and the blocks. False
    // when the positions added are not positionCount or a size does not fit.
    bool finish(std::vector<uint8_t>& file, std::string& error);

private:
    struct Run {
        int state;
        uint64_t length;
    };

    void closeRun();
    void emitRuns(bool final);
    void emitToken(int next, uint64_t length, bool exception, uint64_t covered);

    uint32_t positionCount_;
    uint16_t blockBytes_;
    uint64_t added_ = 0;
    uint8_t everywhere_ = ALLOW_ANY;
    uint8_t runAllowed_ = 0;  // the codes every position of the open run allows
    uint64_t runLength_ = 0;
    std::vector<Run> pending_;  // closed runs not yet written as tokens
    Run lastRuns_[2] = {{0, 0}, {0, 0}};  // the last closed run and the one before
    int state_ = 0;         // the decoder's state after the tokens written; 0 before the first
    uint64_t position_ = 0;  // the first position of the next token
    std::vector<uint8_t> data_;
    std::vector<uint32_t> entries_;
    size_t blockFill_ = 0;
};

// The byte of a legal board for the given side to move, from the solved tables.
using ByteOf = std::function<int(const Board&, Color)>;

// The allowed codes of one number of a table (its side to move plays as White).
uint8_t allowedValues(const Table& table, uint64_t number, const ByteOf& byteOf);

// "TRIPLE.Kwqbr" for the table KQKR: "w" before the side to move's pieces,
// "b" before the other side's.
std::string tripleFileName(const std::string& tableName);

// Writes the TripleBase of a table into the directory, computing the
// positions on the threads. False with a message in error.
bool writeTripleBase(const Table& table, const std::string& directory, int threads, const ByteOf& byteOf,
                     std::string& error);

// "TRIPLE.K": every position of the bare kings is drawn.
bool writeBareKingsTripleBase(const std::string& directory, std::string& error);

}  // namespace tarvesk::tbgen
