/*
 * Plays a list of input steps to the engine, holding each one back until enough searches have
 * finished. runEngineSteps alternates between readSome, which adds to the collected output, and
 * bestMoveLines, which counts the answers in it. After the last step it closes the input, reads on
 * until the engine closes its output, and collects the exit code.
 */
#include "e2e/engine_steps.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvesk::e2e {

namespace {

int64_t nowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

int bestMoveLines(const std::string& output) {
    int count = 0;
    // Counts the word only at the start of a line, so one in the middle of an info line is
    // ignored. The step of 8 is the length of "bestmove".
    for (size_t at = 0; (at = output.find("bestmove", at)) != std::string::npos; at += 8)
        count += at == 0 || output[at - 1] == '\n';
    return count;
}

bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += size_t(count);
    }
    return true;
}

// Reads what is there within 100 ms; false once the program closed its output.
bool readSome(int fd, std::string& output) {
    pollfd poller{fd, POLLIN, 0};
    // A quiet interval or an interrupted poll is not the end of the output; the caller checks its
    // deadline and tries again.
    if (poll(&poller, 1, 100) <= 0) return true;
    char chunk[65536];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count > 0) output.append(chunk, size_t(count));
    return count > 0 || (count < 0 && errno == EINTR);
}

}  // namespace

ProcessResult runEngineSteps(const std::vector<std::string>& steps, int deadlineSeconds) {
    std::signal(SIGPIPE, SIG_IGN);
    ProcessResult result;
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return result;
    if (pipe2(output, O_CLOEXEC) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execl(TARVESK_BINARY, TARVESK_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    const int64_t deadline = nowSeconds() + deadlineSeconds;
    bool open = true;
    for (size_t step = 0; step < steps.size() && open && !result.timedOut; ++step) {
        // Step n needs n answers in the whole output so far: step 0 is written at once, step 2
        // after the second bestmove line. Should the engine close its output early, the loop ends
        // and the remaining steps are dropped.
        while (open && bestMoveLines(result.output) < int(step) && !(result.timedOut = nowSeconds() > deadline))
            open = readSome(output[0], result.output);
        if (open && !result.timedOut) writeAll(input[1], steps[step]);
    }
    // End of file on its input tells the engine that no more commands follow.
    close(input[1]);
    while (open && !(result.timedOut = result.timedOut || nowSeconds() > deadline))
        open = readSome(output[0], result.output);
    close(output[0]);
    if (result.timedOut) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A timeout and an end by signal both give -1, so a real exit code means the engine finished
    // by itself in time.
    result.exitCode = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tarvesk::e2e
