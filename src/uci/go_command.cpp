#include "uci/go_command.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/output.h"
#include "search/search.h"
#include "search/settings.h"
#include "uci/flags.h"
#include "uci/position_command.h"

namespace tarvesk {

namespace {

// Numbers beyond this many milliseconds are read as this, so that the
// conversion to microseconds cannot wrap.
constexpr int64_t NUMBER_CEILING = INT64_MAX / 1000;

// The number at the start of the word: an optional sign and digits, the
// rest ignored; saturates at +-NUMBER_CEILING; 0 when there are no digits.
int64_t numberOf(const char* word) {
    const bool negative = *word == '-';
    if (*word == '-' || *word == '+') ++word;
    int64_t value = 0;
    for (; *word >= '0' && *word <= '9'; ++word)
        value = std::min(value * 10 + (*word - '0'), NUMBER_CEILING);
    return negative ? -value : value;
}

int64_t microsOf(int64_t millis) { return millis * 1000; }

// A keyword and the number after it, if it takes one. False when the word
// is no keyword.
bool readKeyword(const char* word, const char*& text, GoRequest& request, bool& searchMovesSeen) {
    char number[WORD_BUFFER_SIZE];
    auto next = [&] {
        text = readWord(text, number);
        return numberOf(number);
    };
    GoClocks& clocks = request.clocks;
    if (std::strcmp(word, "depth") == 0) {
        request.depthLimit = int(std::clamp<int64_t>(next(), 1, DEPTH_LIMIT_MAX));
    } else if (std::strcmp(word, "movetime") == 0) {
        request.moveTime = microsOf(std::max<int64_t>(next(), 1));
    } else if (std::strcmp(word, "wtime") == 0) {
        clocks.time[WHITE] = microsOf(next());
        clocks.timeGiven[WHITE] = true;
    } else if (std::strcmp(word, "btime") == 0) {
        clocks.time[BLACK] = microsOf(next());
        clocks.timeGiven[BLACK] = true;
    } else if (std::strcmp(word, "winc") == 0) {
        clocks.increment[WHITE] = microsOf(next());
    } else if (std::strcmp(word, "binc") == 0) {
        clocks.increment[BLACK] = microsOf(next());
    } else if (std::strcmp(word, "movestogo") == 0) {
        clocks.movesToGo = int(std::clamp<int64_t>(next(), 0, MOVES_TO_GO_CEILING));
    } else if (std::strcmp(word, "infinite") == 0) {
        request.infinite = true;
    } else if (std::strcmp(word, "ponder") == 0) {
        request.ponder = true;
    } else if (std::strcmp(word, "searchmoves") == 0) {
        searchMovesSeen = true;
    } else {
        return false;
    }
    return true;
}

// Sets the clock state of the coming search from the request.
void applyLimits(const Position& root, const GoRequest& request) {
    TimeControl& tc = timeControl;
    tc.depthLimit = request.depthLimit;
    tc.lastInfoTime = 0;
    tc.timeCheckRequest = false;
    tc.depthIncreased = false;
    tc.firstIterationDone = false;
    const Color us = Color(root.sideToMove);
    const bool newGame = searchCarry.gameJustReset;
    // The count the coming search will have: the driver sets it to 0 after
    // a new game and adds 1 for every other search.
    const int searchesBefore = newGame ? 0 : tc.searchesSinceNewGame + 1;
    const TimePlan plan = planTime(request.clocks, us, tc.period, newGame, searchesBefore, searchSettings);
    tc.period = plan.period;
    tc.untimedSearch = plan.untimedSearch;
    tc.increment = std::clamp<int64_t>(request.clocks.increment[us], 0, CLOCK_CEILING);
    // A move time is the only limit even when the clocks come along: it is
    // what the interface asked for.
    const TimeLimits limits = request.moveTime ? TimeLimits{} : plan.limits;
    tc.absoluteTime = request.moveTime ? request.moveTime : limits.absoluteTime;
    tc.desiredTime = limits.desiredTime;
    tc.easyTime = limits.easyTime;
    tc.battleTime = limits.battleTime;
    tc.ordinaryTime = limits.ordinaryTime;
    tc.timeFactor = limits.timeFactor;
}

}  // namespace

bool parseGoCommand(const Position& root, const char* line, GoRequest& request, SearchMoves& moves,
                    char (&unknownWord)[WORD_BUFFER_SIZE]) {
    request = GoRequest{};
    moves.given = false;
    moves.count = 0;
    char word[WORD_BUFFER_SIZE];
    const char* text = readWord(line, word);  // "go", or whatever begins with it
    for (text = skipBlanks(text); *text; text = skipBlanks(text)) {
        text = readWord(text, word);
        if (readKeyword(word, text, request, moves.given)) continue;
        if (!moves.given) {
            std::strcpy(unknownWord, word);
            return false;
        }
        const uint32_t move = moveWordOf(root, word);
        if (move && moves.count < SEARCH_MOVES_CAPACITY - 1) moves.moves[moves.count++] = move;
    }
    moves.moves[moves.count] = 0;
    return true;
}

void goCommand(Position& root, const char* text) {
    GoRequest request;
    char unknownWord[WORD_BUFFER_SIZE];
    if (!parseGoCommand(root, text, request, searchMoves, unknownWord)) fatalError("go string: %s", unknownWord);
    searchFlags.stopRequested = false;
    searchFlags.infinite = request.infinite;
    searchFlags.pondering = request.ponder;
    applyLimits(root, request);
    // The search driver runs from here once it exists.
}

// The flag part of the stop; ending worker threads and unwinding the search
// come with the search itself.
void stopSearch(int) {
    searchFlags.stopRequested = true;
    searchFlags.pondering = false;
    searchFlags.infinite = false;
    frontEnd.inputBlocked = true;
}

// Ponderhit only matters while pondering: the search then stops holding
// back, and its hard limit counts from now (the soft limits keep counting
// from the start of the search; the next poll applies them). The limit moves
// before pondering is cleared, so that a check running at the same time on
// another thread never sees a timed search with the old limit.
void ponderhit() {
    if (!searchFlags.pondering) return;
    const int64_t pondered = wallClockMillis() * 1000 - timeControl.searchStartTime;
    timeControl.absoluteTime += std::max<int64_t>(pondered, 0);
    searchFlags.ponderhitReceived = true;
    timeControl.timeCheckRequest = true;
    searchFlags.pondering = false;
}

}  // namespace tarvesk
