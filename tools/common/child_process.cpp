#include "common/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace tarvesk {

int64_t monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool ChildProcess::start(const std::string& commandLine) {
    kill();
    // A pipe to a child that has gone must give an error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    // Close-on-exec, so that no other child (another game's engine) holds
    // these pipes open and hides the end of this one.
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    const std::string shellCommand = "exec " + commandLine;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        setpgid(0, 0);
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c", shellCommand.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (child < 0) {
        close(input[1]);
        close(output[0]);
        return false;
    }
    pid = child;
    toChild = input[1];
    fromChild = output[0];
    pending.clear();
    return true;
}

bool ChildProcess::writeLine(const std::string& line) {
    if (toChild < 0) return false;
    const std::string text = line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(toChild, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += size_t(count);
    }
    return true;
}

ReadStatus ChildProcess::readLine(std::string& line, int64_t deadline) {
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line.assign(pending, 0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            return ReadStatus::LINE;
        }
        if (fromChild < 0) return ReadStatus::CLOSED;
        // A deadline already past still takes what is waiting in the pipe.
        const int64_t left = deadline - monotonicMicros();
        pollfd watch{fromChild, POLLIN, 0};
        const int ready = poll(&watch, 1, left > 0 ? int((left + 999) / 1000) : 0);
        if (ready < 0 && errno != EINTR) return ReadStatus::CLOSED;
        if (ready <= 0) {
            if (left <= 0) return ReadStatus::TIMEOUT;
            continue;
        }
        char chunk[4096];
        const ssize_t count = read(fromChild, chunk, sizeof chunk);
        if (count > 0) {
            pending.append(chunk, size_t(count));
        } else if (count == 0 || errno != EINTR) {
            closeDescriptor(fromChild);
            // A last line without its line feed still counts.
            if (!pending.empty()) pending += '\n';
        }
    }
}

void ChildProcess::finish(int graceMillis) {
    if (pid <= 0) return;
    closeDescriptor(toChild);
    const int64_t deadline = monotonicMicros() + int64_t(graceMillis) * 1000;
    while (monotonicMicros() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ::kill(-pid, SIGKILL);  // what the child left running in its group
            pid = -1;
            break;
        }
        usleep(1000);
    }
    kill();
}

void ChildProcess::kill() {
    if (pid > 0) {
        ::kill(-pid, SIGKILL);  // the group: a shell script takes its own children along
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    closeDescriptor(toChild);
    closeDescriptor(fromChild);
    pending.clear();
}

}  // namespace tarvesk
