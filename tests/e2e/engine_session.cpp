/*
 * Keeps one engine process running across several commands. The constructor starts it and stores
 * the pipe ends, send writes a line, and readUntil collects replies up to the awaited one. Bytes
 * that arrive after that line stay in pending_ for the next call. A failed start leaves pid_ at
 * -1, which makes the other methods return early.
 */
#include "e2e/engine_session.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvesk::e2e {

namespace {

// Milliseconds fit the timeout that poll takes, so readUntil can pass on the time left directly.
int64_t nowMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

EngineSession::EngineSession(const char* program) {
    std::signal(SIGPIPE, SIG_IGN);  // an engine that dies must not take the tests with it
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (child < 0) {
        close(input[1]);
        close(output[0]);
        return;
    }
    // The members are set only after the pipes and the fork have succeeded, so a positive pid_
    // implies two valid descriptors.
    pid_ = child;
    toEngine_ = input[1];
    fromEngine_ = output[0];
}

EngineSession::~EngineSession() {
    if (pid_ <= 0) return;
    send("quit");
    close(toEngine_);
    close(fromEngine_);
    int status = 0;
    // Polls for about two seconds, 2000 waits of one millisecond. If the exit was collected here,
    // the next waitpid returns -1 instead of 0 and the kill is skipped.
    for (int waited = 0; waited < 2000 && waitpid(pid_, &status, WNOHANG) == 0; ++waited) usleep(1000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

bool EngineSession::send(const std::string& line) {
    if (pid_ <= 0) return false;
    const std::string text = line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(toEngine_, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        // A pipe may accept part of the text, so the next write continues after the bytes already
        // taken.
        written += size_t(count);
    }
    return true;
}

bool EngineSession::readUntil(const std::string& prefix, std::vector<std::string>& lines, int deadlineSeconds) {
    if (pid_ <= 0) return false;
    const int64_t deadline = nowMillis() + int64_t(deadlineSeconds) * 1000;
    for (;;) {
        // Lines already buffered are served before the pipe is read. From "ab\ncd" this takes "ab"
        // and leaves "cd" until its line feed arrives.
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            if (lines.back().rfind(prefix, 0) == 0) return true;
        }
        // Recomputed on each round, so a steady flow of other lines cannot extend the deadline.
        const int64_t left = deadline - nowMillis();
        if (left <= 0) return false;
        pollfd poller{fromEngine_, POLLIN, 0};
        const int ready = poll(&poller, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[4096];
        const ssize_t count = read(fromEngine_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        pending_.append(chunk, size_t(count));
    }
}

}  // namespace tarvesk::e2e
