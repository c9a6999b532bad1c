// TEMPORARY stand-ins for the command loop's output and fatal-error routines;
// removed when the command loop lands.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "uci/loop.h"

namespace tarvesk {

namespace {

[[noreturn]] void fail(const char* banner, const char* format, va_list arguments) {
    std::fputs(banner, stdout);
    std::vprintf(format, arguments);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

void fatalFenError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    fail("*** FEN ERR ***\n", format, arguments);
}

void fatalError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    fail("*** ERRORE ***\n", format, arguments);
}

void send(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

}  // namespace tarvesk
