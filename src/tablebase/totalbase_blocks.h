// TotalBase blocks: reading a compressed unit from a data file, decoding a
// block of 65536 bytes, and the four-way cache of decoded blocks.
//
// A compressed block is decoded in four stages: canonical Huffman codes of
// at most 24 bits read least significant bit first; move-to-front with the
// run digits 253 and 254; the inverse Burrows-Wheeler transform from its
// origin; byte runs with the digits 251 and 252 in front of the byte. A run
// digit d (1 for the lower digit, 2 for the upper) at place i adds d * 2^i
// to a run (bijective base 2, lowest place first).
//
// Choices of this engine:
// - A data file that cannot be opened or read, an offset past its end, a
//   unit larger than the buffer, or a block that does not decode to exactly
//   65536 bytes gives no block: the probe then has no result, and the file
//   gets one "info string ... unusable" line. A code longer than 24 bits is
//   such a damaged block too: a flipped byte in a file never ends the game.
// - The 64-file limit is kept: the 64th opening closes every data file first.
// - The cache line is printed by the option's action only; start-up builds
//   the cache without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tablebase/totalbase.h"

namespace tarvesk {

// The run digits of the byte-run stage and of the move-to-front stage.
constexpr uint8_t RUN_DIGIT_ONE = 251;
constexpr uint8_t RUN_DIGIT_TWO = 252;
constexpr uint8_t FRONT_DIGIT_ONE = 253;
constexpr uint8_t FRONT_DIGIT_TWO = 254;

constexpr int CACHE_WAYS = 4;
constexpr uint64_t EMPTY_TAG = 0xFFFFFFFF;
// One unit of sixteen blocks at entry span 1048576 never needs more: the
// blocks themselves and the 128-byte directory in front of them.
constexpr size_t COMPRESSED_BUFFER_BYTES = (size_t(1) << 20) + 128;
// Room after the read bytes so that the bit reader may look 8 bytes ahead.
constexpr size_t COMPRESSED_BUFFER_SLACK = 16;
constexpr int HUFFMAN_CODE_LENGTH_MAX = 24;
constexpr int HUFFMAN_PAGES_MAX = 1 + 2 * 255;
// The symbols of a block: the count and list of the move-to-front stage
// (at most 256) and at most one symbol per byte of a 65536-byte stream.
constexpr size_t BLOCK_SYMBOLS_MAX = BLOCK_POSITIONS + 257;

// Work space of one block decode.
struct BlockDecoder {
    uint32_t huffmanPage[HUFFMAN_PAGES_MAX][256];
    uint8_t symbols[BLOCK_SYMBOLS_MAX];
    uint8_t frontOutput[BLOCK_POSITIONS];  // after move-to-front: the transformed stream
    uint8_t runOutput[BLOCK_POSITIONS];    // after the inverse transform: bytes with run digits
    uint32_t successor[BLOCK_POSITIONS];
};

struct BlockCache {
    int32_t megabytes;    // S: the option value rounded down to a power of two
    uint32_t cacheLines;  // entries per way: 4 * S
    uint64_t* tag[CACHE_WAYS];
    uint8_t** block[CACHE_WAYS];  // each allocated on first use
    uint64_t missCounter;
    uint8_t* compressed;  // COMPRESSED_BUFFER_BYTES + slack: the unit being decoded
    BlockDecoder* decoder;
};

extern BlockCache blockCache;

// Drops every cached block and builds the cache anew with S megabytes
// (1..1024, rounded down to a power of two); sends "TotalBaseCache is %dmb +
// (1mb)". Returns S.
int32_t resizeBlockCache(int32_t megabytes);

// The cache and the decode buffers at 1 MB, without a message (start-up).
void createBlockCache();

// Forgets every cached block; the cache keeps its size and its buffers.
void emptyBlockCache();

// The 65536 bytes of block `block` of the record, valid until the next call;
// null when the block cannot be had (the record's file is unusable).
const uint8_t* getBlock(TotalBaseRecord& record, uint32_t block);

// Reads and decodes one block into out (65536 bytes) without the cache.
// False when it cannot be had; the file's notice is then sent once.
bool readTotalBaseBlock(TotalBaseRecord& record, uint32_t block, uint8_t* out);

// Decodes one compressed block from data[0, size) into out (65536 bytes).
// data must stay readable for 8 bytes past size. False when the block is
// damaged (a code longer than 24 bits included).
bool decodeBlock(const uint8_t* data, size_t size, uint8_t* out, BlockDecoder& work);

// Closes every open data file of the registry and restarts the open-file count.
void closeTotalBaseFiles();

}  // namespace tarvesk
