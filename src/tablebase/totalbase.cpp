/*
 * Registers table files by material and looks up the stored byte of a position. Registration turns
 * each accepted file name into slot codes, enters every order of them in one signature table and
 * loads the index, leaving the data file to openTotalBaseDataFile. A probe goes from position to
 * key, from key to signature entry, then to record, position number, block and byte. Both halves
 * work on the global totalBaseRegistry, and registration frees the indexes probes rely on, so the
 * two must not run at the same time.
 */
#include "tablebase/totalbase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "platform/output.h"
#include "tablebase/table_directory.h"
#include "tablebase/totalbase_blocks.h"

namespace tarvesk {

// Static storage starts it zeroed, so initialised reads false and probes answer 0 until
// initTotalBases has run.
TotalBaseRegistry totalBaseRegistry;

namespace {

constexpr uint32_t ENTRY_SPAN_MASK = 0x0FFFFFFF;

// The TotalBase code of a name letter, or -1 for a letter that is no piece.
int codeOfLetter(char letter) {
    switch (letter | 0x20) {
        case 'p': return TB_PAWN;
        case 'n': return TB_KNIGHT;
        case 'b': return TB_BISHOP;
        case 'r': return TB_ROOK;
        case 'q': return TB_QUEEN;
        case 'z': return TB_PAIR;
        default: return -1;
    }
}

// Every ordering of the four slot codes in the key, with the permutation
// that brings the key positions back into slot order.
void enterSignatures(const TotalBaseRecord& record) {
    int position[TOTALBASE_SLOTS] = {0, 1, 2, 3};  // key position of each slot
    // Heap's algorithm would do too; 24 orderings by nested loops keep it plain.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 4; ++d) {
                    // Only true permutations pass. When codes repeat, several orderings give the
                    // same key and the last one written stays.
                    if (a == b || a == c || a == d || b == c || b == d || c == d) continue;
                    position[0] = a, position[1] = b, position[2] = c, position[3] = d;
                    uint8_t keyCode[TOTALBASE_SLOTS];
                    int32_t permutation = 0;
                    for (int s = 0; s < TOTALBASE_SLOTS; ++s) {
                        keyCode[position[s]] = record.layout.slotCode[s];
                        // Two bits per slot: slots 0 to 3 at key positions 1, 0, 2, 3 give 1 + 0 +
                        // 32 + 192 = 0xE1. The id fills the low 16 bits and the permutation bits
                        // 16 to 23, so a real entry is never negative and cannot be mistaken for
                        // -1.
                        permutation |= position[s] << (2 * s);
                    }
                    totalBaseRegistry.signatureTable[signatureKey(keyCode)] = record.id | permutation << 16;
                }
}

// The index file is "zUROD." or "zurod." + material; the data file gets
// the prefix in the same case and the material as found.
void dataFilePath(const TotalBaseRecord& record, bool asFound, char* path, size_t size) {
    if (asFound) {
        const bool lowerCase = std::strncmp(record.foundName, "zurod.", 6) == 0;
        std::snprintf(path, size, "%s%s%s", record.directory, lowerCase ? "comp." : "COMP.", record.foundName + 6);
    } else {
        std::snprintf(path, size, "%sCOMP.%s", record.directory, record.name);
    }
}

void reportUnusable(const char* path, const char* reason) {
    send("info string VantelTotalBase %s unusable: %s\n", printableName(path).c_str(), reason);
}

// Units the record's positions need, and so the index entries (one more).
uint64_t unitsNeeded(const TotalBaseRecord& record) {
    const uint64_t blocks = (record.layout.positionCount + BLOCK_POSITIONS - 1) / BLOCK_POSITIONS;
    // Both divisions round up: 70000 positions take 2 blocks, which is 2 units at span 65536 and 1
    // unit at span 1048576. The span must have been checked before, because one below 65536 would
    // make this divisor zero.
    const uint64_t blocksPerUnit = record.entrySpan / BLOCK_POSITIONS;
    return (blocks + blocksPerUnit - 1) / blocksPerUnit;
}

bool registerTotalBase(const char* foundName, const char* directory) {
    TotalBaseRegistry& registry = totalBaseRegistry;
    TotalBaseRecord candidate{};
    if (!setTotalBaseMaterial(candidate, foundName + 6)) return false;
    // One lookup is enough, since every order of a registered material is in the table. The first
    // file found for a material wins, and a later one, such as the same name in other letter case,
    // is dropped without a message.
    if (registry.signatureTable[signatureKey(candidate.layout.slotCode)] != -1) return false;
    if (registry.count == TOTALBASE_RECORDS_MAX) {
        send("info string VantelTotalBase %s/%s not registered: the registry holds %d\n",
             printableName(directory).c_str(), printableName(foundName).c_str(), TOTALBASE_RECORDS_MAX);
        return false;
    }
    TotalBaseRecord& record = registry.records[registry.count];
    // The slot is released before the assignment, which would otherwise overwrite the only pointer
    // to an index it still held.
    releaseTotalBaseRecord(record);
    record = candidate;
    record.id = registry.count++;
    record.kind = TOTALBASE_KIND_BLOCKS;
    // Set explicitly, because openTotalBaseDataFile takes any other value for a file already open.
    record.dataFile = NO_FILE;
    std::snprintf(record.directory, sizeof record.directory, "%s/", directory);
    std::snprintf(record.foundName, sizeof record.foundName, "%s", foundName);
    send("info string Register VantelTotalBase #%d %s\n", record.id, record.name);
    enterSignatures(record);
    char path[TOTALBASE_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s%s", record.directory, record.foundName);
    // A failed index does not undo the registration: the record keeps its id and its signatures,
    // so a later file of the same material is still turned away.
    if (readTotalBaseIndex(record, path)) registry.indexCount += record.blockIndexCount;
    return true;
}

// Only the all-upper and all-lower prefixes pass, and dataFilePath relies on this when it tells
// just those two apart.
bool isIndexFileName(const char* name) {
    return std::strncmp(name, "zUROD.", 6) == 0 || std::strncmp(name, "zurod.", 6) == 0;
}

// Every registration dropped (files closed, indexes freed, the signature
// table emptied) and the cached blocks, whose tags name record ids, with
// them; the cache keeps its size.
void clearRegistry() {
    TotalBaseRegistry& registry = totalBaseRegistry;
    for (int i = 0; i < registry.count; ++i) releaseTotalBaseRecord(registry.records[i]);
    registry.count = 0;
    registry.indexCount = 0;
    registry.openFileCount = 0;
    // Without this reset registerTotalBase would take the old materials as present, and indexOf
    // would lead to released records.
    for (int32_t& entry : registry.signatureTable) entry = -1;
    emptyBlockCache();
}

}  // namespace

// Each field goes back to its empty value, so a second release frees nothing twice. The signature
// entries stay, and clearing them is left to clearRegistry.
void releaseTotalBaseRecord(TotalBaseRecord& record) {
    closeFile(record.dataFile);
    record.dataFile = NO_FILE;
    delete[] record.blockIndex;
    record.blockIndex = nullptr;
    record.blockIndexCount = 0;
}

void initTotalBases() {
    TotalBaseRegistry& registry = totalBaseRegistry;
    if (!registry.initialised) {
        // Every slot needs NO_FILE, not just the used ones, because registerTotalBase releases a
        // slot before filling it for the first time.
        for (TotalBaseRecord& record : registry.records) {
            record.dataFile = NO_FILE;
            record.blockIndex = nullptr;
            record.blockIndexCount = 0;
        }
        registry.count = 0;
        registry.initialised = true;
    }
    clearRegistry();
    createBlockCache();
}

// Needs exactly two kings, the first at the start, and writes to the record only on success. For
// "kqkr" the codes are TB_QUEEN and TB_ROOK + TB_OTHER_SIDE, and the name becomes "KQKR".
bool setTotalBaseMaterial(TotalBaseRecord& record, const char* material) {
    if ((material[0] | 0x20) != 'k') return false;
    uint8_t codes[TOTALBASE_SLOTS] = {};
    char sides[2][TOTALBASE_SLOTS + 1] = {};
    int pieces = 0, side = 0, sideLength[2] = {0, 0};
    for (const char* c = material + 1; *c; ++c) {
        if ((*c | 0x20) == 'k') {
            if (side == 1) return false;
            side = 1;
            continue;
        }
        // A '0' takes no slot and is left out of the name, so "kq0kr" is read as KQKR.
        if (*c == '0') continue;
        const int code = codeOfLetter(*c);
        if (code < 0 || pieces == TOTALBASE_SLOTS) return false;
        // A blocked pair belongs to neither side: its code stays the same.
        codes[pieces++] = uint8_t(code == TB_PAIR || !side ? code : code + TB_OTHER_SIDE);
        sides[side][sideLength[side]++] = char(*c & ~0x20);
    }
    if (side == 0) return false;
    std::snprintf(record.name, sizeof record.name, "K%sK%s", sides[0], sides[1]);
    record.layout = layoutOf(codes);
    return true;
}

bool readTotalBaseIndex(TotalBaseRecord& record, const char* path) {
    for (uint32_t& point : record.wrapPoints) point = NO_WRAP_POINT;
    const std::string shown = printableName(path);
    const FileHandle file = openFileForReading(path);
    if (file == NO_FILE) {
        send("FOPEN failed %s\n", shown.c_str());
        return false;
    }
    const int64_t size = fileSize(file);
    uint8_t header[16];
    const bool headerRead = size >= 16 && readFileAt(file, 0, header, sizeof header);
    // The second, shorter read separates two failures: a 3-byte file counts as "DATA failed",
    // while a 12-byte file with the right signature goes on to be reported as "header cut short".
    if (!headerRead && !(size >= 4 && readFileAt(file, 0, header, 4))) {
        closeFile(file);
        send("DATA failed %s\n", shown.c_str());
        return false;
    }
    if (std::memcmp(header, TOTALBASE_INDEX_SIGNATURE, 4) != 0) {
        closeFile(file);
        send("DATA failed %s\n", shown.c_str());
        return false;
    }
    const char* fault = nullptr;
    uint32_t count = 0;
    if (!headerRead) fault = "header cut short";
    else {
        record.entrySpan = readLittleEndian32(header + 4) & ENTRY_SPAN_MASK;
        count = readLittleEndian32(header + 12);
        // The order of these tests matters: unitsNeeded divides by a value taken from the span, so
        // the span is settled first. Sizes are compared in 64 bits because 4 * count can pass 32
        // bits; a count of 3 needs a file of at least 28 bytes.
        if (record.entrySpan != BLOCK_POSITIONS && record.entrySpan != BLOCK_POSITIONS * UNIT_BLOCKS_MAX)
            fault = "entry span neither 65536 nor 1048576";
        else if (uint64_t(size) < 16 + 4 * uint64_t(count)) fault = "index cut short";
        else if (4 * uint64_t(count) > SIZE_MAX / 2) fault = "index too large to hold";
        else if (count < unitsNeeded(record) + 1) fault = "too few entries for the material";
    }
    std::vector<uint8_t> raw;
    if (!fault) {
        raw.resize(4 * size_t(count));
        if (!readFileAt(file, 16, raw.data(), raw.size())) fault = "index cut short";
    }
    closeFile(file);
    if (!fault) {
        record.blockIndex = new uint32_t[count];
        record.blockIndexCount = count;
        int wraps = 0;
        for (uint32_t j = 0; j < count && !fault; ++j) {
            record.blockIndex[j] = readLittleEndian32(&raw[4 * size_t(j)]);
            // Only the low 32 bits of an offset are stored, so a value below its predecessor marks
            // a passed 4 GB boundary: after 0xFFFFFF00, an entry of 0x00000100 becomes a wrap
            // point. Equal neighbours are no wrap.
            if (j == 0 || record.blockIndex[j] >= record.blockIndex[j - 1]) continue;
            if (wraps == TOTALBASE_WRAP_POINTS) fault = "more than 8 wrap points";
            else record.wrapPoints[wraps++] = j;
        }
        // A ninth wrap stops the loop with the index half filled, so it is dropped rather than
        // left for probes to read.
        if (fault) releaseTotalBaseRecord(record);
    }
    if (fault) {
        reportUnusable(path, fault);
        return false;
    }
    return true;
}

bool openTotalBaseDataFile(TotalBaseRecord& record) {
    if (record.dataFile != NO_FILE) return true;
    TotalBaseRegistry& registry = totalBaseRegistry;
    // Counts attempts, failed ones included, since the last closing. The 64th calls
    // closeTotalBaseFiles first and then counts as number 1 of the next round.
    if (++registry.openFileCount == 64) {
        closeTotalBaseFiles();
        registry.openFileCount = 1;
    }
    char path[TOTALBASE_PATH_SIZE];
    dataFilePath(record, true, path, sizeof path);
    record.dataFile = openFileForReading(path);
    if (record.dataFile == NO_FILE) {
        dataFilePath(record, false, path, sizeof path);
        record.dataFile = openFileForReading(path);
    }
    return record.dataFile != NO_FILE;
}

void reportTotalBaseFault(TotalBaseRecord& record, const char* reason) {
    // The flag is cleared only when registration overwrites the record with a fresh candidate, so
    // a file still damaged after registering again is reported once more.
    if (record.damageReported) return;
    record.damageReported = true;
    char path[TOTALBASE_PATH_SIZE];
    dataFilePath(record, true, path, sizeof path);
    reportUnusable(path, reason);
}

int32_t registerTotalBases(const char* directory) {
    if (totalBaseRegistry.initialised) clearRegistry();
    else initTotalBases();
    // An empty text names no directory: nothing is scanned, not even "/3".
    // Longer texts than the option holds cannot name a directory the records can keep.
    const TableScan scan{"VantelTotalBase", isIndexFileName,
                         [](const char* name, const char* found) { registerTotalBase(name, found); },
                         TOTALBASE_DIRECTORY_SIZE - 3};
    // The order decides between duplicates: a material found in the root keeps out the same one in
    // "3", and so on down to "Z".
    scanTableTree(directory, {"3", "4", "5", "6", "Z"}, scan);
    const TotalBaseRegistry& registry = totalBaseRegistry;
    // The summary counts the entries as 64-bit; the megabytes they take as int.
    send("info string %d VantelTotalBases registered with %lld indici %dmb\n", registry.count,
         static_cast<long long>(registry.indexCount), int(registry.indexCount * 4 >> 20));
    return registry.count;
}

int keySignature(const TotalBaseKey& key) {
    uint8_t code[TOTALBASE_SLOTS] = {};
    for (int u = 0; u < key.count && u < TOTALBASE_SLOTS; ++u) {
        code[u] = key.code[u];
        // Names list the mover's pieces first, without TB_OTHER_SIDE. With Black to move, a black
        // queen against a white rook therefore swaps flags and finds the same entry as KQKR.
        if (key.sideToMove == BLACK && code[u] != TB_PAIR) code[u] ^= TB_OTHER_SIDE;
    }
    return signatureKey(code);
}

SlotPlacement keyPlacement(const TotalBaseKey& key, int32_t entry) {
    SlotPlacement placement{key.sideToMove, key.whiteKing, key.blackKing, {}};
    // Undoes the ordering met in the key: with permutation 0xE1, slot 0 takes key square 1 and
    // slot 1 takes key square 0.
    for (int s = 0; s < TOTALBASE_SLOTS; ++s) placement.slotSquare[s] = key.square[(entry >> (16 + 2 * s)) & 3];
    return placement;
}

// Both outputs count only when this returns true; id may already be set when the kings turn out to
// have no number.
bool indexOf(const TotalBaseKey& key, int32_t& id, int64_t& number) {
    const int32_t entry = totalBaseRegistry.signatureTable[keySignature(key)];
    if (entry < 0) return false;
    id = entry & 0xFFFF;
    const TotalBaseRecord& record = totalBaseRegistry.records[id];
    number = positionNumber(record.layout, keyPlacement(key, entry));
    return number >= 0;
}

// Of each run of blocked White pawns on neighbouring files of one rank,
// counted from the a-file side, the first and the third.
Bitboard pairCandidates(const Position& p) {
    // Masking off the h-file keeps the shift from carrying a pawn onto the a-file of the next
    // rank. With blocked pawns on a4, b4 and c4, c holds b4 and c4, d holds c4, and the result is
    // a4 and c4.
    const auto withLeftNeighbour = [](Bitboard b) { return b & ((b & ~FILE_H) << 1); };
    const Bitboard b = p.pieceBB[WHITE_PAWN] & (p.pieceBB[BLACK_PAWN] >> 8);
    const Bitboard c = withLeftNeighbour(b);
    const Bitboard d = withLeftNeighbour(c);
    return (b & ~c) | (d & ~withLeftNeighbour(d));
}

bool buildKey(const Position& p, Bitboard pairs, TotalBaseKey& key) {
    key.count = 0;
    key.sideToMove = Color(p.sideToMove);
    key.whiteKing = p.whiteKingSquare;
    key.blackKing = p.blackKingSquare;
    key.hasPawns = false;
    Bitboard walk = p.occupied & ~p.pieceBB[WHITE_KING] & ~p.pieceBB[BLACK_KING];
    while (walk) {
        const Square s = lowestSquare(walk);
        walk &= walk - 1;
        if (key.count == TOTALBASE_SLOTS) return false;
        uint8_t code = totalBaseCode(p.board[s]);
        if (pairs & bitOf(s)) {
            code = TB_PAIR;
            // The Black pawn stands 8 squares higher, so the walk always meets the White pawn
            // first and can still strike its partner out. This needs `pairs` to hold only White
            // pawns that are really blocked.
            walk &= ~bitOf(s + 8);
        }
        key.hasPawns |= isPawnCode(code);
        key.code[key.count] = code;
        key.square[key.count++] = uint8_t(s);
    }
    return true;
}

namespace {

uint8_t storedByte(const TotalBaseKey& key) {
    int32_t id;
    int64_t number;
    if (!indexOf(key, id, number)) return 0;
    TotalBaseRecord& record = totalBaseRegistry.records[id];
    if (uint64_t(number) >= record.layout.positionCount) return 0;
    // The number splits into block and offset: 70000 is byte 4464 of block 1.
    const uint8_t* block = getBlock(record, uint32_t(number >> 16));
    return block ? block[number & 0xFFFF] : 0;
}

}  // namespace

uint8_t probeTotalBase(const Position& position) {
    if (!totalBaseRegistry.initialised || totalBaseRegistry.count == 0) return 0;
    // No file holds the bare kings: neither side can ever mate.
    if (position.occupied == (position.pieceBB[WHITE_KING] | position.pieceBB[BLACK_KING])) return TOTALBASE_DRAWN;
    Bitboard pairs = pairCandidates(position);
    for (;;) {
        TotalBaseKey key;
        if (!buildKey(position, pairs, key)) return 0;
        if (const uint8_t byte = storedByte(key)) return byte;
        // Splitting a pair adds one unit, so a key that already has four cannot be split further.
        if (!pairs || key.count == TOTALBASE_SLOTS) return 0;
        // Turns the lowest pair back into two ordinary pawns and tries again. Two pairs alone on
        // the board are looked up as 2 units, then 3, then 4, until a byte other than 0 is found.
        pairs &= pairs - 1;
    }
}

}  // namespace tarvesk
