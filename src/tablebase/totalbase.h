// TotalBases: the registry of the files found in a directory tree, the
// signature table that maps the units of a position to a registered
// TotalBase, and the probe that gives a position's stored byte.
//
// A TotalBase is an index file "zUROD.<name>" and a data file
// "COMP.<name>", where the name lists the side to move's king and pieces,
// then the other side's (KQKR: the side with the queen is to move). The
// byte of a position is 0 (no information), 1 won, 2 drawn, 3 + n lost
// with n moves left to the side to move before it is mated.
//
// Choices of this engine:
// - The registry holds 1024 TotalBases; each file found beyond that gets one
//   "info string" line and is left out.
// - Files are opened under the name as found in the directory ("zurod.kqkr"
//   is read as such, its data file as "comp.kqkr", falling back to
//   "COMP.KQKR"); the registry lines show the upper-case name.
// - A name that is not a material name (no leading king, a letter that is
//   no piece, more than four pieces) is not a TotalBase and is passed over.
// - An index file that is cut short, has an entry span other than 65536 or
//   1048576, too few entries for its material or more than eight 4 GB wrap
//   points keeps its registration without an index and gets one
//   "info string ... unusable" line; its positions give no result.
// - Registration works before initTotalBases has run: it sets the registry
//   up first. Every registration replaces the one before it whole, so a
//   directory mended after a bad start is taken at the next press; an
//   empty directory text registers nothing (no directory is scanned).
// - Only regular files are opened (links followed); an entry with the
//   prefix that is anything else, such as a named pipe, gets one
//   "info string ... passed over: not a regular file" line. Paths in the
//   lines show control characters as \xNN.
// - The bare kings have no file; with any TotalBase registered their byte
//   is 2 (drawn), so that a capture of the last piece has its answer.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "platform/files.h"
#include "tablebase/settings.h"
#include "tablebase/totalbase_index.h"

