/*
 * Delivers decoded blocks of 65536 bytes by record and block number. A lookup compares the tags of
 * four cache lines; on a miss the unit's offsets come from the record's index, its bytes are read
 * into one buffer, and the block passes through four decoding stages that hand on their results in
 * the arrays of one BlockDecoder. Buffer, decoder and cache all hang on the global blockCache, so
 * only one read may run at a time.
 */
#include "tablebase/totalbase_blocks.h"

#include <cstring>
#include <new>

#include "platform/output.h"

namespace tarvesk {

// Static storage starts it zeroed: the null decoder tells getBlock that nothing is built yet, and
// the null ways let releaseCacheBlocks run before the first build.
BlockCache blockCache;

namespace {

// Decoding table entries: a leaf holds the symbol (bits 0-7) and the whole
// code length (bits 8-12); a link names the page for the next 8 bits.
constexpr uint32_t ENTRY_LINK = 1u << 31;
constexpr uint32_t ENTRY_ASSIGNED = 1u << 30;
// The length of 1 keeps the bit position moving when the stream holds a pattern that no code
// covers.
constexpr uint32_t ENTRY_UNUSED = 1u << 8;  // symbol 0, length 1

// The next 25 or more bits of a stream read least significant bit first.
uint32_t peekBits(const uint8_t* data, uint64_t bitPosition) {
    // The shift drops up to 7 of 32 bits, which leaves 25, enough for a code of 24. The read can
    // reach past the last data byte, hence the slack behind the buffer.
    return readLittleEndian32(data + (bitPosition >> 3)) >> (bitPosition & 7);
}

struct HuffmanCode {
    uint32_t value;
    uint8_t length;
    uint8_t symbol;
};

uint32_t leafEntry(const HuffmanCode& code) { return ENTRY_ASSIGNED | uint32_t(code.length) << 8 | code.symbol; }

// Fills the entries of one page that the remaining bits of a code select;
// entries a shorter code already holds stay as they are.
void fillLeaf(uint32_t* page, uint32_t bits, int length, uint32_t entry) {
    // Code bits 5 with length 3 go to entries 5, 13, 21 and on to 253, 32 in all, because the
    // upper five index bits belong to whatever follows the code.
    for (uint32_t high = 0; high < (1u << (8 - length)); ++high) {
        uint32_t& slot = page[bits | high << length];
        if (!(slot & (ENTRY_LINK | ENTRY_ASSIGNED))) slot = entry;
    }
}

// Builds the three-level table: 8 bits per level, codes sorted by length so
// that of two codes where one begins the other the shorter one is found.
bool buildDecodingTable(HuffmanCode* codes, int count, BlockDecoder& work) {
    // Insertion sort; equal lengths keep their header order, so of two equal codes the first one
    // listed wins.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && codes[j - 1].length > codes[j].length; --j) std::swap(codes[j - 1], codes[j]);
    int pages = 1;
    for (uint32_t& entry : work.huffmanPage[0]) entry = ENTRY_UNUSED;
    for (int i = 0; i < count; ++i) {
        const HuffmanCode& code = codes[i];
        uint32_t* page = work.huffmanPage[0];
        uint32_t bits = code.value;
        int length = code.length;
        while (length > 8) {
            uint32_t& slot = page[bits & 255];
            if (slot & ENTRY_ASSIGNED) break;  // a shorter code hides this one
            if (!(slot & ENTRY_LINK)) {
                if (pages == HUFFMAN_PAGES_MAX) return false;
                for (uint32_t& entry : work.huffmanPage[pages]) entry = ENTRY_UNUSED;
                slot = ENTRY_LINK | uint32_t(pages++);
            }
            page = work.huffmanPage[slot & 0xFFFF];
            bits >>= 8;
            length -= 8;
        }
        // After the break the length is still over 8, so a hidden code writes nothing. The leaf
        // stores the full code length because the reader advances once per symbol.
        if (length <= 8) fillLeaf(page, bits, length, leafEntry(code));
    }
    return true;
}

// Stage 1: the header, the codes and n symbols into work.symbols.
bool decodeSymbols(const uint8_t* data, size_t size, BlockDecoder& work, uint32_t& symbolCount) {
    symbolCount = readLittleEndian32(data + 4);
    const int codeCount = data[8];
    const size_t headerBytes = 11 + 2 * size_t(codeCount);
    if (symbolCount == 0 || symbolCount > BLOCK_SYMBOLS_MAX || headerBytes > size) return false;
    const uint64_t endBit = uint64_t(size) * 8;
    uint64_t bit = uint64_t(headerBytes) * 8;
    HuffmanCode codes[255];
    for (int i = 0; i < codeCount; ++i) {
        codes[i].symbol = data[11 + 2 * i];
        codes[i].length = data[12 + 2 * i];
        if (codes[i].length == 0 || codes[i].length > HUFFMAN_CODE_LENGTH_MAX || bit + codes[i].length > endBit)
            return false;
        codes[i].value = peekBits(data, bit) & ((1u << codes[i].length) - 1);
        bit += codes[i].length;
    }
    // The symbols start at a whole byte: bit 93 becomes 96, bit 96 stays.
    bit = (bit + 7) & ~uint64_t(7);
    if (!buildDecodingTable(codes, codeCount, work)) return false;
    for (uint32_t i = 0; i < symbolCount; ++i) {
        if (bit >= endBit) return false;
        const uint32_t bits = peekBits(data, bit);
        uint32_t entry = work.huffmanPage[0][bits & 255];
        if (entry & ENTRY_LINK) entry = work.huffmanPage[entry & 0xFFFF][(bits >> 8) & 255];
        if (entry & ENTRY_LINK) entry = work.huffmanPage[entry & 0xFFFF][(bits >> 16) & 255];
        work.symbols[i] = uint8_t(entry);
        bit += (entry >> 8) & 31;
    }
    // The last code may have borrowed bits from behind the data; only this test notices that.
    return bit <= endBit;
}

// Appends `count` copies of a byte; false when they do not fit.
bool appendRun(uint8_t* out, size_t& length, uint64_t count, uint8_t byte) {
    if (count > BLOCK_POSITIONS - length) return false;
    std::memset(out + length, byte, size_t(count));
    length += size_t(count);
    return true;
}

// Stage 2: move-to-front with runs, into work.frontOutput.
bool undoMoveToFront(BlockDecoder& work, uint32_t symbolCount, size_t& length) {
    const uint8_t* symbols = work.symbols;
    const uint32_t listLength = symbols[0];
    if (1 + listLength > symbolCount) return false;
    uint8_t list[256] = {};
    std::memcpy(list, symbols + 1, listLength);
    uint8_t value = list[0];
    uint64_t run = 0, weight = 1;
    length = 0;
    for (uint32_t i = 1 + listLength; i < symbolCount; ++i) {
        const uint8_t s = symbols[i];
        if (s == FRONT_DIGIT_ONE || s == FRONT_DIGIT_TWO) {
            // After symbol 3 the digits 253 and 254 make the run 1 + 1 + 4 = 6 copies of the byte
            // that stood at place 3.
            run += s == FRONT_DIGIT_ONE ? weight : 2 * weight;
            weight *= 2;
            if (run > BLOCK_POSITIONS) return false;
            continue;
        }
        if (run && !appendRun(work.frontOutput, length, run, value)) return false;
        value = list[s];
        std::memmove(list + 1, list, s);
        list[0] = value;
        run = 1;
        weight = 1;
    }
    return appendRun(work.frontOutput, length, run, value);
}

// Stage 3: the inverse Burrows-Wheeler transform into work.runOutput.
bool undoBlockSort(BlockDecoder& work, size_t length, uint32_t origin) {
    if (length == 0 || origin >= length) return false;
    const uint8_t* in = work.frontOutput;
    uint32_t start[256] = {};
    for (size_t i = 0; i < length; ++i) ++start[in[i]];
    uint32_t sum = 0;
    for (uint32_t& entry : start) {
        const uint32_t count = entry;
        entry = sum;
        sum += count;
    }
    // Equal bytes keep their order, which the inverse relies on. Input 2, 1, 1 gives the
    // successors 1, 2, 0; from origin 0 the walk visits rows 1, 2, 0 and yields 1, 1, 2.
    for (size_t i = 0; i < length; ++i) work.successor[start[in[i]]++] = uint32_t(i);
    uint32_t row = origin;
    for (size_t t = 0; t < length; ++t) {
        row = work.successor[row];
        work.runOutput[t] = in[row];
    }
    return true;
}

// Stage 4: byte runs, each byte preceded by the digits of its extra copies.
bool undoByteRuns(const BlockDecoder& work, size_t length, uint8_t* out) {
    // run starts at 1 for the byte itself, as its digits come first: 251, 252, 7 gives 1 + 1 + 4 =
    // 6 sevens.
    uint64_t run = 1, weight = 1;
    size_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = work.runOutput[i];
        if (b == RUN_DIGIT_ONE || b == RUN_DIGIT_TWO) {
            run += b == RUN_DIGIT_ONE ? weight : 2 * weight;
            weight *= 2;
            if (run > BLOCK_POSITIONS) return false;
            continue;
        }
        if (!appendRun(out, written, run, b)) return false;
        run = 1;
        weight = 1;
    }
    return written == BLOCK_POSITIONS;
}

int32_t powerOfTwoAtMost(int32_t value) {
    int32_t power = 1;
    while (power * 2 <= value) power *= 2;
    return power;
}

// Needs the cacheLines the arrays were allocated with, so it has to run before that field changes.
void releaseCacheBlocks() {
    BlockCache& cache = blockCache;
    for (int way = 0; way < CACHE_WAYS; ++way) {
        if (cache.block[way])
            for (uint32_t i = 0; i < cache.cacheLines; ++i) delete[] cache.block[way][i];
        delete[] cache.block[way];
        delete[] cache.tag[way];
        cache.block[way] = nullptr;
        cache.tag[way] = nullptr;
    }
    cache.cacheLines = 0;
}

void buildCache(int32_t megabytes) {
    BlockCache& cache = blockCache;
    releaseCacheBlocks();
    if (!cache.compressed) cache.compressed = new uint8_t[COMPRESSED_BUFFER_BYTES + COMPRESSED_BUFFER_SLACK];
    if (!cache.decoder) cache.decoder = new BlockDecoder;
    cache.megabytes = megabytes;
    // Four lines in each of four ways, at 64 KB a block, make 1 MB. megabytes has to be a power of
    // two because getBlock masks with cacheLines - 1.
    cache.cacheLines = uint32_t(4 * megabytes);
    for (int way = 0; way < CACHE_WAYS; ++way) {
        cache.tag[way] = new uint64_t[cache.cacheLines];
        cache.block[way] = new uint8_t*[cache.cacheLines]();
        for (uint32_t i = 0; i < cache.cacheLines; ++i) cache.tag[way][i] = EMPTY_TAG;
    }
}

// Where unit u starts: its entry plus 4 GB for every wrap point at or before it.
uint64_t unitOffset(const TotalBaseRecord& record, uint32_t unit) {
    uint64_t offset = record.blockIndex[unit];
    // With a single wrap point at 50 in reach, an entry of 100 for unit 60 means offset
    // 4294967396. An unused wrap point has to lie above every unit asked for.
    for (uint32_t point : record.wrapPoints)
        if (point <= unit) offset += uint64_t(1) << 32;
    return offset;
}

}  // namespace

