// TripleBases: files that hold won, drawn or lost for the side to move of
// every position of one material with at most three units besides the
// kings, read whole into memory and probed by the evaluation and the root
// move filter (through searchTripleBase, triple_search.h).
//
// A file "TRIPLE.<material>" names its material as "K" followed by up to
// three pairs of a colour letter and a piece letter: "w" for a piece of the
// side to move, "b" for one of the other side ("TRIPLE.Kwqbr": the side with
// the queen is to move against a rook; its name is Qr). A rest that does not
// begin with "K" or "k" is the name itself.
//
// File format (numbers least significant byte first):
//   0  1  value code of state 1 (1 won, 2 drawn, 3 lost)
//   1  1  value code of state 2; 0: every position has byte 0's value and
//         nothing else is read
//   2  1  value code of state 3
//   3  1  not used
//   4  4  dataBytes: the size of the blocks together
//   8  4  positionCount
//  12  2  blockBytes
//  14  2  not used
//  16     one entry per block, (first position << 2) | value code of the
//         state in force before the block's first token, increasing
//   then  the blocks, blockBytes each
// A block is a run of tokens over the states 1..3; see tripleLookup.
//
// Choices of this engine:
// - The record table holds 1024 TripleBases; each file found beyond that gets
//   one "info string" line and is left out.
// - A file found as "triple.<rest>" is opened under that name, as found.
// - A name that is no material (a letter that is no piece, more than three
//   pieces, a colour letter other than w or b) is not loaded; it gets an
//   "info string ... unusable" line. After the "K" colour and piece letters
//   may be of either case.
// - A file is checked whole before it is taken: the value codes must be 1..3;
//   with more than one value, blockBytes must not be 0, dataBytes must be a
//   whole number of at least one block, the file exactly as long as the
//   header says, positionCount the count of the material's numbering (and
//   below 2^30, so that an entry can hold it), the first entry at position 0,
//   every entry's start increasing and below positionCount and its code one
//   the header lists. A file that fails gets one "info string ... unusable"
//   line and takes no record: an earlier file of the same material keeps
//   answering. A one-value file may be two bytes long; what follows is not read.
// - Loading works before initTripleBases has run: it sets the table up first.
//   An empty directory text loads nothing (no directory is scanned).
// - Only regular files are opened (links followed); an entry with the
//   prefix that is anything else, such as a named pipe, gets one
//   "info string ... passed over: not a regular file" line. Paths in the
//   lines show control characters as \xNN.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "platform/files.h"
#include "tablebase/totalbase.h"
#include "tablebase/totalbase_index.h"

