#include "uci/loop.h"

#include <cstdlib>
#include <cstring>

#include "platform/io.h"
#include "platform/output.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/time_control.h"
#include "uci/flags.h"
#include "uci/go_command.h"
#include "uci/options.h"
#include "uci/position_command.h"

namespace tarvesk {

LineBuffer lineBuffer;

namespace {

enum class LineStatus { COMMAND, DROPPED, END_OF_INPUT };

// Reads bytes up to a line feed. A carriage return just before the line feed
// is dropped. A last line without a line feed still counts as a line.
LineStatus readLine(LineBuffer& buffer) {
    int length = 0;
    bool overflow = false;
    bool anyByte = false;
    char byte;
    for (;;) {
        if (!readInputByte(byte)) {
            buffer.endOfInput = true;
            if (!anyByte) return LineStatus::END_OF_INPUT;
            break;
        }
        anyByte = true;
        if (byte == '\n') break;
        // One byte beyond the longest line is kept, room for a carriage return.
        if (length < LINE_BUFFER_SIZE - 1)
            buffer.text[length++] = byte;
        else
            overflow = true;
    }
    if (length > 0 && buffer.text[length - 1] == '\r') --length;
    if (overflow || length > LINE_LENGTH_MAX) {
        buffer.text[0] = 0;
        return LineStatus::DROPPED;
    }
    buffer.text[length] = 0;
    buffer.text[length + 1] = 0;
    return LineStatus::COMMAND;
}

// After the end of input a running search that would wait for a stop for
// ever gets one: an infinite or ponder search, one holding back its best
// move, and one without a limit of its own (a go without the clock of the
// side to move, nor a depth, nodes or a move time). Any other search runs
// to its own end.
bool endOfInputNeedsStop() {
    return !searchFlags.searchIdle &&
           (searchFlags.infinite || searchFlags.pondering || searchFlags.awaitingStop || !searchHasOwnLimit());
}

void actOnEndOfInput(Position& position) {
    if (searchFlags.searchIdle) endProcess(0);
    if (endOfInputNeedsStop()) {
        std::strcpy(lineBuffer.text, "stop");
        dispatchCommand(position);
    }
}

bool startsWith(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

// The text one character past a command word: the character after the word,
// a blank or a tab, only separates. Empty when the line is only the word.
const char* argumentsAfter(const char* line, const char* word) {
    const char* rest = line + std::strlen(word);
    return *rest ? rest + 1 : rest;
}

// The driver sends the best move and unblocks input itself. A stop read by
// a single-threaded search's own poll returns into the search, which then
// unwinds; one read by the monitor thread of a multi-threaded search returns
// when every thread has left the search, and the monitor reads no more: the
// next command is the main thread's to read, after "bestmove". A stop read
// while the driver holds back a finished search's best move only releases it.
void carryOutStop() { stopSearch(0); }

}  // namespace

void readAndDispatch(Position& position) {
    if (searchFlags.inputBlocked) return;
    if (lineBuffer.endOfInput) {
        actOnEndOfInput(position);
        return;
    }
    switch (readLine(lineBuffer)) {
    case LineStatus::COMMAND: dispatchCommand(position); break;
    case LineStatus::DROPPED: break;
    case LineStatus::END_OF_INPUT: actOnEndOfInput(position); break;
    }
}

bool inputAvailable() {
    if (searchFlags.inputBlocked) return false;
    if (lineBuffer.endOfInput) return endOfInputNeedsStop();
    return stdinHasInput();
}

void dispatchCommand(Position& position) {
    frontEnd.newGamePending = false;
    const char* line = lineBuffer.text;
    if (std::strcmp(line, "quit") == 0) endProcess(0);
    if (std::strcmp(line, "stop") == 0) {
        if (!searchFlags.searchIdle) carryOutStop();
        return;
    }
    if (std::strcmp(line, "isready") == 0) {
        send("readyok\n");
        return;
    }
    if (std::strcmp(line, "ponderhit") == 0) {
        ponderhit();
        return;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        if (searchFlags.searchIdle) {
            resetToStartPosition(position, true);
        } else {
            frontEnd.newGamePending = true;
            carryOutStop();
        }
        return;
    }
    // Until its best move is out a search may not be changed or doubled: this
    // holds also while a finished infinite search waits for its stop.
    if (!searchFlags.searchIdle) return;
    if (startsWith(line, "go"))
        goCommand(position, line);
    else if (startsWith(line, "position"))
        positionCommand(position, argumentsAfter(line, "position"));
    else if (startsWith(line, "setoption name"))
        setOption(argumentsAfter(line, "setoption name"));
    else if (std::strcmp(line, "uci") == 0)
        uciAnswer();
    searchFlags.inputBlocked = false;
}

}  // namespace tarvesk