// The && chain fixes the order: each stage reads what the one before left in work, and symbolCount
// and length are set before they are used. On false, out may be partly written.
bool decodeBlock(const uint8_t* data, size_t size, uint8_t* out, BlockDecoder& work) {
    if (size < 11) return false;
    uint32_t symbolCount;
    size_t length;
    return decodeSymbols(data, size, work, symbolCount) && undoMoveToFront(work, symbolCount, length) &&
           undoBlockSort(work, length, readLittleEndian32(data)) && undoByteRuns(work, length, out);
}

void createBlockCache() { buildCache(1); }

void emptyBlockCache() {
    BlockCache& cache = blockCache;
    for (int way = 0; way < CACHE_WAYS; ++way)
        if (cache.tag[way])
            for (uint32_t i = 0; i < cache.cacheLines; ++i) cache.tag[way][i] = EMPTY_TAG;
}

int32_t resizeBlockCache(int32_t megabytes) {
    // Clamping comes first, so 0 gives 1, 100 gives 64 and 5000 gives 1024.
    const int32_t size = powerOfTwoAtMost(megabytes < 1 ? 1 : megabytes > 1024 ? 1024 : megabytes);
    buildCache(size);
    send("TotalBaseCache is %dmb + (1mb)\n", size);
    return size;
}

