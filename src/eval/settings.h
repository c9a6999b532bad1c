// The evaluation's settings: piece values, the three weights, the pawn hash
// size and the evaluation noise, with their default values. The option table
// writes them and then calls the evaluation's own action (rebuild the
// material table, resize or clear the pawn hash).
#pragma once

#include <cstdint>

namespace tarvesk {

struct EvalSettings {
    // Material values by colour: [WHITE] and [BLACK] (colour indexes of core/types.h).
    int32_t bishopPair[2] = {45, 45};
    int32_t pawn[2] = {100, 100};
    int32_t knight[2] = {300, 300};
    int32_t lightBishop[2] = {310, 310};
    int32_t darkBishop[2] = {310, 310};
    int32_t rook[2] = {500, 500};
    int32_t queen[2] = {950, 950};
    int32_t materialWeighting = 1024;  // weights in 1/1024
    int32_t kingSafetyWeighting = 1024;
    int32_t pawnsWeighting = 1024;
    int32_t pawnsHashMegabytes = 8;
    int32_t randomCount = 0;  // noise terms added to every full evaluation
    int32_t randomBits = 1;   // bits per noise term
};

inline constexpr EvalSettings EVAL_DEFAULTS{};
extern EvalSettings evalSettings;

}  // namespace tarvesk
