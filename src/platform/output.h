// The output channel: every protocol line and every message goes through
// send, which writes to standard output and flushes at once. The fatal
// errors print their header and message and end the process with code 1.
#pragma once

#include <string>

namespace tarvesk {

// Formats like printf to standard output and flushes at once.
[[gnu::format(printf, 1, 2)]] void send(const char* format, ...);

// Print "*** FEN ERR ***" or "*** ERRORE ***" and the message, then end the
// process with exit code 1.
[[noreturn, gnu::format(printf, 1, 2)]] void fatalFenError(const char* format, ...);
[[noreturn, gnu::format(printf, 1, 2)]] void fatalError(const char* format, ...);

// A name from the file system (or a directory text) as it may stand inside
// a protocol line: every control character (0-31 and 127) is written as
// \xNN, so that a line feed or a carriage return in a file name can never
// end the line and start another one.
std::string printableName(const char* name);

// Flushes the output and ends the process at once with the code, without
// waiting for other threads or running destructors under them.
[[noreturn]] void endProcess(int exitCode);

}  // namespace tarvesk
