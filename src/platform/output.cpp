#include "platform/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tarvesk {

// Output is flushed after every line, so nothing is lost; _Exit then ends the
// process at once without running destructors under a search that may still
// be using the tables on other threads.
void endProcess(int exitCode) {
    std::fflush(stdout);
    std::_Exit(exitCode);
}

void send(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

std::string printableName(const char* name) {
    std::string text;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 32 && byte != 127) {
            text += *c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        text += escaped;
    }
    return text;
}

namespace {

void printWithHeader(const char* header, const char* format, va_list arguments) {
    std::fputs(header, stdout);
    std::vprintf(format, arguments);
}

}  // namespace

void fatalFenError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printWithHeader("*** FEN ERR ***\n", format, arguments);
    va_end(arguments);
    endProcess(1);
}

void fatalError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printWithHeader("*** ERRORE ***\n", format, arguments);
    va_end(arguments);
    endProcess(1);
}

}  // namespace tarvesk
