// The UCI option values and the option table that drives the "uci" answer
// and "setoption".
#pragma once

#include <cstdint>

namespace tarvesk {

constexpr int OPTION_TEXT_SIZE = 1024;  // string options hold at most 1023 characters

// The present value of every option (spin: int32, check: bool, string: text).
struct OptionValues {
    int32_t hash = 32;
    int32_t pawnsHash = 8;
    int32_t pvHash = 1;
    bool virezidMode = false;
    int32_t virezidCpusSizings = 1;
    bool ponder = false;
    bool verifyNullMove = true;
    bool alternativeTimeUsage = false;
    bool allowInstantMoveFromHash = true;
    int32_t bufferTime = 0;
    int32_t outputDelay = 0;
    char tripleBaseDirectory[OPTION_TEXT_SIZE] = {};
    char totalBaseDirectory[OPTION_TEXT_SIZE] = {};
    int32_t totalBaseCacheSize = 1;
    int32_t multiPv = 1;
    int32_t multiCentiPawnPv = 65535;
    int32_t randomCount = 0;
    int32_t randomBits = 1;
    // Material values by colour: [WHITE] and [BLACK] (colour indexes of types.h).
    int32_t bishopPair[2] = {45, 45};
    int32_t pawn[2] = {100, 100};
    int32_t knight[2] = {300, 300};
    int32_t lightBishop[2] = {310, 310};
    int32_t darkBishop[2] = {310, 310};
    int32_t rook[2] = {500, 500};
    int32_t queen[2] = {950, 950};
    int32_t materialWeighting = 1024;
    int32_t kingSafetyWeighting = 1024;
    int32_t pawnsWeighting = 1024;
    bool alwaysAnalyze = false;
    bool tryPvInAnalysis = true;
    bool sendCurrmove = false;
    bool doHashFull = true;
    int32_t timeEasyFactor = 15;
    int32_t timeEasyFactorPonder = 33;
    int32_t timeBattleFactor = 100;
    int32_t timeOrdinaryFactor = 75;
    int32_t timeAbsolutePercent = 25;
    int32_t timeDesiredMillis = 40;
    int32_t timeBookExitMoves = 0;
    bool extraExtendInCheck = false;
};

extern OptionValues optionValues;

}  // namespace tarvesk
