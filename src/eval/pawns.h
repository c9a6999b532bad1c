// Pawn structure and the pawn hash.
//
// Everything the evaluation derives from the pawns and the two king squares
// alone is computed by evaluatePawns and cached in the pawn hash, a table of
// 32-byte slots addressed by the pawn key (pawns, both king squares and the
// castling rights), each the four words of a PawnEntry. The first word of a
// stored entry is the pawn key XOR the other three words, so an entry torn by
// two threads writing at once fails the check and is simply recomputed.
// Readers always work on their own PawnEntry copy; only evaluatePawns writes
// the table. The search threads share the table without a lock: each word of
// a slot is read and written with one relaxed atomic access
// (platform/memory.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/position.h"
#include "core/score.h"
#include "platform/memory.h"

namespace tarvesk {

struct PawnEntry {
    uint64_t keyMix;  // in the table: pawn key ^ words 1..3; in a copy: the pawn key
    uint8_t whiteFileCount;
    uint8_t blackFileCount;
    uint8_t openFileCount;  // files holding no pawn of either colour
    uint8_t unused;         // never written; still part of word 1 and of the check
    int32_t whiteShelter;   // king shelter penalty s stored as s * 65536
    int32_t blackShelter;
    uint8_t whiteLightPawns;  // weighted counts of pawns on light and dark squares
    uint8_t whiteDarkPawns;
    uint8_t blackLightPawns;
    uint8_t blackDarkPawns;
    uint8_t whitePassedFiles;  // bit f: a passed (or candidate) pawn on file f
    uint8_t blackPassedFiles;
    uint8_t whiteDrawFactor;  // 0..36: how much a White advantage is damped
    uint8_t blackDrawFactor;
    PackedScore score;  // White's point of view, weighted by "PawnsWeighting"

