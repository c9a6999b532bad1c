/*
 * Reads the system clocks and folds seconds and nanoseconds into one integer count.
 */
#include "platform/clock.h"

#include <unistd.h>

#include <ctime>

namespace tarvesk {

namespace {

int64_t millisOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // Both parts round down: 2 s and 1999999 ns give 2001.
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int64_t wallClockMillis() { return millisOf(CLOCK_MONOTONIC); }

int64_t wallClockMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t processCpuMillis() { return millisOf(CLOCK_PROCESS_CPUTIME_ID); }

uint64_t startSeed() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t nanoseconds = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    // Shifted above the low 40 bits, the process number separates two processes that read the same
    // nanosecond.
    return nanoseconds ^ (uint64_t(getpid()) << 40);
}

}  // namespace tarvesk
