// Standard input for the command loop: single unbuffered byte reads, so that
// a poll of the descriptor never misses a line already taken into a buffer.
// On a terminal the line discipline echoes the typing and hands over whole
// lines, so the same reads serve an interactive user and a pipe.
#pragma once

namespace tarvesk {

// Reads one byte from standard input, blocking. Returns false at the end of
// input (or on a read error, which the loop treats the same way).
bool readInputByte(char& byte);

// Whether a read of standard input would return without blocking: bytes are
// waiting, or the input has ended or failed (the next read then reports it).
bool stdinHasInput();

}  // namespace tarvesk
