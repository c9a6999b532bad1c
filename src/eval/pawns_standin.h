// Stand-in for the pawn structure evaluation until it lands.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "eval/score.h"

namespace tarvesk {

struct PawnEntry {
    uint64_t keyMix;
    // Files with at least one White pawn, 0 to 8.
    uint8_t whiteFileCount;
    uint8_t blackFileCount;
    uint8_t openFileCount;
    uint8_t unused;
    int32_t whiteShelter;
    int32_t blackShelter;
    uint8_t whiteLightPawns;
    uint8_t whiteDarkPawns;
    uint8_t blackLightPawns;
    uint8_t blackDarkPawns;
    uint8_t whitePassedFiles;
    uint8_t blackPassedFiles;
    uint8_t whiteDrawFactor;
    uint8_t blackDrawFactor;
    PackedScore score;
};

// Overwrites all of copy, so callers may pass it uninitialised; the pawn key is read through
// position.current.
void probePawnHash(const Position& position, PawnEntry& copy);
void evaluatePawns(const Position& position, PawnEntry& entry);
// The body is in the source file, instantiated for WHITE and BLACK only.
template <Color Us>
int kingShelter(const Position& position, Square king);

}  // namespace tarvesk
