// A run over every ending of up to N men: the plan (the endings in order,
// the disk and memory the run needs), one progress line per ending, and a
// closing summary. It can be stopped at any moment: each file appears under
// its real name only when complete, and a run started again skips the
// endings whose files are all whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tbgen/ending_files.h"
#include "tbgen/endings.h"
#include "tbgen/generator.h"

namespace tarvesk::tbgen {

// File bytes per position of a table, for the estimate of the disk a run
// needs: some room above the ratios measured on the endings of up to four
// men and the five-man endings without pawns (0.11 to 0.13 for the
// TotalBase pair, 0.004 to 0.04 for the TripleBase).
constexpr double TOTALBASE_BYTES_PER_POSITION = 0.18;
constexpr double TRIPLEBASE_BYTES_PER_POSITION = 0.05;

struct RunPlan {
    std::vector<Ending> endings;        // in solving order
    std::vector<bool> onDisk;           // whole on disk before the run
    uint64_t positionsToSolve = 0;      // of the endings not on disk, both sides to move
    uint64_t bytesOnDisk = 0;           // of the files of the endings on disk
    uint64_t bytesToWrite = 0;          // estimated, for the endings not on disk
    uint64_t memoryBytes = 0;           // estimated peak
};

RunPlan planRun(const std::string& directory, int men, FileKinds kinds);

// The message that stops a run when the disk has less free than it needs,
// or an empty text.
std::string diskShortfall(const RunPlan& plan, uint64_t bytesFree, const std::string& directory);

// Solves every ending of MEN_MIN to `men` men into the options' directory:
// the plan and the disk check, a progress line per ending, the summary.
// Returns the exit code: 0 only when every file asked for is whole on disk.
int runAllEndings(const GeneratorOptions& options, int men);

// "2 h 05 min", "12 min 03 s", "7.2 s".
std::string durationText(double seconds);

}  // namespace tarvesk::tbgen
