#include "uci/go_command.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "platform/output.h"
#include "search/driver.h"
#include "search/search_state.h"
#include "search/settings.h"
#include "search/time_allocation.h"
#include "search/time_control.h"
#include "uci/flags.h"
#include "uci/position_command.h"

namespace tarvesk {

namespace {

constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;
// Numbers beyond this many milliseconds are read as this, so that the
// conversion to microseconds cannot wrap. Clocks of hours stay exact.
constexpr int64_t NUMBER_CEILING = INT64_MAX / MICROSECONDS_PER_MILLISECOND;

// The next word as a decimal number: an optional sign and digits, the rest
// of the word ignored; 0 when it is missing or not a number; saturated at
// +-NUMBER_CEILING instead of wrapping.
const char* readNumber(const char* text, int64_t& number) {
    char word[WORD_BUFFER_SIZE];
    text = readWord(text, word);
    const char* digit = word;
    const bool negative = *digit == '-';
    if (*digit == '-' || *digit == '+') ++digit;
    number = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit) number = std::min(number * 10 + (*digit - '0'), NUMBER_CEILING);
    if (negative) number = -number;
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
    tc.firstIterationDone = false;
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
        tc.depthLimit = int(std::clamp<int64_t>(n, 1, DEPTH_LIMIT_NONE));
    } else if (std::strcmp(word, "movetime") == 0) {
        text = readNumber(text, n);
        // Held to the clock ceiling, so that ponderhit can add to it.
        tc.absoluteTime = std::min(std::max<int64_t>(n, 1) * MICROSECONDS_PER_MILLISECOND, CLOCK_CEILING);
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
        clock.movesToGo = int32_t(std::clamp<int64_t>(n, 0, MOVES_TO_GO_CEILING));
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

GoClocks goClocksOf(const ClockWords& clock) {
    GoClocks go;
    go.time[WHITE] = clock.whiteTime;
    go.time[BLACK] = clock.blackTime;
    go.timeGiven[WHITE] = clock.whiteTimeGiven;
    go.timeGiven[BLACK] = clock.blackTimeGiven;
    go.increment[WHITE] = clock.whiteIncrement;
    go.increment[BLACK] = clock.blackIncrement;
    go.movesToGo = clock.movesToGo;
    return go;
}

// The period step and the allocation (search/time_allocation.h). A move
// time stays the only limit even when clocks come along: it is what the
// interface asked for.
void setClockLimits(const Position& root, bool moveTimeGiven) {
    TimeControl& tc = timeControl;
    tc.easyTime = tc.battleTime = tc.ordinaryTime = TIME_UNLIMITED;
    tc.depthIncreased = false;
    tc.timeFactor = 1.0f;
    const Color us = Color(root.sideToMove);
    const bool newGame = searchCarry.gameJustReset;
    // The count the coming search will have: the driver sets it to 0 after a
    // new game and adds 1 for every other search, but only after this.
    const int searchesBefore = newGame ? 0 : tc.searchesSinceNewGame + 1;
    const GoClocks clocks = goClocksOf(tc.clock);
    const TimePlan plan = planTime(clocks, us, tc.period, newGame, searchesBefore, searchSettings);
    tc.period = plan.period;
    tc.untimedSearch = plan.untimedSearch;
    tc.increment = std::clamp<int64_t>(clocks.increment[us], 0, CLOCK_CEILING);
    if (plan.untimedSearch || moveTimeGiven) return;
    tc.absoluteTime = plan.limits.absoluteTime;
    tc.desiredTime = plan.limits.desiredTime;
    tc.easyTime = plan.limits.easyTime;
    tc.battleTime = plan.limits.battleTime;
    tc.ordinaryTime = plan.limits.ordinaryTime;
    tc.timeFactor = plan.limits.timeFactor;
}

}  // namespace

void parseGoCommand(const Position& root, const char* text) {
    resetLimits();
    // Only the two letters "go" are compared; the words start after them.
    const size_t length = std::strlen(text);
    for (text += std::min<size_t>(length, 2), text = skipBlanks(text); *text; text = skipBlanks(text))
        text = readGoWord(root, text);
    setClockLimits(root, timeControl.absoluteTime != TIME_UNLIMITED);
    timeControl.searchMoves[timeControl.searchMoveCount] = 0;
}

void goCommand(Position& root, const char* text) {
    parseGoCommand(root, text);
    if (!frontEnd.positionValid) return;
    startSearch(root);
    if (frontEnd.newGamePending) {
        frontEnd.newGamePending = false;
        resetToStartPosition(root, true);
    }
}

// Ponderhit only matters while pondering: the search then stops holding back
// its best move and counts its hard limit from now.
//
// The limit moves before pondering is cleared, so that a check running at
// the same time on another thread never sees a timed search with the old
// limit.
void ponderhit() {
    if (!searchFlags.pondering) return;
    const int64_t pondered = std::clamp<int64_t>(searchElapsed(), 0, CLOCK_CEILING);
    timeControl.absoluteTime = std::min<int64_t>(timeControl.absoluteTime, TIME_UNLIMITED) + pondered;
    searchFlags.ponderhitReceived = true;
    timeControl.timeCheckRequest = true;
    searchFlags.pondering = false;
}

}  // namespace tarvesk
