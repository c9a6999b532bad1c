// Output and fatal errors of the command loop.
//
// TEMPORARY: declared here so that the position command can report its
// errors before the command loop exists; fatal_stub.cpp defines them and goes
// away when the real loop lands.
#pragma once

namespace tarvesk {

// Prints "*** FEN ERR ***\n" and the formatted message, then ends the process with code 1.
[[noreturn]] void fatalFenError(const char* format, ...);
// Prints "*** ERRORE ***\n" and the formatted message, then ends the process with code 1.
[[noreturn]] void fatalError(const char* format, ...);
// Formats a line like printf, writes it to standard output and flushes.
void send(const char* format, ...);

}  // namespace tarvesk
