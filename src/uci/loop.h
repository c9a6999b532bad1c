// The command loop: the line reader and the dispatcher of the command words.
// Every protocol line goes out through send, and the fatal errors end the
// process, in platform/output.h.
#pragma once

#include "core/position.h"

namespace tarvesk {

constexpr int LINE_BUFFER_SIZE = 65536;
// A line ends in two zero bytes inside the buffer, so the longest line that
// can be taken is two bytes shorter than the buffer. Longer lines are read to
// their end and dropped whole.
constexpr int LINE_LENGTH_MAX = LINE_BUFFER_SIZE - 2;

// The one buffer every command line is read into.
struct LineBuffer {
    char text[LINE_BUFFER_SIZE];
    bool endOfInput;  // standard input has ended; no more lines will come
};

extern LineBuffer lineBuffer;

// Reads one line (unless input is blocked) and dispatches it. At the end of
// input it behaves like "quit" once no search is running; a search that
// waits for a stop (infinite, ponder, or holding back its best move) is sent
// one, a search with its own limit finishes first.
void readAndDispatch(Position& position);

// Whether readAndDispatch can run without blocking.
bool inputAvailable();

// Acts on the line in lineBuffer.
void dispatchCommand(Position& position);

}  // namespace tarvesk
