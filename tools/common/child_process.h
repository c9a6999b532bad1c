// A program run as a child process with its standard input and output on
// pipes, talked to a line at a time: lines written whole, lines read with a
// deadline so that a program that hangs or dies never blocks the caller.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tarvesk {

// Microseconds of a steady clock; deadlines are given on it.
int64_t monotonicMicros();

enum class ReadStatus { LINE, TIMEOUT, CLOSED };

struct ChildProcess {
    pid_t pid = -1;
    int toChild = -1;    // the child's standard input
    int fromChild = -1;  // the child's standard output
    std::string pending;  // bytes read past the last full line

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { kill(); }

    // Runs the command line through /bin/sh (so that it may carry arguments)
    // in a process group of its own; standard error is inherited. False when
    // no process could be made; a command that cannot be run shows up as a
    // closed output at the first read.
    bool start(const std::string& commandLine);

    bool running() const { return pid > 0; }

    // Writes the line and a line feed. False when the child no longer reads.
    bool writeLine(const std::string& line);

    // The next line without its line end (a carriage return before the line
    // feed is dropped), waiting until the deadline (monotonicMicros). CLOSED
    // when the child closed its output, normally because it ended.
    ReadStatus readLine(std::string& line, int64_t deadline);

    // Waits up to graceMillis for the child to end by itself (after "quit"
    // or a closed input), then ends its whole process group.
    void finish(int graceMillis);

    // Ends the child's process group at once and reaps the child.
    void kill();
};

}  // namespace tarvesk
