// Runs a built program as a child process with piped standard input and
// output: writes the script, closes the input, collects everything the
// program prints and its exit code.
#pragma once

#include <string>

namespace tarvesk::e2e {

struct ProcessResult {
    std::string output;  // all of standard output
    int exitCode = -1;   // -1 when the program did not exit normally
    bool timedOut = false;
};

// The deadline only guards against a hung program; it is generous and no
// test depends on how fast the program answers.
ProcessResult runProcess(const char* program, const std::string& input, int deadlineSeconds = 60);

// runProcess on the engine binary.
ProcessResult runEngine(const std::string& input);

// The four lines the engine prints before reading any command.
extern const char* const ENGINE_BANNER;

}  // namespace tarvesk::e2e
