#include "eval/pawns.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "platform/memory.h"
#include "platform/output.h"
#include "eval/settings.h"
#include "platform/instruction_sets.h"

namespace tarvesk {

PawnHash pawnHash;

namespace {

// Weight of a square in the light/dark pawn counts; the same for both
// colours because the table is symmetric between the two sides.
constexpr uint8_t SQUARE_WEIGHT_BY_RANK[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1},
    {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// Damping of an advantage by the number of files holding pawns.
constexpr int fileFactor[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// Passed-pawn terms by the pawn's rank index counted from its own side.
constexpr PackedScore passedBase[8] = {0, 0, 0, packScore(10, 10), packScore(20, 25),
                                       packScore(40, 50), packScore(60, 75), 0};
constexpr PackedScore passedProtected[8] = {0, 0, 0, 0, packScore(5, 10), packScore(10, 15), packScore(15, 25), 0};
constexpr PackedScore passedOutside[8] = {0, 0, 0, 0, packScore(2, 5), packScore(5, 10), packScore(10, 20), 0};
constexpr PackedScore passedConnected[8] = {0, 0, 0, 0, packScore(5, 10), packScore(10, 15), packScore(20, 30), 0};
constexpr PackedScore halfFreePawn[8] = {0, 0, 0, packScore(5, 5), packScore(10, 12), packScore(20, 25), 0, 0};
constexpr int enemyKingFactor[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int ownKingFactor[8] = {0, 0, 0, 1, 2, 3, 5, 0};

constexpr int NO_KING_DISTANCE = 30000;
constexpr int CASTLING_RIGHT_BONUS = 5;
constexpr int LOOSE_PAWN_BONUS = 5;
constexpr int CASTLING_SHELTER_COST = 5;

constexpr Bitboard filesLeftOf(int file) { return file > 0 ? (FILE_A << file) - FILE_A : 0; }
constexpr Bitboard filesRightOf(int file) { return file < 7 ? ~(filesLeftOf(file) | fileMask(file)) : 0; }

// The square of the set nearest to Us's first rank.
template <Color Us>
inline Square nearestToHome(Bitboard b) { return Us == WHITE ? lowestSquare(b) : highestSquare(b); }

// Bit f set when the set holds a square on file f.
inline uint8_t occupiedFiles(Bitboard b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return uint8_t(b & 0xFF);
}

// The king's distance to a square as the pawn terms measure it: file steps
// count 6, rank steps 6, or only 3 when the king stands beyond the square in
// the direction the pawns of colour Us walk.
template <Color Us>
constexpr int computeKingDistance(Square king, Square target) {
    const bool beyond = Us == WHITE ? king > target : king < target;
    const int rankWeight = beyond ? 3 : 6;
    return std::max(6 * fileDistance(king, target), rankWeight * rankDistance(king, target));
}

// Every distance above, by the pawns' colour, king and target: looked up
// for each pawn and both kings in every pawn evaluation.
struct KingDistanceTable {
    uint8_t byColour[2][64][64];
};
constexpr KingDistanceTable kingDistanceTable = [] {
    KingDistanceTable table{};
    for (Square king = 0; king < 64; ++king)
        for (Square target = 0; target < 64; ++target) {
            table.byColour[WHITE][king][target] = uint8_t(computeKingDistance<WHITE>(king, target));
            table.byColour[BLACK][king][target] = uint8_t(computeKingDistance<BLACK>(king, target));
        }
    return table;
}();

template <Color Us>
inline int kingDistance(Square king, Square target) {
    return kingDistanceTable.byColour[Us][king][target];
}

struct KingDistances {
    int white = NO_KING_DISTANCE;
    int black = NO_KING_DISTANCE;
};

// A pawn is backward when the square where an own pawn could first support
// it is attacked by an enemy pawn.
template <Color Us>
inline bool isBackward(Square q, Bitboard own, Bitboard enemy) {
    constexpr int push = Side<Us>::PUSH;
    const auto& attacks = attackTables.pawnAttacks[Us];
    Square target = q + 3 * push;
    if (own & attacks[q]) target = q + push;
    else if (own & attacks[q + push]) target = q + 2 * push;
    // A non-isolated pawn without support beside or behind it has an own
    // pawn further up on an adjacent file, so the target stays on the board.
    return (enemy & attacks[target]) != 0;
}

template <Color Us>
uint8_t& lightPawnsOf(PawnEntry& e) { return Us == WHITE ? e.whiteLightPawns : e.blackLightPawns; }
template <Color Us>
uint8_t& darkPawnsOf(PawnEntry& e) { return Us == WHITE ? e.whiteDarkPawns : e.blackDarkPawns; }
template <Color Us>
uint8_t& passedFilesOf(PawnEntry& e) { return Us == WHITE ? e.whitePassedFiles : e.blackPassedFiles; }

// Value of a pawn found passed: base, protection, outside and connection
// bonuses; remembers it among the passed pawns found so far.
template <Color Us>
PackedScore passedPawnValue(Square q, int r, Bitboard enemy, bool defended, Square* found, int& foundCount) {
    const int f = fileOf(q);
    PackedScore v = passedBase[r];
    if (defended) v += passedProtected[r];
    if (!(enemy & filesLeftOf(f)) || !(enemy & filesRightOf(f))) v += passedOutside[r];
    int connections = 0;
    for (int i = 0; i < foundCount && connections < 2; ++i) {
        const int otherRank = Side<Us>::relativeRankOf(found[i]);
        if (std::abs(fileOf(found[i]) - f) == 1 && std::abs(otherRank - r) <= 2) {
            v += passedConnected[r] + passedConnected[otherRank];
            ++connections;
        }
    }
    found[foundCount++] = q;
    return v;
}

// The structure terms of Us's pawns, from Us's point of view. Fills Us's
// light/dark counts and passed files and lowers the king distances.
template <Color Us>
PackedScore pawnStructure(const Position& p, PawnEntry& entry, KingDistances& distances) {
    using S = Side<Us>;
    constexpr Color Them = S::THEM;
    const Bitboard own = p.pieceBB[S::PAWN];
    const Bitboard enemy = p.pieceBB[Side<Them>::PAWN];
    const Bitboard all = own | enemy;
    const Square ourKing = p.kingSquare<Us>();
    const Square theirKing = p.kingSquare<Them>();

    const uint8_t files = occupiedFiles(own);
    PackedScore s = -packScore(0, 3) * popCount(uint8_t(files & ~(files << 1)));  // islands

    Square found[8];
    int foundCount = 0;
    forEachSquare(own, [&](Square q) {
        const int f = fileOf(q);
        const int r = S::relativeRankOf(q);
        distances.white = std::min(distances.white, kingDistance<Us>(p.whiteKingSquare, q));
        distances.black = std::min(distances.black, kingDistance<Us>(p.blackKingSquare, q));

        int weight = SQUARE_WEIGHT_BY_RANK[rankOf(q)][f];
        if (enemy & bitOf(q + S::PUSH)) weight *= 2;
        (isDarkSquare(q) ? darkPawnsOf<Us>(entry) : lightPawnsOf<Us>(entry)) += uint8_t(weight);

        if (f >= 2 && (own & bitOf(q - 2)) && !(own & fileMask(f - 1) & relativeRanksFrom<Us>(r)))
            s -= packScore(1, 2);  // gap

        const bool doubled = popCount(own & fileMask(f)) > 1;
        const bool isolated = !(own & adjacentFiles(f));
        const bool unsupported = !(own & adjacentFiles(f) & relativeRanksUpTo<Us>(r));
        if (all & attackTables.fileAhead[Us][q]) {
            if (doubled) s -= isolated ? packScore(4, 8) : packScore(2, 4);
            if (isolated) s -= packScore(5, 8);
            else if (unsupported && isBackward<Us>(q, own, enemy)) s -= packScore(5, 5);
            return;
        }
        if (doubled) s -= isolated ? packScore(10, 18) : packScore(4, 8);
        if (isolated) s -= packScore(15, 20);
        else if (unsupported && isBackward<Us>(q, own, enemy)) s -= packScore(10, 15);

        const Bitboard captureSquares = attackTables.pawnAttacks[Us][q];
        const Bitboard blockers = enemy & attackTables.passedMask[Us][q];
        const Bitboard defenders = own & attackTables.pawnAttacks[Them][q];
        if ((blockers & ~captureSquares) || popCount(blockers) > popCount(defenders)) {
            s += halfFreePawn[r];
            return;
        }
        s += passedPawnValue<Us>(q, r, enemy, defenders != 0, found, foundCount);
        passedFilesOf<Us>(entry) |= uint8_t(1 << f);
        if (r >= 3) {
            const Square front = q + S::PUSH;
            s += enemyKingFactor[r] * kingDistance<Us>(theirKing, front) -
                 ownKingFactor[r] * kingDistance<Us>(ourKing, front);
        }
    });
    return s;
}

// A bonus for Us when an enemy pawn next to Us's king has no pawn defending it.
template <Color Us>
bool kingNextToLoosePawn(const Position& p) {
    const Bitboard enemy = p.pieceBB[Side<Side<Us>::THEM>::PAWN];
    bool loose = false;
    forEachSquare(enemy & attackTables.kingAttacks[p.kingSquare<Us>()], [&](Square q) {
        if (!(enemy & attackTables.pawnAttacks[Us][q])) loose = true;
    });
    return loose;
}

// Us's shelter with the squares a castling right can still bring the king to.
template <Color Us>
int32_t shelterWithCastling(const Position& p) {
    using S = Side<Us>;
    int a = kingShelter<Us>(p, p.kingSquare<Us>());
    const uint8_t castling = p.current->castling;
    if (castling & S::CASTLE_SHORT) a = std::min(a, kingShelter<Us>(p, S::relativeSquare(G1)) + CASTLING_SHELTER_COST);
    if (castling & S::CASTLE_LONG) a = std::min(a, kingShelter<Us>(p, S::relativeSquare(C1)) + CASTLING_SHELTER_COST);
    return int32_t(uint32_t(a) << 16);
}

template <Color Us>
int castlingRightCount(uint8_t castling) {
    return ((castling & Side<Us>::CASTLE_SHORT) != 0) + ((castling & Side<Us>::CASTLE_LONG) != 0);
}

PackedScore weighted(PackedScore s, int weight) {
    return packScore((openingHalf(s) * weight) >> 10, (endgameHalf(s) * weight) >> 10);
}

// The entry with the pawn key mixed into its first word, as the table holds
// it (see loadPawnSlot for the reading side).
void storeSlot(PawnSlot& slot, const PawnEntry& entry, uint64_t pawnKey) {
    uint64_t words[PAWN_SLOT_WORDS];
    std::memcpy(words, &entry, sizeof words);
    words[0] = pawnKey ^ words[1] ^ words[2] ^ words[3];
    for (int i = 0; i < PAWN_SLOT_WORDS; ++i) storeRelaxed(slot.words[i], words[i]);
}

}  // namespace

template <Color Us>
int kingShelter(const Position& p, Square king) {
    const ShelterRecord& record = pawnHash.shelterRecords[fileOf(king)];
    const int kingRank = Side<Us>::relativeRankOf(king);
    const Bitboard own = p.pieceBB[Side<Us>::PAWN] & relativeRanksFrom<Us>(kingRank);
    const Bitboard enemy = p.pieceBB[Side<Side<Us>::THEM>::PAWN];
    auto rankIndex = [](Bitboard b) { return b ? Side<Us>::relativeRankOf(nearestToHome<Us>(b)) : 0; };

    int ownRank[3], enemyRank[3];
    int v = 0;
    for (int i = 0; i < 3; ++i) {
        ownRank[i] = rankIndex(own & record.files[i]);
        enemyRank[i] = rankIndex(enemy & record.files[i]);
        v += record.ownPawn[i][ownRank[i]];
    }
    if (v == record.intactSum) v = record.intactValue;
    v += record.diagonalPawn[rankIndex(own & pawnHash.shelterDiagonal[king])];
    for (int i = 0; i < 3; ++i) {
        int e = record.enemyPawn[i][enemyRank[i]];
        if (enemyRank[i] == ownRank[i] + 1) e >>= 1;  // the enemy pawn is blocked by the own pawn
        v += e;
    }
    return v;
}

template int kingShelter<WHITE>(const Position&, Square);
template int kingShelter<BLACK>(const Position&, Square);

TARVESK_INSTRUCTION_SET_COPIES
void evaluatePawns(const Position& p, PawnEntry& entry) {
    const PlyState& st = *p.current;
    std::memset(reinterpret_cast<uint8_t*>(&entry) + 12, 0, 14);
    KingDistances distances;
    PackedScore s = pawnStructure<WHITE>(p, entry, distances) - pawnStructure<BLACK>(p, entry, distances);

    const Bitboard whitePawns = p.pieceBB[WHITE_PAWN], blackPawns = p.pieceBB[BLACK_PAWN];
    const uint8_t whiteFiles = occupiedFiles(whitePawns), blackFiles = occupiedFiles(blackPawns);
    entry.whiteFileCount = uint8_t(popCount(whiteFiles));
    entry.blackFileCount = uint8_t(popCount(blackFiles));
    entry.openFileCount = uint8_t(8 - popCount(uint8_t(whiteFiles | blackFiles)));
    entry.whiteDrawFactor = uint8_t(fileFactor[popCount(whiteFiles)] * fileFactor[popCount(uint8_t(whiteFiles & ~blackFiles))]);
    entry.blackDrawFactor = uint8_t(fileFactor[popCount(blackFiles)] * fileFactor[popCount(uint8_t(blackFiles & ~whiteFiles))]);

    if (whitePawns | blackPawns) s += distances.black - distances.white;
    if (kingNextToLoosePawn<WHITE>(p)) s += LOOSE_PAWN_BONUS;
    if (kingNextToLoosePawn<BLACK>(p)) s -= LOOSE_PAWN_BONUS;
    s += packScore(CASTLING_RIGHT_BONUS, 0) * (castlingRightCount<WHITE>(st.castling) - castlingRightCount<BLACK>(st.castling));
    entry.score = weighted(s, evalSettings.pawnsWeighting);

    entry.whiteShelter = shelterWithCastling<WHITE>(p);
    entry.blackShelter = shelterWithCastling<BLACK>(p);

    storeSlot(pawnHash.entries[st.pawnKey & pawnHash.indexMask], entry, st.pawnKey);
    entry.keyMix = st.pawnKey;
}

void buildShelterTables() {
    static constexpr int8_t OWN[3][8] = {
        {30, 0, 5, 15, 20, 25, 25, 25}, {55, 0, 15, 40, 50, 55, 55, 55}, {30, 0, 10, 20, 25, 30, 30, 30}};
    static constexpr int8_t ENEMY[3][8] = {
        {5, 0, 35, 15, 5, 0, 0, 0}, {10, 0, 50, 20, 10, 0, 0, 0}, {10, 0, 50, 20, 10, 0, 0, 0}};
    // Diagonal tables by the king's distance from the edge: files a/h, b/g, c/f, d/e.
    static constexpr int8_t DIAGONAL[4][8] = {
        {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8}, {6, 0, 2, 3, 4, 5, 6, 6}, {4, 0, 1, 2, 3, 4, 4, 4}};
    // Edge-side, middle and centre-side file for each king file.
    static constexpr int SHIELD_FILES[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                                               {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};
    for (int file = 0; file < 8; ++file) {
        ShelterRecord& record = pawnHash.shelterRecords[file];
        for (int i = 0; i < 3; ++i) {
            record.files[i] = fileMask(SHIELD_FILES[file][i]);
            std::memcpy(record.ownPawn[i], OWN[i], 8);
            std::memcpy(record.enemyPawn[i], ENEMY[i], 8);
        }
        std::memcpy(record.diagonalPawn, DIAGONAL[std::min(file, 7 - file)], 8);
        record.intactSum = int8_t(OWN[0][1] + OWN[1][1] + OWN[2][1]);
        record.intactValue = 10;
    }
    // The shelter diagonal points from the king toward the centre and beyond:
    // toward the h-side for kings on files a..d, the a-side for e..h.
    for (Square king = 0; king < 64; ++king) {
        const int step = fileOf(king) <= 3 ? 1 : -1;
        Bitboard diagonal = 0;
        for (int rankStep : {1, -1})
            for (int f = fileOf(king) + step, r = rankOf(king) + rankStep; f >= 0 && f < 8 && r >= 0 && r < 8;
                 f += step, r += rankStep)
                diagonal |= bitOf(makeSquare(f, r));
        pawnHash.shelterDiagonal[king] = diagonal;
    }
}

size_t installPawnTable(size_t entryCount, uint64_t limitBytes, void* (*allocate)(size_t bytes)) {
    if (pawnHash.entries && pawnHash.entries != pawnHash.fallback) freeZeroed(pawnHash.entries);
    pawnHash.entries = nullptr;
    size_t count = entryCount;
    while (count > PAWN_FALLBACK_ENTRIES && count * sizeof(PawnSlot) > limitBytes) count >>= 1;
    while (count > PAWN_FALLBACK_ENTRIES) {
        pawnHash.entries = static_cast<PawnSlot*>(allocate(count * sizeof(PawnSlot)));
        if (pawnHash.entries) break;
        count >>= 1;
    }
    if (!pawnHash.entries) {
        count = std::min(entryCount, PAWN_FALLBACK_ENTRIES);
        pawnHash.entries = pawnHash.fallback;
    }
    if (count < entryCount) {
        send("info string PawnsHash: not enough memory, using %zu KB\n", count * sizeof(PawnSlot) / 1024);
    }
    pawnHash.entryCount = count;
    pawnHash.indexMask = count - 1;
    // A fresh table is zeroed already; the record's own may hold old entries.
    if (pawnHash.entries == pawnHash.fallback) clearPawnHash();
    return count;
}

size_t pawnHashEntriesFor(int megabytes) {
    const unsigned capped = unsigned(std::clamp(megabytes, 1, PAWN_HASH_MEGABYTES_MAX));
    return std::bit_floor(capped) * ((size_t(1) << 20) / sizeof(PawnSlot));
}

int resizePawnHash(int megabytes, uint64_t otherTablesBytes) {
    // The other tables are subtracted whole: the system counts their pages
    // only once the search has written them.
    const uint64_t limit = tableMemoryLimit();
    const uint64_t room = limit > otherTablesBytes ? limit - otherTablesBytes : 0;
    const size_t entries = installPawnTable(pawnHashEntriesFor(megabytes), room, allocateZeroed);
    return int(entries * sizeof(PawnSlot) >> 20);
}

void clearPawnHash() {
    const size_t bytes = pawnHash.entryCount * sizeof(PawnSlot);
    if (pawnHash.entries == pawnHash.fallback)
        std::memset(static_cast<void*>(pawnHash.entries), 0, bytes);
    else
        clearZeroed(pawnHash.entries, bytes);
}

}  // namespace tarvesk
