#include "uci/go_command.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "platform/output.h"
#include "search/driver.h"
#include "search/search_limits.h"
#include "uci/flags.h"
#include "uci/position_command.h"

namespace tarvesk {

namespace {

constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;
// Numbers beyond this many milliseconds are read as this, so that the
// conversion to microseconds cannot wrap. Clocks of hours stay exact.
constexpr int64_t NUMBER_CEILING = INT64_MAX / MICROSECONDS_PER_MILLISECOND;
// No mate is further away than this many moves; a larger "mate" counts as this.
constexpr int64_t MATE_LIMIT_MAX = 1024;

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

void addSearchMove(const Position& root, const char* word, SearchLimits& limits) {
    const uint32_t move = moveWordOf(root, word);
    if (move && limits.searchMoveCount < SEARCH_MOVES_MAX) limits.searchMoves[limits.searchMoveCount++] = move;
}

// Reads one word of the command and what belongs to it into the limits;
// returns the text after.
const char* readGoWord(const Position& root, const char* text, SearchLimits& limits) {
    ClockWords& clock = limits.clock;
    char word[WORD_BUFFER_SIZE];
    text = readWord(text, word);
    int64_t n = 0;
    if (std::strcmp(word, "depth") == 0) {
        text = readNumber(text, n);
        limits.depth = int(std::clamp<int64_t>(n, 1, DEPTH_LIMIT_NONE));
    } else if (std::strcmp(word, "nodes") == 0) {
        text = readNumber(text, n);
        limits.nodes = uint64_t(std::max<int64_t>(n, 1));
    } else if (std::strcmp(word, "mate") == 0) {
        text = readNumber(text, n);
        // A mate in no moves or fewer cannot be found: the search runs as without the word.
        limits.mate = n > 0 ? int(std::min<int64_t>(n, MATE_LIMIT_MAX)) : MATE_LIMIT_NONE;
    } else if (std::strcmp(word, "movetime") == 0) {
        text = readNumber(text, n);
        // Held to the clock ceiling, so that ponderhit can add to it.
        limits.moveTime = std::min(std::max<int64_t>(n, 1) * MICROSECONDS_PER_MILLISECOND, CLOCK_CEILING);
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
        limits.infinite = true;
    } else if (std::strcmp(word, "ponder") == 0) {
        limits.ponder = true;
    } else if (std::strcmp(word, "searchmoves") == 0) {
        limits.searchMovesGiven = true;
    } else if (limits.searchMovesGiven) {
        addSearchMove(root, word, limits);
    } else {
        fatalError("go string: %s", word);
    }
    return text;
}

// Every limit back to "not given"; the search moves stay as they are but
// count for nothing.
void clearLimits(SearchLimits& limits) {
    limits.depth = DEPTH_LIMIT_NONE;
    limits.nodes = NODE_LIMIT_NONE;
    limits.mate = MATE_LIMIT_NONE;
    limits.moveTime = TIME_UNLIMITED;
    limits.clock = ClockWords{};
    limits.infinite = limits.ponder = false;
    limits.searchMovesGiven = false;
    limits.searchMoveCount = 0;
}

}  // namespace

void parseGoCommand(const Position& root, const char* text, SearchLimits& limits) {
    clearLimits(limits);
    // Only the two letters "go" are compared; the words start after them.
    const size_t length = std::strlen(text);
    for (text += std::min<size_t>(length, 2), text = skipBlanks(text); *text; text = skipBlanks(text))
        text = readGoWord(root, text, limits);
    limits.searchMoves[limits.searchMoveCount] = 0;
}

void goCommand(Position& root, const char* text) {
    // The limits live in this frame while the search runs.
    SearchLimits limits;
    parseGoCommand(root, text, limits);
    if (!frontEnd.positionValid) return;
    startSearch(root, limits);
    if (frontEnd.newGamePending) {
        frontEnd.newGamePending = false;
        resetToStartPosition(root, true);
    }
}

}  // namespace tarvesk
