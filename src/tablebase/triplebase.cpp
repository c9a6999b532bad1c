/*
 * Loads win/draw/loss tables for small materials from a directory into one global set and looks
 * positions up in them. Loading turns a file name into piece codes, checks the file against the
 * layout those codes give, and enters the record under each key order of its units. A probe goes
 * the other way: position to key, key to record and position number, number to block, then through
 * the block's tokens to a value code. The signature table joins the two halves, so it must be
 * reset together with the records it points to.
 */
#include "tablebase/triplebase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/output.h"
#include "tablebase/settings.h"
#include "tablebase/table_directory.h"
#include "tablebase/triplebase_index.h"

namespace tarvesk {

// Static storage makes this all zero before initTripleBases runs. The signature table is then 0
// rather than -1, so count, not the table, tells probes that nothing is loaded.
TripleBaseSet tripleBases;

namespace {

constexpr size_t PREFIX_LENGTH = 7;  // "TRIPLE." or "triple."
// The six orders of the first three slots in a key (two bits per slot: the
// key position that supplies it); the fourth slot stays last.
constexpr uint8_t SLOT_PERMUTATIONS[6] = {0xE4, 0xE1, 0xD8, 0xD2, 0xC9, 0xC6};

// The TotalBase code of a letter of a TripleBase name (upper case: the side
// to move), or -1 for a letter that is no piece.
int codeOfLetter(char letter) {
    // Z has no lower-case form. Since tripleBaseName lowers the letter after b, a pair in the K
    // form has to be written wz; bz is refused.
    switch (letter) {
        case 'P': return TB_PAWN;
        case 'N': return TB_KNIGHT;
        case 'B': return TB_BISHOP;
        case 'R': return TB_ROOK;
        case 'Q': return TB_QUEEN;
        case 'Z': return TB_PAIR;
        case 'p': return TB_PAWN + TB_OTHER_SIDE;
        case 'n': return TB_KNIGHT + TB_OTHER_SIDE;
        case 'b': return TB_BISHOP + TB_OTHER_SIDE;
        case 'r': return TB_ROOK + TB_OTHER_SIDE;
        case 'q': return TB_QUEEN + TB_OTHER_SIDE;
        default: return -1;
    }
}

constexpr char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
constexpr char upperCase(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

void ensureSet() {
    if (!tripleBases.initialised) initTripleBases();
}

// Clearing the pointers makes a second release harmless, and null pointers of a one-value or
// half-read record may be passed as well.
void releaseRecord(TripleBaseRecord& record) {
    delete[] record.blockStarts;
    delete[] record.data;
    record.blockStarts = nullptr;
    record.data = nullptr;
}

void discardLoadedSet() {
    TripleBaseSet& set = tripleBases;
    for (int i = 0; i < set.count; ++i) releaseRecord(set.records[i]);
    set.count = 0;
    set.dataTotal = set.slotTotal = set.blockTotal = 0;
    // Without this, old keys would still lead to records whose memory was just freed.
    for (int32_t& entry : set.tripleSignatureTable) entry = -1;
}

// Files the record under all six orders, so a probe needs one table read and no sorting. Equal
// codes produce the same key more than once and the last permutation stays. A later file of the
// same material overwrites the entries of an earlier one, which keeps its record but is no longer
// reached.
void enterSignatures(const TripleBaseRecord& record, int32_t id) {
    const uint8_t* slotCode = record.layout.slotCode;
    for (const uint8_t permutation : SLOT_PERMUTATIONS) {
        uint8_t keyCode[TOTALBASE_SLOTS];
        // Permutation 0xE1 has the bit pairs 1, 0, 2, 3 from the low end: slot 0 goes to key
        // position 1, slot 1 to position 0, and the others stay.
        for (int s = 0; s < TOTALBASE_SLOTS; ++s) keyCode[(permutation >> (2 * s)) & 3] = slotCode[s];
        // The id is below 1024 and so fits the low 16 bits; the permutation above it leaves the
        // entry non-negative, distinct from -1.
        tripleBases.tripleSignatureTable[signatureKey(keyCode)] = id | int32_t(permutation) << 16;
    }
}

uint32_t littleEndian16(const uint8_t* bytes) { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8; }

bool isValueCode(uint8_t code) { return code >= TRIPLE_WON && code <= TRIPLE_LOST; }

// Counts the halvings until n is 0 or 1 at the start of a step: 5 gives 2, and 1 gives 0.
int floorLog2(uint32_t n) {
    int levels = 0;
    while (n >>= 1) ++levels;
    return levels;
}

// The block entries and the blocks after a checked header; the fault, or
// null when they are sound.
const char* readBlocks(FileHandle file, TripleBaseRecord& r) {
    // 2^(L + 1) is more than blockCount, so at least one entry is left to end the search: 5 blocks
    // give L = 2 and 8 entries, the last 3 of them fillers.
    const uint32_t slots = uint32_t(2) << r.levels;
    r.blockStarts = new (std::nothrow) uint32_t[slots];
    r.data = new (std::nothrow) uint8_t[r.dataBytes];
    // Buffers already allocated stay in the record on every fault return; the caller frees them
    // with releaseRecord.
    if (!r.blockStarts || !r.data) return "not enough memory";
    std::vector<uint8_t> raw(size_t(r.blockCount) * 4);
    if (!readFileAt(file, TRIPLEBASE_HEADER_BYTES, raw.data(), raw.size()) ||
        !readFileAt(file, TRIPLEBASE_HEADER_BYTES + raw.size(), r.data, r.dataBytes))
        return "cannot be read";
    for (uint32_t j = 0; j < r.blockCount; ++j) {
        const uint32_t entry = readLittleEndian32(&raw[size_t(j) * 4]);
        // An entry of 162 means first position 40 and value code 2.
        const uint32_t start = entry >> 2;
        if (j == 0 && start != 0) return "the first block does not start at position 0";
        // Strict order is what the halving search in tripleBlockOf relies on.
        if (j > 0 && start <= (r.blockStarts[j - 1] >> 2)) return "blocks out of order";
        if (start >= r.positionCount) return "a block starts past the last position";
        // Code 0 fails here too, as stateOf[0] stays 0. tripleLookup subtracts 1 from the state,
        // so a state of 0 must not get past this check.
        if (!r.stateOf[entry & 3]) return "a block entry names a value code the header does not list";
        r.blockStarts[j] = entry;
    }
    for (uint32_t j = r.blockCount; j < slots; ++j) r.blockStarts[j] = r.positionCount << 2;
    return nullptr;
}

// Reads and checks a whole file into the record (whose name and layout are
// set); the fault, or null when the file is sound.
const char* readTripleBaseFile(FileHandle file, TripleBaseRecord& r) {
    const int64_t size = fileSize(file);
    uint8_t header[TRIPLEBASE_HEADER_BYTES] = {};
    // A file shorter than 16 bytes leaves the rest of the header zero, which is enough to
    // recognise a one-value file.
    if (size < 2 || !readFileAt(file, 0, header, size_t(std::min<int64_t>(size, sizeof header))))
        return "header cut short";
    r.valueCodes[0] = header[0];
    r.valueCodes[1] = header[1];
    r.valueCodes[2] = header[1] ? header[2] : 0;
    if (!isValueCode(header[0])) return "a value code outside 1..3";
    if (header[1] == 0) return nullptr;  // one value for every position
    if (size < TRIPLEBASE_HEADER_BYTES) return "header cut short";
    if (!isValueCode(header[1]) || !isValueCode(header[2])) return "a value code outside 1..3";
    // Block entries hold value codes while tokens work on states, hence the reverse map: codes 2,
    // 1, 3 give stateOf[2] = 1 and stateOf[1] = 2.
    for (int i = 0; i < 3; ++i) r.stateOf[r.valueCodes[i]] = uint8_t(i + 1);
    r.dataBytes = readLittleEndian32(header + 4);
    r.positionCount = readLittleEndian32(header + 8);
    r.blockBytes = uint16_t(littleEndian16(header + 12));
    if (r.blockBytes == 0) return "block size 0";
    if (r.dataBytes == 0 || r.dataBytes % r.blockBytes) return "data size not a whole number of blocks";
    r.blockCount = r.dataBytes / r.blockBytes;
    // Compared in 64 bits so the sum cannot wrap, and before readBlocks allocates, so the sizes
    // requested are bounded by the real file length.
    if (uint64_t(size) != TRIPLEBASE_HEADER_BYTES + 4 * uint64_t(r.blockCount) + r.dataBytes)
        return "file size does not match its header";
    // Numbers come from the layout, not the file; equal counts keep each number the layout gives
    // within the file's blocks.
    if (r.positionCount != r.layout.positionCount || r.positionCount >= TRIPLEBASE_POSITIONS_LIMIT)
        return "position count does not match the material";
    if (r.blockCount > r.positionCount) return "more blocks than positions";
    r.levels = r.blockCount >= 2 ? floorLog2(r.blockCount) : 0;
    return readBlocks(file, r);
}

// A fresh record for the material of a name: its slot codes and layout.
TripleBaseRecord recordFor(const char* name) {
    // Zeroing matters: releaseRecord needs null pointers after an early fault, and unused slots
    // and value codes must read as 0. The name must already have passed tripleBaseName, as its
    // letters are not checked again.
    TripleBaseRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    uint8_t codes[TOTALBASE_SLOTS] = {};
    for (int i = 0; name[i]; ++i) codes[i] = uint8_t(codeOfLetter(name[i]));
    r.layout = layoutOf(codes);
    return r;
}

void reportUnusable(const std::string& path, const char* reason) {
    send("info string VantelTripleBase %s unusable: %s\n", printableName(path.c_str()).c_str(), reason);
}

void loadTripleBase(const char* foundName, const std::string& directory) {
    TripleBaseSet& set = tripleBases;
    const std::string path = directory + "/" + foundName;
    char name[TRIPLEBASE_NAME_SIZE];
    if (!tripleBaseName(foundName + PREFIX_LENGTH, name)) {
        reportUnusable(path, "not a material name");
        return;
    }
    if (set.count == TRIPLEBASE_RECORDS_MAX) {
        send("info string VantelTripleBase %s not loaded: the table holds %d\n", printableName(path.c_str()).c_str(),
             TRIPLEBASE_RECORDS_MAX);
        return;
    }
    const FileHandle file = openFileForReading(path.c_str());
    if (file == NO_FILE) {
        // A plain line, as the TotalBase file errors are.
        std::printf("No file %s\n", printableName(path.c_str()).c_str());
        std::fflush(stdout);
        return;
    }
    TripleBaseRecord candidate = recordFor(name);
    const char* fault = readTripleBaseFile(file, candidate);
    closeFile(file);
    if (fault) {
        releaseRecord(candidate);
        reportUnusable(path, fault);
        return;
    }
    const int32_t id = set.count++;
    // The copy takes over the buffers, so candidate must not be released after this.
    set.records[id] = candidate;
    enterSignatures(candidate, id);
    if (candidate.valueCodes[1] == 0) return;
    set.dataTotal += candidate.dataBytes;
    set.slotTotal += int64_t(2) << candidate.levels;
    set.blockTotal += candidate.blockCount;
}

bool isTripleBaseFileName(const char* name) {
    return std::strncmp(name, "TRIPLE.", PREFIX_LENGTH) == 0 || std::strncmp(name, "triple.", PREFIX_LENGTH) == 0;
}

}  // namespace

void initTripleBases() {
    TripleBaseSet& set = tripleBases;
    if (!set.initialised) {
        for (TripleBaseRecord& record : set.records) record.blockStarts = nullptr, record.data = nullptr;
        // Must precede discardLoadedSet, which on this first run then has no records to free. A
        // later call skips this block and frees the loaded set.
        set.count = 0;
        set.initialised = true;
    }
    discardLoadedSet();
}

int32_t loadTripleBases(const char* directory) {
    ensureSet();
    tablebaseFlags.tripleBasesLoaded = true;
    discardLoadedSet();
    // An empty text names no directory: nothing is scanned, not even "/2".
    const TableScan scan{"VantelTripleBase", isTripleBaseFileName,
                         [](const char* name, const char* found) { loadTripleBase(name, found); }, SIZE_MAX};
    scanTableTree(directory, {"2", "3", "4", "5", "Z"}, scan);
    const TripleBaseSet& set = tripleBases;
    // One megabyte per 256 records, plus data and 4-byte entries, rounded down, plus one: 3
    // records, 5000000 data bytes and 4096 entries give 0 + 4 + 1 = 5.
    const int64_t megabytes = set.count / 256 + ((set.dataTotal + 4 * set.slotTotal) >> 20) + 1;
    send("info string %d VantelTripleBases (%dmb): %lld data %lld+%lld indici\n", set.count, int(megabytes),
         static_cast<long long>(set.dataTotal), static_cast<long long>(set.slotTotal),
         static_cast<long long>(set.blockTotal));
    return set.count;
}

bool tripleBaseName(const char* rest, char name[TRIPLEBASE_NAME_SIZE]) {
    int length = 0;
    if (lowerCase(rest[0]) == 'k') {
        // A colour letter and a piece letter per piece.
        for (const char* c = rest + 1; *c; c += 2) {
            const char colour = lowerCase(c[0]);
            // Testing c[1] refuses a colour letter without a piece before the step of two could
            // pass the terminator.
            if ((colour != 'w' && colour != 'b') || !c[1] || length == TRIPLEBASE_PIECES_MAX) return false;
            const char piece = colour == 'w' ? upperCase(c[1]) : lowerCase(c[1]);
            if (codeOfLetter(piece) < 0) return false;
            name[length++] = piece;
        }
    } else {
        for (const char* c = rest; *c; ++c) {
            if (codeOfLetter(*c) < 0 || length == TRIPLEBASE_PIECES_MAX) return false;
            name[length++] = *c;
        }
        if (length == 0) return false;
    }
    name[length] = 0;
    return true;
}

// A fixed number of halving steps over the power-of-two entry table, then
// a step forward past entries that still start at or below the number (the
// entries past the last block start at positionCount, which stops it).
uint32_t tripleBlockOf(const TripleBaseRecord& r, uint32_t number) {
    if (r.levels < 1) return 0;
    const uint32_t* starts = r.blockStarts;
    // Starts in the middle of the 2^(L + 1) entries; the steps add up to 2^L - 1, so i cannot
    // leave the array. With starts 0, 10, 20, 30, 40 and number 25, i goes 3, 1, 2, the forward
    // walk stops at 3, and block 2 is returned.
    uint32_t i = (uint32_t(1) << r.levels) - 1;
    for (uint32_t step = uint32_t(1) << (r.levels - 1); step; step >>= 1) {
        const uint32_t start = starts[i] >> 2;
        if (start < number) i += step;
        else if (start > number) i -= step;
    }
    while (number >= (starts[i] >> 2)) ++i;
    return i - 1;
}

// The tokens of the number's block are walked up to the number.
uint8_t tripleLookup(const TripleBaseRecord& r, uint32_t number) {
    if (r.valueCodes[1] == 0) return r.valueCodes[0];
    const uint32_t* starts = r.blockStarts;
    const uint32_t j = tripleBlockOf(r, number);
    // n is the count of positions still to pass; it drops below 0 in the run that holds the
    // number. From state 1 with n = 12, token 0x0A moves to state 2 and leaves 2, then 0x43 moves
    // to state 3 and leaves -1: state 3 answers.
    int64_t n = int64_t(number) - (starts[j] >> 2);
    int s = r.stateOf[starts[j] & 3];
    const uint8_t* byte = r.data + size_t(j) * r.blockBytes;
    const uint8_t* const end = byte + r.blockBytes;
    while (n >= 0 && byte < end) {
        const uint8_t c = *byte++;
        const int t = nextState(s, c & TOKEN_LARGER_STATE);
        if (c & TOKEN_EXCEPTION) {
            // Token 0x25 in state 1 gives one position of state 2, then five of state 1; only n =
            // 0 hits the single one.
            if (n == 0) return r.valueCodes[t - 1];
            --n;
        } else {
            s = t;
        }
        // Bytes 0x85 0x03 give 5 + (3 << 5) = 101.
        uint64_t length = c & TOKEN_LENGTH_MASK;
        // Bits beyond any real length are dropped; a block never holds more positions.
        for (int shift = TOKEN_LENGTH_BITS, more = c & TOKEN_CONTINUES; more && byte < end; shift += CONTINUATION_BITS) {
            const uint8_t e = *byte++;
            if (shift < 40) length |= uint64_t(e & 0x7F) << shift;
            more = e & TOKEN_CONTINUES;
        }
        n -= int64_t(length);
    }
    // Also reached when the block's bytes run out first: the last state then holds for the rest of
    // the block.
    return r.valueCodes[s - 1];
}

bool tripleIndexOf(const TotalBaseKey& key, int32_t& id, int64_t& number) {
    const int32_t entry = tripleBases.tripleSignatureTable[keySignature(key)];
    if (entry < 0) return false;
    id = entry & 0xFFFF;
    const TripleBaseRecord& record = tripleBases.records[id];
    number = 0;
    // A one-value record has no blocks, so the numbering is skipped.
    if (record.valueCodes[1] == 0) return true;
    number = tripleNumber(record.layout, keyPlacement(key, entry));
    return number >= 0;
}

bool findTripleBase(const Position& position, int32_t& id, int64_t& number) {
    // Also covers a probe before initialisation, when a zero table entry would read as record 0.
    if (tripleBases.count == 0) return false;
    Bitboard pairs = pairCandidates(position);
    for (;;) {
        TotalBaseKey key{};
        if (!buildKey(position, pairs, key)) return false;
        if (tripleIndexOf(key, id, number)) return true;
        // Splitting a pair takes one more unit, so a key with every slot in use ends the attempts.
        if (!pairs || key.count >= TOTALBASE_SLOTS) return false;
        // Drops the lowest pair, whose pawns count as separate units in the next key.
        pairs &= pairs - 1;
    }
}

int storedResult(Position& position, int32_t id, int64_t number) {
    // Counted here rather than in findTripleBase, so searchTripleBase can find a table and let a
    // winning capture decide without a hit.
    ++position.tbHits;
    return 2 - tripleLookup(tripleBases.records[id], uint32_t(number));
}

bool probeTripleBase(Position& position, int& result) {
    int32_t id;
    int64_t number;
    if (!findTripleBase(position, id, number)) return false;
    result = storedResult(position, id, number);
    return true;
}

const char* readTripleBaseRecord(const char* path, const char* name, TripleBaseRecord& record) {
    // Overwrites the record without freeing it; one that still holds buffers must be released
    // first.
    record = recordFor(name);
    const FileHandle file = openFileForReading(path);
    if (file == NO_FILE) return "cannot be opened";
    const char* fault = readTripleBaseFile(file, record);
    closeFile(file);
    // After a fault the caller has nothing to free.
    if (fault) releaseRecord(record);
    return fault;
}

void releaseTripleBaseRecord(TripleBaseRecord& record) { releaseRecord(record); }

}  // namespace tarvesk
