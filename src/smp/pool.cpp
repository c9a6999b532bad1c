#include "smp/pool.h"

#include <algorithm>
#include <mutex>

#include "platform/clock.h"
#include "search/search_state.h"
#include "search/time_control.h"
#include "smp/thread_records.h"

namespace tarvesk {

ThreadPool threadPool;

namespace {

using Guard = std::lock_guard<Lock>;

// Any value that is not 0: an idle worker waits until it has work.
constexpr int32_t IDLE_SENTINEL_COUNT = 123;

void workerMain(int thread) {
    ++threadPool.liveWorkers;
    ++threadPool.threadsStarted;
    workerLoop(threadPool.idleSentinel, thread);
    --threadPool.liveWorkers;
}

// While a multi-threaded search runs, the monitor wakes every millisecond
// and runs the time check that a single-threaded search runs from its own
// moves: the clock, the status line and the input. Between searches it
// waits for the next start.
void monitorMain(int) {
    ThreadPool& pool = threadPool;
    pool.monitorStarted = true;
    for (;;) {
        pool.monitorActive = false;
        pool.monitorEvent.wait();
        if (pool.monitorShutdown) return;
        if (!pool.searchRunning) continue;
        pool.monitorActive = true;
        while (pool.searchRunning) {
            sleepMillis(1);
            if (pool.searchRunning) timeCheck(*pool.monitorRoot, 0);
        }
    }
}

// Under the split lock: no record busy or linked, no split point taken, no
// thread with work, every stop flag and counter cleared.
void freeEverything() {
    ThreadPool& pool = threadPool;
    for (ThreadRecord& thread : threadRecords.thread) {
        for (Position& record : thread.positions) {
            record.stop = 0;
            record.nodes = 0;
            record.tbHits = 0;
            SplitLinks& links = record.split;
            links.busy = 0;
            links.workerCount = 0;
            links.parent = nullptr;
            links.splitPoint = nullptr;
            std::fill(std::begin(links.children), std::end(links.children), nullptr);
        }
    }
    for (SplitPoint& s : pool.splitPoints) s.inUse = 0;
    for (ThreadSlot& slot : pool.slot) slot.work = nullptr;
    for (auto& waiting : pool.waitingAt) waiting = nullptr;
    pool.idleSentinel.split.workerCount = IDLE_SENTINEL_COUNT;
}

}  // namespace

void endThreads() {
    ThreadPool& pool = threadPool;
    for (int t = 1; t < THREAD_COUNT_MAX; ++t) {
        if (!pool.workers[t].running()) continue;
        pool.slot[t].exitRequested = 1;
        pool.wakeEvent[t].signal();
        pool.workers[t].join();
        pool.slot[t].exitRequested = 0;
    }
    if (pool.monitor.running()) {
        pool.monitorShutdown = true;
        pool.monitorEvent.signal();
        pool.monitor.join();
    }
    Guard guard(pool.splitLock);
    pool.threadsRunning = 0;
    pool.idleMask = 0;
}

int restartThreads() {
    ThreadPool& pool = threadPool;
    endThreads();
    const int count = std::clamp<int>(smpSettings.threadCount, 1, THREAD_COUNT_MAX);
    pool.monitorShutdown = false;
    pool.monitorStarted = false;
    searchFlags.stopAllThreads = false;
    {
        Guard guard(pool.splitLock);
        freeEverything();
        for (ThreadSlot& slot : pool.slot) slot.exitRequested = 0;
    }
    clearThreadStats();
    // Should the system give fewer threads than asked for, the search runs
    // on those it gave (without a monitor: single-threaded).
    if (!pool.monitor.start(monitorMain, 0)) return 1;
    pool.threadsStarted = 1;
    int started = 1;
    while (started < count && pool.workers[started].start(workerMain, started)) ++started;
    while (pool.threadsStarted < started || !pool.monitorStarted) sleepMillis(1);
    Guard guard(pool.splitLock);
    pool.threadsRunning = started;
    return started;
}

bool multiThreadedMode() { return smpSettings.virezidMode && threadPool.threadsRunning > 0; }

Position& startParallelSearch(Position& root) {
    ThreadPool& pool = threadPool;
    Position& record = threadRecords.thread[0].positions[0];
    {
        Guard guard(pool.splitLock);
        freeEverything();
        // A cleared stack above the root, as the driver leaves the root's own.
        clearPlyStack(record);
        copyPositionForWorker(record, root);
        record.split.busy = 1;
        pool.slot[0].work = &record;
        searchFlags.stopAllThreads = false;
        pool.monitorRoot = &root;
        pool.searchRunning = true;
    }
    // The monitor has to see the search running before the search goes on:
    // a stop read before that would find nothing to stop.
    pool.monitorEvent.signal();
    // The workers wake now, while the root's first moves are searched alone,
    // and spin until the first split point instead of being woken by it.
    for (int t = 1; t < pool.threadsRunning; ++t) pool.wakeEvent[t].signal();
    while (!pool.monitorActive) std::this_thread::yield();
    return record;
}

void endParallelSearch() {
    ThreadPool& pool = threadPool;
    {
        Guard guard(pool.splitLock);
        pool.searchRunning = false;
        pool.searchEndMicros = wallClockMicros();
        pool.slot[0].work = nullptr;
        threadRecords.thread[0].positions[0].split.busy = 0;
    }
    // The monitor may be in the middle of a time check or of reading a line;
    // once it is back to waiting, input is the main thread's again.
    while (pool.monitorActive) sleepMillis(1);
}

void stopAllThreadsAndWait() {
    ThreadPool& pool = threadPool;
    searchFlags.stopAllThreads = true;
    for (;;) {
        // A record handed out at a split point after a round of this loop
        // starts with its flag clear: the next round stops it.
        for (ThreadRecord& thread : threadRecords.thread)
            for (Position& record : thread.positions) record.stop = 1;
        bool running;
        {
            Guard guard(pool.splitLock);
            running = pool.searchRunning;
        }
        if (!running) return;
        sleepMillis(1);
    }
}

uint64_t threadRecordNodes() {
    uint64_t total = 0;
    for (const ThreadRecord& thread : threadRecords.thread)
        for (const Position& record : thread.positions) total += record.nodes;
    return total;
}

uint64_t threadRecordTbHits() {
    uint64_t total = 0;
    for (const ThreadRecord& thread : threadRecords.thread)
        for (const Position& record : thread.positions) total += record.tbHits;
    return total;
}

void clearThreadStats() {
    for (ThreadStats& stats : threadPool.stats) stats = ThreadStats{};
}

bool rootSplitInUse() {
    Guard guard(threadPool.splitLock);
    for (const SplitPoint& s : threadPool.splitPoints)
        if (s.inUse && (s.nodeType == SplitNode::ROOT || s.nodeType == SplitNode::ANALYSIS_ROOT)) return true;
    return false;
}

bool threadPoolIdle() {
    ThreadPool& pool = threadPool;
    Guard guard(pool.splitLock);
    for (const SplitPoint& s : pool.splitPoints)
        if (s.inUse) return false;
    for (int t = 0; t < THREAD_COUNT_MAX; ++t) {
        if (pool.slot[t].work) return false;
        for (const Position& record : threadRecords.thread[t].positions)
            if (record.split.busy) return false;
    }
    return !pool.searchRunning;
}

}  // namespace tarvesk
