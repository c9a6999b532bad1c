// The search's settings: table sizes, the search and report switches, the
// MultiPV settings and the time-allocation factors, with their default
// values. The option table writes them and calls the search's own actions.
#pragma once

#include <cstdint>

namespace tarvesk {

struct SearchSettings {
    int32_t hashMegabytes = 32;
    int32_t pvHashMegabytes = 1;
    bool ponder = false;  // the interface may let the engine ponder
    bool verifyNullMove = true;
    bool allowInstantMoveFromHash = true;
    int32_t outputDelay = 0;  // milliseconds before the first info line
    int32_t multiPv = 1;
    int32_t multiCentiPawnPv = 65535;
    bool alwaysAnalyze = false;
    bool tryPvInAnalysis = true;
    bool sendCurrmove = false;
    bool doHashFull = true;
    bool extraExtendInCheck = false;
    // Time allocation.
    bool alternativeTimeUsage = false;
    int32_t bufferTime = 0;  // milliseconds kept back from the clock
    int32_t timeEasyFactor = 15;
    int32_t timeEasyFactorPonder = 33;
    int32_t timeBattleFactor = 100;
    int32_t timeOrdinaryFactor = 75;
    int32_t timeAbsolutePercent = 25;
    int32_t timeDesiredMillis = 40;
    int32_t timeBookExitMoves = 0;
};

inline constexpr SearchSettings SEARCH_DEFAULTS{};
extern SearchSettings searchSettings;

}  // namespace tarvesk
