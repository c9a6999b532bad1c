// Endings by their material: names, the smaller endings one capture or
// promotion leads to, and every ending of up to N men in an order in which
// each comes after the endings it reaches.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tablebase/totalbase_index.h"

namespace tarvesk::tbgen {

constexpr const char* KIND_ORDER = "QRBNP";  // the order of pieces in a name

// The fewest and the most men of the endings a run of every ending solves.
constexpr int MEN_MIN = 3;
constexpr int MEN_MAX = 5;

inline uint8_t kindOfLetter(char letter) {
    switch (letter) {
        case 'Q': return TB_QUEEN;
        case 'R': return TB_ROOK;
        case 'B': return TB_BISHOP;
        case 'N': return TB_KNIGHT;
        default: return TB_PAWN;
    }
}

// Q 0, R 1, B 2, N 3, P 4: the place of a kind in a name.
inline int kindRank(uint8_t kind) {
    switch (kind) {
        case TB_QUEEN: return 0;
        case TB_ROOK: return 1;
        case TB_BISHOP: return 2;
        case TB_KNIGHT: return 3;
        default: return 4;
    }
}

inline std::string tableName(const std::string& toMove, const std::string& other) {
    return "K" + toMove + "K" + other;
}

// Splits a material text into the two sides' pieces, each in the order
// Q, R, B, N, P ("KNBKp" gives "BN" and "P"). False when it is not one of
// up to three pieces besides the kings.
bool parseMaterial(const std::string& text, std::string& first, std::string& second);

// Every material one capture or promotion leads to from (first, second),
// bare kings left out.
std::vector<std::pair<std::string, std::string>> childMaterials(const std::string& first, const std::string& second);

// One ending: both sides' pieces, the side with more pieces first and, with
// as many, the one with the stronger pieces (KQKR, KRPKR, KBKN).
struct Ending {
    std::string first, second;

    std::string name() const { return tableName(first, second); }
    std::string otherName() const { return tableName(second, first); }
    bool symmetric() const { return first == second; }
    int men() const { return 2 + int(first.size() + second.size()); }
    bool hasPawns() const { return (first + second).find('P') != std::string::npos; }
};

// The ending of two sides' pieces, in the order of Ending.
Ending endingOf(const std::string& a, const std::string& b);

// Every ending of MEN_MIN to `men` men, each after the endings its captures
// and promotions reach: the smaller ones first, within one size those
// without pawns first.
std::vector<Ending> endingsUpTo(int men);

// The endings a solve of `ending` holds in memory: itself and every ending
// its captures and promotions reach, directly or further on.
std::vector<Ending> endingClosure(const Ending& ending);

// Positions of an ending's tables together (one table for a symmetric ending).
uint64_t endingPositions(const Ending& ending);

// Whether an ending is solved from its children with their win levels
// (tbgen/win_levels.h) rather than with every ending it reaches in memory:
// when that holds much less.
bool solvedThroughWinLevels(const Ending& ending);

// The bytes of tables an ending's solve holds at the most: everything it
// reaches, or its children twice (bytes and win levels) and, while a
// child's win levels are made, everything that child reaches.
uint64_t solvingMemory(const Ending& ending);

}  // namespace tarvesk::tbgen