void closeTotalBaseFiles() {
    TotalBaseRegistry& registry = totalBaseRegistry;
    for (int i = 0; i < registry.count; ++i) {
        closeFile(registry.records[i].dataFile);
        registry.records[i].dataFile = NO_FILE;
    }
    registry.openFileCount = 0;
}

bool readTotalBaseBlock(TotalBaseRecord& record, uint32_t block, uint8_t* out) {
    if (!record.blockIndex) return false;  // its index was refused at registration, with its line
    if (!blockCache.decoder) createBlockCache();
    // An entry span of 1048576 gives 16 blocks per unit, so block 37 is place 5 of unit 2. The
    // span must be at least 65536, or the next line divides by zero.
    const uint32_t blocksPerUnit = record.entrySpan / BLOCK_POSITIONS;
    const uint32_t unit = block / blocksPerUnit;
    // The unit's end is the next entry's offset, so an index of 10 entries serves units 0 to 8.
    if (uint64_t(unit) + 1 >= record.blockIndexCount) {
        reportTotalBaseFault(record, "block beyond the index");
        return false;
    }
    const uint64_t start = unitOffset(record, unit), end = unitOffset(record, unit + 1);
    if (end <= start) {
        reportTotalBaseFault(record, "unit offsets out of order");
        return false;
    }
    if (end - start > COMPRESSED_BUFFER_BYTES) {
        reportTotalBaseFault(record, "unit larger than the buffer");
        return false;
    }
    if (!openTotalBaseDataFile(record)) {
        reportTotalBaseFault(record, "cannot be opened");
        return false;
    }
    const size_t size = size_t(end - start);
    uint8_t* buffer = blockCache.compressed;
    const int64_t fileBytes = fileSize(record.dataFile);
    if (fileBytes < 0 || uint64_t(fileBytes) < end) {
        reportTotalBaseFault(record, "offset past the end");
        return false;
    }
    if (!readFileAt(record.dataFile, start, buffer, size)) {
        reportTotalBaseFault(record, "read failed");
        return false;
    }
    // peekBits looks past the unit's end, where bytes of an earlier, longer unit may remain; zeros
    // make the result depend on this unit alone.
    std::memset(buffer + size, 0, COMPRESSED_BUFFER_SLACK);
    size_t blockStart = 0;
    if (blocksPerUnit > 1) {
        // Place 5 has its start in bytes 40 to 43. A unit shorter than the directory yields 0,
        // which the next test refuses.
        blockStart = size < UNIT_DIRECTORY_BYTES ? 0 : readLittleEndian32(buffer + 8 * (block % blocksPerUnit));
        if (blockStart < UNIT_DIRECTORY_BYTES || blockStart >= size) {
            reportTotalBaseFault(record, "block directory out of range");
            return false;
        }
    }
    // The size runs to the end of the unit, not of this block; the block's own symbol count ends
    // the decoding.
    if (!decodeBlock(buffer + blockStart, size - blockStart, out, *blockCache.decoder)) {
        reportTotalBaseFault(record, "damaged block");
        return false;
    }
    return true;
}

