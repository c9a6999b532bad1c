// The search threads' own records and the settings of the parallel search.
//
// Each of the 16 possible threads has one record, aligned to cache lines so
// that no two threads write the same line: its ordering tables, gain table
// and random state (core/thread_tables.h), the text buffers of its reports,
// and its eight position records (one for the thread's own search, the rest
// for the split points it helps at). The root position the command loop
// owns is thread 0's: it scores and learns with thread 0's tables.
#pragma once

#include "core/position.h"
#include "core/thread_tables.h"

namespace tarvesk {

// The options of the parallel search.
struct SmpSettings {
    bool virezidMode = false;  // search on threadCount threads
    int32_t threadCount = 1;   // "VirezidCPUsSizings"
};

inline constexpr SmpSettings SMP_DEFAULTS{};
extern SmpSettings smpSettings;

// Text buffers of the reports a thread sends (move, score and bound texts),
// so that threads never share one.
constexpr int REPORT_TEXT_SIZE = 64;
struct ReportText {
    char move[REPORT_TEXT_SIZE];
    char score[REPORT_TEXT_SIZE];
    char bound[REPORT_TEXT_SIZE];
};

struct alignas(64) ThreadRecord {
    ThreadTables tables;
    ReportText reportText;
    Position positions[SLOTS_PER_THREAD];
};

struct ThreadRecords {
    ThreadRecord thread[THREAD_COUNT_MAX];
};

extern ThreadRecords threadRecords;

// Gives every position record its ply stack, thread and slot numbers and its
// thread's tables, and every thread its random state; no thread runs yet.
// The random states are the same in every process until seedThreadRandom.
void createThreadRecords();

// Mixes the seed into every thread's random state, the source of the
// evaluation noise ("RandomCount"): the engine seeds it from the clock at
// start-up, so that games against it vary; tests and the benchmark keep the
// fixed states.
void seedThreadRandom(uint64_t seed);

}  // namespace tarvesk