    template <Color Us>
    int32_t shelter() const { return Us == WHITE ? whiteShelter : blackShelter; }
    template <Color Us>
    uint8_t fileCount() const { return Us == WHITE ? whiteFileCount : blackFileCount; }
    template <Color Us>
    uint8_t lightPawns() const { return Us == WHITE ? whiteLightPawns : blackLightPawns; }
    template <Color Us>
    uint8_t darkPawns() const { return Us == WHITE ? whiteDarkPawns : blackDarkPawns; }
    template <Color Us>
    uint8_t passedFiles() const { return Us == WHITE ? whitePassedFiles : blackPassedFiles; }
    template <Color Us>
    uint8_t drawFactor() const { return Us == WHITE ? whiteDrawFactor : blackDrawFactor; }
};

static_assert(sizeof(PawnEntry) == 32);
static_assert(offsetof(PawnEntry, whiteFileCount) == 8 && offsetof(PawnEntry, openFileCount) == 10);
static_assert(offsetof(PawnEntry, whiteShelter) == 12 && offsetof(PawnEntry, blackShelter) == 16);
static_assert(offsetof(PawnEntry, whiteLightPawns) == 20 && offsetof(PawnEntry, blackDarkPawns) == 23);
static_assert(offsetof(PawnEntry, whitePassedFiles) == 24 && offsetof(PawnEntry, blackPassedFiles) == 25);
static_assert(offsetof(PawnEntry, whiteDrawFactor) == 26 && offsetof(PawnEntry, blackDrawFactor) == 27);
static_assert(offsetof(PawnEntry, score) == 28);

// Squares whose rank index, counted from Us's side, is at least r (r = 0..8).
template <Color Us>
constexpr Bitboard relativeRanksFrom(int r) {
    if (r >= 8) return 0;
    return Us == WHITE ? ~Bitboard(0) << (8 * r) : ~Bitboard(0) >> (8 * r);
}
// Squares whose rank index, counted from Us's side, is at most r.
template <Color Us>
constexpr Bitboard relativeRanksUpTo(int r) { return ~relativeRanksFrom<Us>(r + 1); }

// Shelter tables of one king file: the three files in front of the king
// (edge side, the king's own or middle file, centre side) with the penalty by
// rank index (0 = no pawn found) of the nearest own and enemy pawn on each,
// and the penalty of the nearest own pawn on the king's shelter diagonal.
struct ShelterRecord {
    Bitboard files[3];        // edge side, middle, centre side
    int8_t ownPawn[3][8];     // by the rank index of the nearest own pawn
    int8_t enemyPawn[3][8];   // by the rank index of the nearest enemy pawn
    int8_t diagonalPawn[8];   // by the rank index of the nearest own pawn on the diagonal
    int8_t intactSum;         // the own-pawn sum of a shield on the second rank
    int8_t intactValue;       // what such an intact shield counts instead
};

constexpr int PAWN_ENTRY_BYTES = 32;
constexpr int PAWN_SLOT_WORDS = 4;

// A PawnEntry as the table holds it, its key word mixed with the others.
struct alignas(8) PawnSlot {
    uint64_t words[PAWN_SLOT_WORDS];
};
static_assert(sizeof(PawnSlot) == sizeof(PawnEntry));
constexpr int PAWN_HASH_MEGABYTES_MAX = 1024;
// Entries kept in the record itself: the table the engine falls back to when
// not even the smallest allocation succeeds.
constexpr size_t PAWN_FALLBACK_ENTRIES = 1024;

// The pawn hash and the read-only shelter tables.
struct PawnHash {
    PawnSlot* entries;   // entryCount slots, 64-byte aligned (or the fallback)
    size_t entryCount;   // a power of two
    uint64_t indexMask;  // entryCount - 1
    ShelterRecord shelterRecords[8];  // by king file
    Bitboard shelterDiagonal[64];     // by king square: the diagonal toward the centre side
    alignas(64) PawnSlot fallback[PAWN_FALLBACK_ENTRIES];
};

extern PawnHash pawnHash;

// Fills every field of entry for the current pawns and kings, stores it into
// the pawn hash and leaves the plain pawn key in the entry's first word.
void evaluatePawns(const Position& position, PawnEntry& entry);

// A copy of the slot with the pawn key it was stored for in its first word.
// The table is shared by the search threads without a lock: a slot is four
// words, each read and written with one relaxed atomic access, and can be
// seen half-written; the key word's check finds that.
inline void loadPawnSlot(const PawnSlot& slot, PawnEntry& copy) {
    static_assert(PAWN_SLOT_WORDS == 4);
    // Four named words rather than an array: the copy is then written from
    // registers, not read back from the stack in wider pieces than were
    // written there (which stalls the load).
    const uint64_t w1 = loadRelaxed(slot.words[1]), w2 = loadRelaxed(slot.words[2]), w3 = loadRelaxed(slot.words[3]);
    const uint64_t w0 = loadRelaxed(slot.words[0]) ^ w1 ^ w2 ^ w3;
    char* out = reinterpret_cast<char*>(&copy);
    std::memcpy(out, &w0, sizeof w0);
    std::memcpy(out + 8, &w1, sizeof w1);
    std::memcpy(out + 16, &w2, sizeof w2);
    std::memcpy(out + 24, &w3, sizeof w3);
}

// Copies the pawn key's slot into copy, restores its key word and, when the
// slot belongs to another pawn structure, runs evaluatePawns. Inline, so
// that the full evaluation reads the slot without a call.
inline void probePawnHash(const Position& position, PawnEntry& copy) {
    const uint64_t key = position.current->pawnKey;
    loadPawnSlot(pawnHash.entries[key & pawnHash.indexMask], copy);
    if (copy.keyMix != key) evaluatePawns(position, copy);
}

// Shelter penalty of a king of colour Us standing on king against the
// current pawns: 0 is a perfect shield, larger is worse.
template <Color Us>
int kingShelter(const Position& position, Square king);

// Fills the eight shelter records and the shelter diagonals; start-up.
void buildShelterTables();

// Replaces the pawn hash by a zeroed table of `megabytes` (capped at 1024,
// rounded down to a power of two) and returns the megabytes it now holds.
// When it is larger than the memory a table may take (tableMemoryLimit)
// less the bytes of the engine's other tables, or the allocation fails, a smaller table is taken and an "info string"
// line says so.
int resizePawnHash(int megabytes, uint64_t otherTablesBytes = 0);

// Entries of a table of `megabytes` after capping and rounding down.
size_t pawnHashEntriesFor(int megabytes);

// Zeroes every entry of the pawn hash.
void clearPawnHash();

// The allocation step of resizePawnHash, with the memory limit and the
// allocator as parameters so that failures can be exercised: halves the
// request until it fits the limit and the allocator succeeds, and falls
// back to the record's own small table when nothing does.
// Returns the number of entries installed.
size_t installPawnTable(size_t entryCount, uint64_t limitBytes, void* (*allocate)(size_t bytes));

}  // namespace tarvesk
