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

enum OptionType : int32_t { OPTION_END = -1, OPTION_SPIN = 0, OPTION_CHECK = 1, OPTION_BUTTON = 2, OPTION_STRING = 3 };

// Runs when an option is set: spin options pass the new value and may return
// a replacement (non-zero); buttons pass 0 and report success by non-zero.
using OptionAction = int32_t (*)(int32_t);

// Where an option keeps its value; the pointer that matches the entry's type
// is set (text: a buffer of OPTION_TEXT_SIZE bytes), the others are null.
struct OptionVariable {
    int32_t* spin = nullptr;
    bool* check = nullptr;
    char* text = nullptr;
};

struct OptionEntry {
    const char* name;
    int32_t type;  // an OptionType
    int32_t min;
    int32_t max;
    int32_t defaultValue;  // check options: non-zero means true
    OptionVariable variable;
    OptionAction action;  // may be null
};

constexpr int OPTION_COUNT = 49;

// Every option in the order of the "uci" answer, ended by an OPTION_END entry.
extern const OptionEntry optionTable[OPTION_COUNT + 1];

// The reply to "uci": the id lines, the option lines and "uciok".
void uciAnswer();
// One "option" line per entry that is not a button.
void sendOptionLines();
// The setoption command; text is the line after "setoption name ".
void setOption(const char* text);
// Every option variable back to its table default (string options empty).
void setOptionDefaults();

}  // namespace tarvesk