const uint8_t* getBlock(TotalBaseRecord& record, uint32_t block) {
    BlockCache& cache = blockCache;
    if (!cache.decoder) createBlockCache();
    const uint64_t id = uint64_t(record.id), number = block;
    const uint64_t tag = number | id << 32;
    const uint64_t mask = cache.cacheLines - 1;
    const uint32_t line[CACHE_WAYS] = {
        uint32_t((id * 123 + number * 321) & mask), uint32_t((number * 557 + id * 179) & mask),
        uint32_t((id * 671 + number * 409) & mask), uint32_t((id * 773 + number * 187) & mask)};
    for (int way = 0; way < CACHE_WAYS; ++way)
        if (cache.tag[way][line[way]] == tag) return cache.block[way][line[way]];
    const uint64_t misses = ++cache.missCounter;
    uint64_t sum = 0;
    // Picks the way to overwrite from the miss count alone, without regard to free lines: misses 1
    // to 5 give ways 1, 3, 0, 3, 0.
    for (int k = 0; k < 16; ++k) sum += misses >> k;
    const int way = int(sum & 3);
    uint8_t*& buffer = cache.block[way][line[way]];
    if (!buffer) buffer = new (std::nothrow) uint8_t[BLOCK_POSITIONS];
    if (!buffer) return nullptr;
    // A failed read may leave the buffer half overwritten; with the old tag in place it would
    // still be served as the old block.
    cache.tag[way][line[way]] = EMPTY_TAG;  // until the block is in
    if (!readTotalBaseBlock(record, block, buffer)) return nullptr;
    cache.tag[way][line[way]] = tag;
    return buffer;
}

}  // namespace tarvesk
