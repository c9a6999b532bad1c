#include "uci/go_command.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "platform/output.h"
#include "platform/threads.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "uci/flags.h"
#include "uci/position_command.h"

namespace tarvesk {

namespace {

constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;
// Until the clock allocation exists a search under a clock stops after this.
constexpr int64_t CLOCK_SEARCH_STAND_IN_TIME = 1000000;

// The next word as a decimal number (0 when it is missing or not a number),
// held to the range of a 32-bit integer.
const char* readNumber(const char* text, int64_t& number) {
    char word[WORD_BUFFER_SIZE];
    text = readWord(text, word);
    number = std::clamp<long long>(std::strtoll(word, nullptr, 10), INT32_MIN, INT32_MAX);
    return text;
}

void resetLimits() {
    TimeControl& tc = timeControl;
    tc.depthLimit = DEPTH_LIMIT_NONE;
    tc.absoluteTime = TIME_UNLIMITED;
    tc.desiredTime = TIME_UNLIMITED;
    searchFlags.stopRequested = false;
    searchFlags.infinite = false;
    searchFlags.pondering = false;
    tc.timeCheckRequest = false;
    tc.searchMovesGiven = false;
    tc.searchMoveCount = 0;
    tc.lastInfoTime = 0;
    tc.clock = ClockWords{};
}

void addSearchMove(const Position& root, const char* word) {
    TimeControl& tc = timeControl;
    const uint32_t move = moveWordOf(root, word);
    if (move && tc.searchMoveCount < SEARCH_MOVES_MAX) tc.searchMoves[tc.searchMoveCount++] = move;
}

// Reads one word of the command and what belongs to it; returns the text after.
const char* readGoWord(const Position& root, const char* text) {
    TimeControl& tc = timeControl;
    ClockWords& clock = tc.clock;
    char word[WORD_BUFFER_SIZE];
    text = readWord(text, word);
    int64_t n = 0;
    if (std::strcmp(word, "depth") == 0) {
        text = readNumber(text, n);
        tc.depthLimit = int(std::max<int64_t>(n, 1));
    } else if (std::strcmp(word, "movetime") == 0) {
        text = readNumber(text, n);
        tc.absoluteTime = std::max<int64_t>(n, 1) * MICROSECONDS_PER_MILLISECOND;
    } else if (std::strcmp(word, "wtime") == 0) {
        text = readNumber(text, n);
        clock.whiteTime = n * MICROSECONDS_PER_MILLISECOND;
        clock.whiteTimeGiven = true;
    } else if (std::strcmp(word, "btime") == 0) {
        text = readNumber(text, n);
        clock.blackTime = n * MICROSECONDS_PER_MILLISECOND;
        clock.blackTimeGiven = true;
    } else if (std::strcmp(word, "winc") == 0) {
        text = readNumber(text, n);
        clock.whiteIncrement = n * MICROSECONDS_PER_MILLISECOND;
    } else if (std::strcmp(word, "binc") == 0) {
        text = readNumber(text, n);
        clock.blackIncrement = n * MICROSECONDS_PER_MILLISECOND;
    } else if (std::strcmp(word, "movestogo") == 0) {
        text = readNumber(text, n);
        clock.movesToGo = int32_t(n);
    } else if (std::strcmp(word, "infinite") == 0) {
        searchFlags.infinite = true;
    } else if (std::strcmp(word, "ponder") == 0) {
        searchFlags.pondering = true;
    } else if (std::strcmp(word, "searchmoves") == 0) {
        tc.searchMovesGiven = true;
    } else if (tc.searchMovesGiven) {
        addSearchMove(root, word);
    } else {
        fatalError("go string: %s", word);
    }
    return text;
}

// The clock at the start of a time-control period, less a reserve:
// max(time x 95 / 100, time - 0.5 s), held to 32 bits.
int32_t periodBudget(int64_t time) {
    const int64_t budget = std::max(time * 95 / 100, time - 500000);
    return int32_t(std::clamp<int64_t>(budget, INT32_MIN, INT32_MAX));
}

void startTimeControlPeriod() {
    TimeControl& tc = timeControl;
    if (!searchCarry.gameJustReset && tc.clock.movesToGo <= tc.lastMovesToGo) return;
    tc.periodMovesToGo = tc.clock.movesToGo;
    tc.periodBudgetWhite = periodBudget(tc.clock.whiteTime);
    tc.periodBudgetBlack = periodBudget(tc.clock.blackTime);
}

// The limits of a search under a clock. The allocation of the clock comes
// with the time management; until then such a search stops after one second,
// so that an interface never waits for ever.
void allocateTime(int64_t) {
    TimeControl& tc = timeControl;
    tc.absoluteTime = CLOCK_SEARCH_STAND_IN_TIME;
    tc.desiredTime = CLOCK_SEARCH_STAND_IN_TIME;
}

void setClockLimits(const Position& root) {
    TimeControl& tc = timeControl;
    const ClockWords& clock = tc.clock;
    tc.easyTime = tc.battleTime = tc.ordinaryTime = TIME_UNLIMITED;
    tc.depthIncreased = false;
    tc.timeFactor = 1.0f;
    startTimeControlPeriod();
    const bool white = root.sideToMove == WHITE;
    if (!(white ? clock.whiteTimeGiven : clock.blackTimeGiven)) {
        tc.untimedSearch = true;
        return;
    }
    const int64_t timeLeft =
        std::max<int64_t>((white ? clock.whiteTime : clock.blackTime) -
                              int64_t(searchSettings.bufferTime) * MICROSECONDS_PER_MILLISECOND,
                          0);
    tc.increment = white ? clock.whiteIncrement : clock.blackIncrement;
    allocateTime(timeLeft);
    tc.untimedSearch = false;
}

}  // namespace

void parseGoCommand(const Position& root, const char* text) {
    resetLimits();
    // Only the two letters "go" are compared; the words start after them.
    const size_t length = std::strlen(text);
    for (text += std::min<size_t>(length, 2), text = skipBlanks(text); *text; text = skipBlanks(text))
        text = readGoWord(root, text);
    setClockLimits(root);
    timeControl.searchMoves[timeControl.searchMoveCount] = 0;
}

void goCommand(Position& root, const char* text) {
    parseGoCommand(root, text);
    if (!frontEnd.positionValid) return;
    startSearch(root);
    while (frontEnd.waitingForIdle) sleepMillis(1);
    if (frontEnd.newGamePending) {
        frontEnd.newGamePending = false;
        resetToStartPosition(root, true);
    }
}

// Ponderhit only matters while pondering: the search then stops holding back
// its best move and counts its hard limit from now.
void ponderhit() {
    if (!searchFlags.pondering) return;
    searchFlags.ponderhitReceived = true;
    timeControl.timeCheckRequest = true;
    searchFlags.pondering = false;
    timeControl.absoluteTime += searchElapsed();
}

}  // namespace tarvesk
