// The threads of the parallel search: the workers that join split points,
// the monitor thread that watches the clock and the input while a
// multi-threaded search runs, and what they share to hand work around.
//
// Thread 0 is the main thread: it runs the command loop and the root of every
// search. Workers 1 .. N-1 and the monitor are started by restartThreads, the
// action of the options "VirezidMode" and "VirezidCPUsSizings", and then wait
// for work. With "VirezidMode" on, a search (even with one thread) runs on
// thread 0's first record with the monitor polling, and idle workers join
// the split points that deep nodes offer.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/position.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "smp/split.h"

namespace tarvesk {

// What a thread did in the parallel search, for the benchmark: written by
// the thread itself, read when no search runs.
struct ThreadStats {
    Relaxed<uint64_t> splits;         // split points it set up
    Relaxed<uint64_t> helps;          // split points of other threads it searched at
    Relaxed<uint64_t> cutoffs;        // fail highs it reported at split points
    Relaxed<uint64_t> idleMicros;     // time spent waiting for work
    Relaxed<uint64_t> abortedNodes;   // nodes of split-point moves whose search a stop cut short
};

// What a thread is handed and asked, read by it while it spins.
struct alignas(CACHE_LINE_BYTES) ThreadSlot {
    // The record it works on or is to work on; null while it is idle or
    // waits at its own split point.
    Relaxed<Position*> work;
    Relaxed<uint8_t> exitRequested;
};

struct ThreadPool {
    // Guards the slots' work, idleMask, the records' busy flags and children,
    // the changes of their workerCount, and the choice of split points. It
    // has a cache line of its own, as has each thread's slot: idle threads
    // spin reading their slots, and a slot on the lock's line or on another
    // thread's would be pulled from the spinners' caches at every change of
    // the lock and every hand-out, and back again at once.
    alignas(CACHE_LINE_BYTES) Lock splitLock;
    ThreadSlot slot[THREAD_COUNT_MAX];
    Event wakeEvent[THREAD_COUNT_MAX];
    // Bit t set while thread t waits for work; a node offers a split only when
    // it is not 0.
    Relaxed<uint64_t> idleMask;
    // Per thread, while it waits: the record of its own split point whose
    // participants it waits for, or null for a worker without a split point
    // of its own (under the split lock). A thread waiting at its own split
    // point joins only split points below it, set up by its helpers, since
    // it has to be back as soon as they are done. Written under the split
    // lock; read without it by the quick test before a split is offered.
    Relaxed<Position*> waitingAt[THREAD_COUNT_MAX];
    // The record idle workers wait with: its workerCount never reaches 0.
    Position idleSentinel;
    SplitPoint splitPoints[SPLIT_POINT_COUNT];

    int threadsRunning;  // search threads, the main thread included; 0 before the first start
    std::atomic<int> threadsStarted;
    std::atomic<int> liveWorkers;  // workers that have started and not yet ended
    Thread workers[THREAD_COUNT_MAX];

    Thread monitor;
    Event monitorEvent;
    std::atomic<bool> monitorShutdown;
    std::atomic<bool> monitorStarted;
    std::atomic<bool> monitorActive;  // the monitor polls for the running search
    // A multi-threaded search runs; set and cleared under the split lock.
    std::atomic<bool> searchRunning;
    // The wall clock when the last one ended, in microseconds.
    std::atomic<int64_t> searchEndMicros;
    Position* monitorRoot;  // the root position the monitor hands to the time check

    ThreadStats stats[THREAD_COUNT_MAX];
};

extern ThreadPool threadPool;

// Ends the threads of an earlier start (workers first, each joined, then
// the monitor), then starts the monitor and threadCount - 1 workers and waits
// until all of them run. Returns the thread count (smaller should the system
// give fewer threads). Never called while a search runs.
int restartThreads();

// Ends every worker and the monitor; the engine is single-threaded again.
void endThreads();

// "VirezidMode" is on and the threads run: searches use the monitor and the
// split points.
bool multiThreadedMode();

// Readies a multi-threaded search: every record and split point free, the
// root copied into thread 0's first record, the monitor polling. Returns the
// record the search runs on.
Position& startParallelSearch(Position& root);

// Called by the search driver when the search on thread 0's record has
// returned (so every split point has been collected): marks the search as
// ended and waits until the monitor has stopped reading input.
void endParallelSearch();

// The stop of a multi-threaded search, from the monitor thread: sets every
// record's stop flag until the search driver reports the search ended. When
// it returns, no thread searches any more.
void stopAllThreadsAndWait();

// The node and tablebase-hit totals of a multi-threaded search: the sums
// over every thread record, read without a lock (a total may be a little
// behind the counters).
uint64_t threadRecordNodes();
uint64_t threadRecordTbHits();

// Every thread's statistics back to 0; only while no search runs.
void clearThreadStats();

// A root split point is in use. For the tests.
bool rootSplitInUse();

// Every record but the root's free, every split point free and every worker
// without work: true between searches. For the tests.
bool threadPoolIdle();

}  // namespace tarvesk
