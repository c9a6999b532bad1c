#include "platform/io.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tarvesk {

bool readInputByte(char& byte) {
    for (;;) {
        ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count == 1) return true;
        if (count < 0 && errno == EINTR) continue;
        return false;
    }
}

bool stdinHasInput() {
    pollfd request{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int ready = poll(&request, 1, 0);
        if (ready > 0) return true;  // POLLIN, POLLHUP and POLLERR all mean a read will not block
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // let the reader surface the failure
    }
}

}  // namespace tarvesk