namespace tarvesk {

constexpr int TRIPLEBASE_RECORDS_MAX = 1024;
constexpr int TRIPLEBASE_PIECES_MAX = 3;
constexpr int TRIPLEBASE_NAME_SIZE = 8;
constexpr int TRIPLEBASE_HEADER_BYTES = 16;
// Entries hold a first position shifted up by two bits.
constexpr uint32_t TRIPLEBASE_POSITIONS_LIMIT = uint32_t(1) << 30;

// Value codes, for the side to move; a probe's result is 2 - code.
constexpr uint8_t TRIPLE_WON = 1;
constexpr uint8_t TRIPLE_DRAWN = 2;
constexpr uint8_t TRIPLE_LOST = 3;

// The first byte of a token: the low five bits of the run length L, an
// exception (one position of the next state first, then L of the current
// one), the choice of the next state among the two others (0 the smaller),
// and a continuation byte following. Continuation byte k adds its low seven
// bits << (5 + 7k) to L and has bit 7 set when another one follows.
constexpr uint8_t TOKEN_LENGTH_MASK = 0x1F;
constexpr uint8_t TOKEN_EXCEPTION = 0x20;
constexpr uint8_t TOKEN_LARGER_STATE = 0x40;
constexpr uint8_t TOKEN_CONTINUES = 0x80;
constexpr int TOKEN_LENGTH_BITS = 5;
constexpr int CONTINUATION_BITS = 7;

// The state a token moves to from state s (1..3).
constexpr int nextState(int s, bool larger) {
    const int smaller = s == 1 ? 2 : 1, other = s == 3 ? 2 : 3;
    return larger ? other : smaller;
}

struct TripleBaseRecord {
    char name[TRIPLEBASE_NAME_SIZE];  // the normalised piece letters, as Qr
    uint8_t valueCodes[3];            // of states 1, 2, 3; valueCodes[1] = 0 marks a one-value TripleBase
    uint8_t stateOf[4];               // the state of each value code (0 for a code the header does not list)
    TotalBaseLayout layout;           // slotCode, slotSize (with the identical-piece rule), positionCount
    uint32_t dataBytes;
    uint32_t positionCount;
    uint16_t blockBytes;
    uint32_t blockCount;
    int32_t levels;         // L: the block search takes L halving steps
    uint32_t* blockStarts;  // 2^(L + 1) entries; those past blockCount hold positionCount << 2
    uint8_t* data;          // blockCount * blockBytes bytes
};

struct TripleBaseSet {
    TripleBaseRecord records[TRIPLEBASE_RECORDS_MAX];
    int32_t count;
    int64_t dataTotal;   // dataBytes of all records
    int64_t slotTotal;   // blockStarts entries of all records
    int64_t blockTotal;  // blocks of all records
    // Key (code0 << 12 | code1 << 8 | code2 << 4 | code3) of a position's
    // units: the record id | (slot permutation << 16), or -1. The first three
    // codes come in any order, the fourth stays last.
    int32_t tripleSignatureTable[65536];
    bool initialised;
};

extern TripleBaseSet tripleBases;

// Empties the table of records and fills the signature table with -1.
void initTripleBases();

// Replaces the loaded TripleBases with those of the directory and its
// subdirectories 2, 3, 4, 5 and Z, sets tripleBasesLoaded and sends the
// totals line. Returns the number loaded.
int32_t loadTripleBases(const char* directory);

// The name of a file's material (the rest after "TRIPLE."), as Qr; false
// when the rest is no material.
bool tripleBaseName(const char* rest, char name[TRIPLEBASE_NAME_SIZE]);

// Reads and checks one file into a record of the caller's, outside the
// loaded set, for the material name (as Qr); the fault, or null when the
// file is sound. releaseTripleBaseRecord frees what a sound record holds.
const char* readTripleBaseRecord(const char* path, const char* name, TripleBaseRecord& record);
void releaseTripleBaseRecord(TripleBaseRecord& record);

// The block of a multi-value record that holds a position number (below
// positionCount): the last whose first position is not above it.
uint32_t tripleBlockOf(const TripleBaseRecord& record, uint32_t number);

// The value code of a position number (below positionCount) of a record.
// A block's tokens (see the token bits above) start in the state its entry
// names; a token without the exception bit covers L positions in the next
// state and makes it current, one with it covers one position in the next
// state and then L in the current one, which stays.
uint8_t tripleLookup(const TripleBaseRecord& record, uint32_t number);

// The TripleBase and the position number of a key (a one-value TripleBase
// needs no number: it is then 0). False when none covers it or the
// position has no number.
bool tripleIndexOf(const TotalBaseKey& key, int32_t& id, int64_t& number);

// The TripleBase and the position number of a position, blocked pawn pairs
// tried as units first. False when no loaded TripleBase covers it.
bool findTripleBase(const Position& position, int32_t& id, int64_t& number);

// The stored result of a position found so (+1 won, 0 drawn, -1 lost for
// the side to move); adds 1 to the position's tbHits.
int storedResult(Position& position, int32_t id, int64_t number);

// Both: won (+1), drawn (0) or lost (-1) for the side to move, from the
// stored value alone; each success adds 1 to the position's tbHits.
bool probeTripleBase(Position& position, int& result);

}  // namespace tarvesk