namespace tarvesk {

constexpr int TOTALBASE_RECORDS_MAX = 1024;
constexpr int TOTALBASE_WRAP_POINTS = 8;
// A directory text with a subdirectory such as "/Z" and the "/" after it;
// a path: such a directory and the longest file name the engine opens.
constexpr int TOTALBASE_DIRECTORY_SIZE = TABLEBASE_PATH_SIZE + 8;
constexpr int TOTALBASE_PATH_SIZE = TOTALBASE_DIRECTORY_SIZE + FILE_NAME_SIZE + 8;
constexpr int TOTALBASE_NAME_SIZE = 16;
constexpr uint32_t BLOCK_POSITIONS = 65536;
constexpr uint32_t UNIT_BLOCKS_MAX = 16;  // blocks in a unit with entry span 1048576
constexpr int32_t TOTALBASE_KIND_BLOCKS = 5;
constexpr uint32_t NO_WRAP_POINT = 0xFFFFFFFF;
constexpr uint8_t TOTALBASE_DRAWN = 2;  // the byte of a drawn position
// The first four bytes of an index file.
inline constexpr uint8_t TOTALBASE_INDEX_SIGNATURE[4] = {0xCA, 0x7F, 0x0B, 0xAA};
// A unit of sixteen blocks starts with this many bytes of block offsets.
constexpr uint32_t UNIT_DIRECTORY_BYTES = UNIT_BLOCKS_MAX * 8;

// The files hold their numbers least significant byte first.
inline uint32_t readLittleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

struct TotalBaseRecord {
    TotalBaseLayout layout;  // slotSize, slotCode, hasPawns, product, positionCount
    uint32_t* blockIndex;    // low 32 bits of the unit offsets in the data file; null without an index
    uint32_t blockIndexCount;
    uint32_t wrapPoints[TOTALBASE_WRAP_POINTS];  // entries where the offsets pass a 4 GB boundary
    uint32_t entrySpan;                          // positions per unit: 65536 or 1048576
    char directory[TOTALBASE_DIRECTORY_SIZE];         // with a trailing "/"
    char name[TOTALBASE_NAME_SIZE];              // upper case, as KQKR
    char foundName[FILE_NAME_SIZE];              // the index file's name as found in the directory
    FileHandle dataFile;
    int32_t kind;
    int32_t id;
    bool damageReported;  // the data file's one "unusable" line has been sent
};

struct TotalBaseRegistry {
    TotalBaseRecord records[TOTALBASE_RECORDS_MAX];
    int32_t count;
    int64_t indexCount;  // blockIndex entries of all records
    // Key (code0 << 12 | code1 << 8 | code2 << 4 | code3), the four codes in
    // any order: the TotalBase id | (slot permutation << 16), or -1. Bits
    // 16 + 2s and 17 + 2s tell which key position supplies slot s.
    int32_t signatureTable[65536];
    int32_t openFileCount;
    bool initialised;
};

extern TotalBaseRegistry totalBaseRegistry;

// Empties the registry (closing files, dropping indexes), fills the
// signature table with -1 and builds the block cache at 1 MB.
void initTotalBases();

// Drops the registration before, registers the TotalBases of a directory
// and its subdirectories 3, 4, 5, 6 and Z (none for an empty text), then
// sends the summary line. Returns the number registered.
int32_t registerTotalBases(const char* directory);

// Material of a file name after its "zUROD." prefix into the record's
// name, slot codes and layout. False when the text is not a material name.
bool setTotalBaseMaterial(TotalBaseRecord& record, const char* material);

// Reads the index file at path into the record (blockIndex, wrapPoints,
// entrySpan), with the messages of registration. False without an index.
bool readTotalBaseIndex(TotalBaseRecord& record, const char* path);

// Releases what a record holds (data file, index).
void releaseTotalBaseRecord(TotalBaseRecord& record);

// Opens the record's data file unless it is open, counting the opening
// against the open-file limit. False when it cannot be opened.
bool openTotalBaseDataFile(TotalBaseRecord& record);

// Sends the data file's one "unusable" line with the reason (once per file).
void reportTotalBaseFault(TotalBaseRecord& record, const char* reason);

// The units of a position as the probe sees them: squares in increasing
// order with their TotalBase codes (White's pieces upper case), at most four.
struct TotalBaseKey {
    uint8_t code[TOTALBASE_SLOTS];
    uint8_t square[TOTALBASE_SLOTS];
    int count;
    Color sideToMove;
    Square whiteKing;
    Square blackKing;
    bool hasPawns;
};

// The place of four slot codes in a signature table.
constexpr int signatureKey(const uint8_t code[TOTALBASE_SLOTS]) {
    return code[0] << 12 | code[1] << 8 | code[2] << 4 | code[3];
}

// The signature of the key's material as the side to move sees it: seen
// from Black the colours swap, and a blocked pair stays what it is.
int keySignature(const TotalBaseKey& key);

// The key's squares in the slot order of a signature table entry (the
// permutation, two bits per slot from bit 16 on), with the kings and the
// side to move.
SlotPlacement keyPlacement(const TotalBaseKey& key, int32_t entry);

// The White pawns with a Black pawn directly in front of them that the
// probes first take as blocked pairs (one unit each).
Bitboard pairCandidates(const Position& position);

// The key of the position with blocked pairs on the squares of `pairs`
// (each pair's Black pawn left out of the walk); false with more than four
// units.
bool buildKey(const Position& position, Bitboard pairs, TotalBaseKey& key);

// The registered TotalBase and the position number of a key; false when
// none covers it or the kings have no number.
bool indexOf(const TotalBaseKey& key, int32_t& id, int64_t& number);

// The stored byte of the position for its side to move; 0 when no
// registered TotalBase answers (none covers it, a file is unusable, or the
// byte is 0). Blocked pawn pairs are tried as units first. The bare kings
// are drawn once any TotalBase is registered.
uint8_t probeTotalBase(const Position& position);

}  // namespace tarvesk
