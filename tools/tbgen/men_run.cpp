/*
 * Plans and drives a run that completes the endings up to a given size, printing its progress.
 * planRun checks which endings are whole on disk and adds up the work, disk space and memory for
 * the others. runAllEndings prints that plan, stops before solving when the estimated bytes exceed
 * the free space, and passes the endings to one Generator in plan order, so that smaller ones are
 * ready for those that reach them. The exit code rests on a fresh look at the files after the
 * loop, not on the plan.
 */
#include "tbgen/men_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tbgen/table_set.h"

namespace tarvesk::tbgen {

namespace {

constexpr double GIGABYTE = 1e9;

// Reads the count from the layout of a newly made table. The result of parseMaterial is not
// checked, so the name has to be a valid one, as those from tableNamesOf are.
uint64_t tablePositions(const std::string& name) {
    std::string first, second;
    parseMaterial(name, first, second);
    return TableSet::newTable(first, second)->layout.positionCount;
}


// With both kinds this is 0.18 + 0.05 = 0.23 bytes per position; with neither it is 0, and the
// plan then expects nothing to be written.
double bytesPerPosition(FileKinds kinds) {
    return (kinds.totalBases ? TOTALBASE_BYTES_PER_POSITION : 0) +
           (kinds.tripleBases ? TRIPLEBASE_BYTES_PER_POSITION : 0);
}

// The peak memory of solving an ending: the bytes of the tables it holds,
// the solver's count of moves for each of its positions, and the compressed
// blocks of its largest table twice while it is written.
uint64_t peakMemory(const Ending& ending) {
    uint64_t largest = 0;
    for (const std::string& name : tableNamesOf(ending)) largest = std::max(largest, tablePositions(name));
    // The second term counts one byte per position for the solver's move counts. The last is 0.36
    // bytes per position of the larger table: 36 MB for one of 100 million positions.
    return solvingMemory(ending) + endingPositions(ending) + uint64_t(2 * TOTALBASE_BYTES_PER_POSITION * double(largest));
}

// "12.3 GB", "450.1 MB".
std::string bytesText(uint64_t bytes) {
    char text[32];
    // Units are decimal: 999,000,000 bytes print as 999.0 MB and 1,000,000,000 as 1.00 GB.
    if (double(bytes) >= GIGABYTE) std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / GIGABYTE);
    else std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t physicalMemory() {
    // sysconf gives -1 for a value it cannot tell, and the result is then 0. The figure is only
    // printed; no decision depends on it.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

// The files the run asks for (the bare kings' TripleBase among them) and
// their bytes; the names of those not whole go into `missing`.
uint64_t filesOfRun(const std::string& directory, const RunPlan& plan, FileKinds kinds, int& files,
                    std::vector<std::string>& missing) {
    std::vector<std::string> names;
    if (kinds.tripleBases) names.push_back("TRIPLE.K");
    for (const Ending& e : plan.endings)
        for (const std::string& name : endingFileNames(e, kinds)) names.push_back(name);
    uint64_t bytes = 0;
    files = 0;
    for (const std::string& name : names) {
        // Each file is checked by itself, so an ending with one bad file still adds its good ones
        // to the count, and endings the run never came to show up as missing.
        if (!fileWhole(directory, name)) {
            missing.push_back(name);
            continue;
        }
        ++files;
        bytes += fileBytes(directory + "/" + name);
    }
    return bytes;
}

}  // namespace

std::string durationText(double seconds) {
    char text[64];
    // Rounding comes before the choice between minutes and hours, so 3599.7 s becomes 3600 and
    // prints as "1 h 00 min", not as 60 minutes. 7530 s gives "2 h 05 min", with the odd seconds
    // dropped.
    const long whole = std::lround(seconds);
    if (seconds < 60) std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (whole < 3600) std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld h %02ld min", whole / 3600, whole / 60 % 60);
    return text;
}

RunPlan planRun(const std::string& directory, int men, FileKinds kinds) {
    RunPlan plan;
    plan.endings = endingsUpTo(men);
    for (const Ending& e : plan.endings) {
        const bool whole = endingOnDisk(directory, e, kinds);
        // Entered for each ending, whole or not, so that onDisk and endings share their indexes.
        plan.onDisk.push_back(whole);
        if (whole) {
            for (const std::string& name : endingFileNames(e, kinds)) plan.bytesOnDisk += fileBytes(directory + "/" + name);
            continue;
        }
        const uint64_t positions = endingPositions(e);
        plan.positionsToSolve += positions;
        // An ending with any file not whole counts in full: 1 million positions with both kinds
        // add about 230,000 bytes.
        plan.bytesToWrite += uint64_t(bytesPerPosition(kinds) * double(positions));
        // The maximum and not the sum, because the endings are solved one after another and
        // Generator::complete drops the tables the next one does not use.
        plan.memoryBytes = std::max(plan.memoryBytes, peakMemory(e));
    }
    return plan;
}

std::string diskShortfall(const RunPlan& plan, uint64_t bytesFree, const std::string& directory) {
    // A need equal to the free space passes, and so does a plan with nothing to write, even on a
    // full disk.
    if (plan.bytesToWrite <= bytesFree) return "";
    char text[256];
    std::snprintf(text, sizeof text,
                  "not enough disk space in %s: the run needs about %.1f GB more and %.1f GB are free; "
                  "free some space or choose another directory",
                  directory.c_str(), double(plan.bytesToWrite) / GIGABYTE, double(bytesFree) / GIGABYTE);
    return text;
}

int runAllEndings(const GeneratorOptions& given, int men) {
    const auto start = std::chrono::steady_clock::now();
    GeneratorOptions options = given;
    options.report = false;  // one line per ending, printed here
    // Keeps the tables for the next ending, which often reaches the same smaller ones and then
    // need not read them again.
    options.keepTables = true;
    const FileKinds kinds{options.writeTotalBases, options.writeTripleBases};
    std::error_code failed;
    std::filesystem::create_directories(options.directory, failed);
    // Done before the free space is measured, so that leftovers of a stopped run do not count
    // against this one.
    removePartialFiles(options.directory);
    const RunPlan plan = planRun(options.directory, men, kinds);
    const int total = int(plan.endings.size());
    const int ready = int(std::count(plan.onDisk.begin(), plan.onDisk.end(), true));
    const std::filesystem::space_info space = std::filesystem::space(options.directory, failed);
    // On an error space() sets its fields to the largest value, which would pass for endless room.
    // Taking 0 instead stops the run if it has anything to write. A directory that could not be
    // created ends up here too.
    const uint64_t bytesFree = failed ? 0 : space.available;
    std::printf("%d endings of %d to %d men: %d complete in %s, %d to solve (%.1f M positions)\n", total, MEN_MIN, men,
                ready, options.directory.c_str(), total - ready, double(plan.positionsToSolve) / 1e6);
    std::printf("disk: about %s for the whole run (%s on disk, about %s to write); %s free\n",
                bytesText(plan.bytesOnDisk + plan.bytesToWrite).c_str(), bytesText(plan.bytesOnDisk).c_str(),
                bytesText(plan.bytesToWrite).c_str(), bytesText(bytesFree).c_str());
    std::printf("memory: about %s at the most (this machine has %s)\n", bytesText(plan.memoryBytes).c_str(),
                bytesText(physicalMemory()).c_str());
    std::fflush(stdout);
    const std::string shortfall = diskShortfall(plan, bytesFree, options.directory);
    if (!shortfall.empty()) {
        std::fprintf(stderr, "tarvesk-tbgen: %s\n", shortfall.c_str());
        return 1;
    }

    Generator generator(options);
    uint64_t positionsLeft = plan.positionsToSolve, positionsDone = 0;
    double secondsSolving = 0;
    int solvedCount = 0;
    bool allDone = true;
    for (int k = 0; k < total; ++k) {
        const Ending& ending = plan.endings[size_t(k)];
        const auto endingStart = std::chrono::steady_clock::now();
        bool solved = false;
        std::string error;
        if (!generator.complete(ending, solved, error)) {
            std::printf("ending %d of %d: %s failed: %s\n", k + 1, total, ending.name().c_str(), error.c_str());
            std::fflush(stdout);
            allDone = false;
            // Later endings may reach this one, so the loop ends, but the summary below is still
            // printed and names the files that are not whole.
            break;
        }
        // Success without a solve has two causes, which the plan tells apart: the files were whole
        // before the run, or only TripleBases were missing and were made from the TotalBases.
        if (!solved) {
            std::printf("ending %d of %d: %s %s\n", k + 1, total, ending.name().c_str(),
                        plan.onDisk[size_t(k)] ? "complete on disk" : "completed from its TotalBases on disk");
            std::fflush(stdout);
            continue;
        }
        // This is the time of the whole call, with reading the children and writing the files, so
        // the estimate of the time left covers that work too.
        const double seconds = secondsSince(endingStart);
        const uint64_t positions = endingPositions(ending);
        // The min keeps the unsigned count from wrapping round when more is solved than was
        // planned, as when a file is damaged after the plan was made.
        positionsLeft -= std::min(positionsLeft, positions);
        positionsDone += positions;
        secondsSolving += seconds;
        ++solvedCount;
        // The average over the endings solved so far: 300 M positions left at 2 M per second make
        // 150 s, printed as "2 min 30 s".
        const double rate = secondsSolving > 0 ? double(positionsDone) / secondsSolving : 0;
        std::printf("ending %d of %d: %s solved, %.2f M positions in %s (%.2f M positions per second); about %s left\n",
                    k + 1, total, ending.name().c_str(), double(positions) / 1e6, durationText(seconds).c_str(),
                    seconds > 0 ? double(positions) / seconds / 1e6 : 0.0,
                    durationText(rate > 0 ? double(positionsLeft) / rate : 0).c_str());
        std::fflush(stdout);
    }
    int files = 0;
    std::vector<std::string> missing;
    const uint64_t bytes = filesOfRun(options.directory, plan, kinds, files, missing);
    std::printf("summary: %d endings (%d solved in this run, %d complete before), %d files, %llu bytes, %s\n", total,
                solvedCount, ready, files, static_cast<unsigned long long>(bytes),
                durationText(secondsSince(start)).c_str());
    for (const std::string& name : missing) std::printf("missing or damaged: %s\n", name.c_str());
    std::fflush(stdout);
    // Both tests count: a run can fail in the loop, and one that went through can still find a
    // file that is not whole.
    return allDone && missing.empty() ? 0 : 1;
}

}  // namespace tarvesk::tbgen
