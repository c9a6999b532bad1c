// Clocks: a millisecond wall clock for time limits and the process's
// processor time for the load report.
#pragma once

#include <cstdint>

namespace tarvesk {

// Milliseconds of a steady clock with an arbitrary origin; never goes back.
int64_t wallClockMillis();

// The same clock in microseconds, for measuring short waits.
int64_t wallClockMicros();

// Processor time used by all threads of the process, in milliseconds.
int64_t processCpuMillis();

// A number that differs from one start of the program to the next: the
// calendar clock in nanoseconds mixed with the process number.
uint64_t startSeed();

}  // namespace tarvesk
