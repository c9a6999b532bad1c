// An engine process talked to a line at a time, the way an interface plays
// a game with it: a command is written, the replies are read up to the line
// the caller waits for. Every read has a deadline, so an engine that hangs
// or dies fails the test instead of blocking it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvesk::e2e {

class EngineSession {
public:
    // Starts the program with piped standard input and output.
    explicit EngineSession(const char* program);
    // Sends "quit", waits a moment for the exit, then kills what is left.
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    bool running() const { return pid_ > 0; }

    // Writes the line and a line feed; false when the program no longer reads.
    bool send(const std::string& line);

    // Reads lines into `lines` (without their line feeds) up to and including
    // the first that starts with `prefix`. False when the program closed its
    // output or the deadline passed first; the lines read so far are kept.
    bool readUntil(const std::string& prefix, std::vector<std::string>& lines, int deadlineSeconds = 60);

private:
    pid_t pid_ = -1;
    int toEngine_ = -1;
    int fromEngine_ = -1;
    std::string pending_;  // bytes read past the last full line
};

}  // namespace tarvesk::e2e
