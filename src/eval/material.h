// Material signature and the material table.
//
// Every position carries a material word (core/piece_tables.h): bits 8..30
// index the material table, the low 8 bits sum the phase weights, bit 31
// marks piece counts the table cannot index.
//
// The table holds, for every indexable combination of piece counts, the
// phase-interpolated material value (White's point of view) with the ending
// scale rules and the option weighting already applied, the factor for the
// whole evaluation and the ending flags. The evaluation reads one entry per
// call.
#pragma once

#include <cstdint>

#include "core/piece_tables.h"
#include "core/position.h"

namespace tarvesk {

// The index is a mixed-radix number over the piece counts:
// wQ, bQ < 2; wR, bR < 3; the four bishop digits < 2; wN, bN < 3; wP, bP < 9.
constexpr int MATERIAL_TABLE_SIZE = 419904;

// pieceFlags bits (the low two are also kept per ply for the null-move test).
constexpr uint8_t PF_BLACK_PIECES = 0x01;
constexpr uint8_t PF_WHITE_PIECES = 0x02;
constexpr uint8_t ENDING_CLASS_MASK = 0x1C;
constexpr uint8_t ENDING_QUEENS = 4;
constexpr uint8_t ENDING_ROOKS = 8;
constexpr uint8_t ENDING_SAME_BISHOPS = 12;
constexpr uint8_t ENDING_OPPOSITE_BISHOPS = 16;
constexpr uint8_t ENDING_KNIGHTS = 20;
constexpr uint8_t ENDING_KNIGHT_BISHOP = 24;
constexpr uint8_t ENDING_SINGLE_PAWN = 28;
constexpr uint8_t PF_WHITE_LONE_MINOR = 0x20;
constexpr uint8_t PF_BLACK_LONE_MINOR = 0x40;
constexpr uint8_t PF_BISHOP_KNIGHT_MATE = 0x80;

// The "has a knight, bishop, rook or queen" bit of one side.
constexpr uint8_t piecesFlagOf(Color c) { return c == WHITE ? PF_WHITE_PIECES : PF_BLACK_PIECES; }

constexpr int EVAL_SCALE_NEUTRAL = 128;

struct MaterialEntry {
    int16_t value;       // centipawns, White's point of view
    uint8_t evalScale;   // factor on the whole evaluation, 128 = unchanged
    uint8_t pieceFlags;  // PF_* bits and the ending class
};
static_assert(sizeof(MaterialEntry) == 4);

// The piece counts of one side.
struct SideCounts {
    int pawns = 0;
    int knights = 0;
    int lightBishops = 0;
    int darkBishops = 0;
    int rooks = 0;
    int queens = 0;

    constexpr int bishops() const { return lightBishops + darkBishops; }
    constexpr int minors() const { return knights + bishops(); }
    // The side's weight M: minors count 1, rooks 2, queens 4.
    constexpr int weight() const { return minors() + 2 * rooks + 4 * queens; }
    constexpr bool hasPiece() const { return weight() > 0; }
    constexpr bool hasBishopPair() const { return lightBishops > 0 && darkBishops > 0; }
    constexpr bool operator==(const SideCounts&) const = default;
};

// The counts of both sides, indexed by Color.
struct MaterialCounts {
    SideCounts side[2];
    constexpr bool operator==(const MaterialCounts&) const = default;
};

// The digits of an index, and the index of in-range counts.
MaterialCounts decodeMaterialIndex(int index);
int encodeMaterialIndex(const MaterialCounts& counts);

// Whether the table can index these counts.
bool countsInTable(const MaterialCounts& counts);

// Per-piece values at the four anchor phases 0, 8, 24 and 32, derived from the
// piece-value options of one colour.
constexpr int ANCHOR_COUNT = 4;
struct PieceAnchorValues {
    int pawn[ANCHOR_COUNT];
    int knight[ANCHOR_COUNT];
    int lightBishop[ANCHOR_COUNT];
    int darkBishop[ANCHOR_COUNT];
    int rook[ANCHOR_COUNT];
    int queen[ANCHOR_COUNT];
    int bishopPair[ANCHOR_COUNT];
};

// The anchor values of colour c from the present option values.
PieceAnchorValues pieceAnchorValues(Color c);

// The ending scale factor in tenths (10 = unchanged, 0 = dead draw) for the
// side ahead against the other; blackAhead tells which colour is ahead.
int endingScaleFactor(const SideCounts& ahead, const SideCounts& behind, bool blackAhead);

struct MaterialTables {
    MaterialEntry materialTable[MATERIAL_TABLE_SIZE];
};

extern MaterialTables materialTables;

// Computes the entry of one index from the present option values, stores it
// in the table and returns it.
MaterialEntry computeMaterialEntry(int index);

// Recomputes the whole table from the present option values.
void buildMaterialTable();

// Action of the material options ("WhitePawn" ... "MaterialWeighting"): the
// new value is already stored; rebuilds the table.
int32_t materialOptionChanged(int32_t value);

// Material value of the position, White's point of view; sets evalScale and
// the pieceFlags of the current ply. Clears bit 31 of the material word when
// the counts are back in the table's range.
int lookupMaterial(Position& position, int& evalScale);

// Simple material value for counts the table cannot index.
int fallbackMaterialValue(const Position& position);

// The counts of both sides, read from the bitboards.
MaterialCounts countMaterial(const Position& position);

}  // namespace tarvesk
