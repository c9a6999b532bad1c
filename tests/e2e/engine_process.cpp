/*
 * Runs a program from start to exit with a prepared input and gathers its output and exit code.
 * runProcess creates two pipes, startChild forks and keeps only the parent's ends open, exchange
 * moves the data until the program closes its output, and waitForExit collects the child. One
 * deadline spans the exchange and the wait. After startChild the parent's input end belongs to
 * exchange, which closes it to signal the end of the input.
 */
#include "e2e/engine_process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvesk::e2e {

const char* const ENGINE_BANNER =
    "Tarvesk B44\n"
    "compiled with PREFETCH\n"
    "Capitalist multicore mode compiled\n"
    "VantelBases enabled by compile\n";

namespace {

int64_t nowSeconds() {
    // The monotonic clock is not moved by changes to the system time, so these cannot shift a
    // deadline.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

pid_t startChild(const char* program, int inputPipe[2], int outputPipe[2]) {
    pid_t child = fork();
    if (child == 0) {
        dup2(inputPipe[0], STDIN_FILENO);
        dup2(outputPipe[1], STDOUT_FILENO);
        close(inputPipe[0]);
        close(inputPipe[1]);
        close(outputPipe[0]);
        close(outputPipe[1]);
        // execl returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the stdio buffers inherited from the test process.
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(inputPipe[0]);
    // While the parent held this write end, reading the output would never report end of file.
    close(outputPipe[1]);
    return child;
}

// Feeds the input and drains the output together, so that neither side
// blocks on a full pipe. Returns false when the deadline passed.
bool exchange(int inputFd, int outputFd, const std::string& input, std::string& output, int64_t deadline) {
    size_t written = 0;
    // Nothing would ever be written, so the end of the input is signalled at once.
    if (input.empty()) {
        close(inputFd);
        inputFd = -1;
    }
    for (;;) {
        if (nowSeconds() > deadline) {
            if (inputFd >= 0) close(inputFd);
            return false;
        }
        pollfd fds[2] = {{outputFd, POLLIN, 0}, {inputFd, POLLOUT, 0}};
        // Once the input is closed only the first entry is polled. The 200 ms limit brings a
        // silent program back to the deadline check.
        int ready = poll(fds, inputFd >= 0 ? 2 : 1, 200);
        if (ready < 0 && errno != EINTR) return false;
        if (inputFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t count = write(inputFd, input.data() + written, input.size() - written);
            if (count > 0) written += size_t(count);
            if (count < 0 || written == input.size()) {  // done, or the program stopped reading
                close(inputFd);
                inputFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[65536];
            ssize_t count = read(outputFd, chunk, sizeof chunk);
            if (count > 0) {
                output.append(chunk, size_t(count));
            } else if (count == 0 || errno != EINTR) {
                if (inputFd >= 0) close(inputFd);
                return true;  // the program closed its output
            }
        }
    }
}

int waitForExit(pid_t child, int64_t deadline, bool& timedOut) {
    int status = 0;
    for (;;) {
        // With WNOHANG a result of 0 means the child is still running.
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0) return -1;
        if (nowSeconds() > deadline) {
            timedOut = true;
            kill(child, SIGKILL);
            // Killing alone would leave a zombie; this wait collects it.
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult runProcess(const char* program, const std::string& input, int deadlineSeconds) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that exits early must not take the tests with it
    ProcessResult result;
    int inputPipe[2];
    int outputPipe[2];
    // O_CLOEXEC closes the original pipe ends when the program starts, while the copies made by
    // dup2 lack the flag and stay open as its standard input and output.
    if (pipe2(inputPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        close(inputPipe[0]);
        close(inputPipe[1]);
        return result;
    }
    pid_t child = startChild(program, inputPipe, outputPipe);
    int64_t deadline = nowSeconds() + deadlineSeconds;
    if (child < 0) {
        close(inputPipe[1]);
        close(outputPipe[0]);
        return result;
    }
    result.timedOut = !exchange(inputPipe[1], outputPipe[0], input, result.output, deadline);
    close(outputPipe[0]);
    bool waitTimedOut = false;
    // After a timeout the child gets no further allowance, but the comparison is strict in whole
    // seconds: with a deadline of 100 it is killed once the clock reads 101.
    result.exitCode = waitForExit(child, result.timedOut ? nowSeconds() : deadline, waitTimedOut);
    result.timedOut = result.timedOut || waitTimedOut;
    return result;
}

ProcessResult runEngine(const std::string& input) { return runProcess(TARVESK_BINARY, input); }

}  // namespace tarvesk::e2e
