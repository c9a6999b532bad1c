// Setting up and collecting split points, handing them to idle threads, the
// loop in which a thread waits for work, and what the move loops of a split
// point do under its lock.
#include "smp/split.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "search/split_loops.h"
#include "smp/pool.h"
#include "smp/thread_records.h"

namespace tarvesk {

namespace {

using Guard = std::lock_guard<Lock>;

constexpr uint64_t threadBit(int thread) { return uint64_t(1) << thread; }


SplitPoint* freeSplitPoint() {
    for (SplitPoint& s : threadPool.splitPoints)
        if (!s.inUse) return &s;
    return nullptr;
}

Position* freeRecordOf(int thread) {
    for (Position& record : threadRecords.thread[thread].positions)
        if (!record.split.busy) return &record;
    return nullptr;
}

// PV and root split points keep a window: their value starts at alpha.
bool windowed(SplitNode node) { return node != SplitNode::ALL && node != SplitNode::CUT; }

void fillSplitPoint(SplitPoint& s, MovePicker* picker, int depth, int beta, int alpha, SplitNode node, int moveCount) {
    Guard guard(s.lock);
    s.alpha = alpha;
    s.beta = beta;
    s.depth = depth;
    s.nodeType = node;
    s.bestValue = windowed(node) ? alpha : beta - 1;
    s.cutoffMove = s.bestMove = 0;
    s.activeThreads = 0;
    s.moveCount = moveCount;
    s.picker = picker;
    s.cutoff = 0;
    s.inUse = 1;
}

void freeSplitPointRecord(SplitPoint& s) {
    Guard guard(s.lock);
    s.inUse = 0;
}

// A copy of the position in a free record of the thread, linked to the split point.
Position* handOut(Position& position, SplitPoint& s, int thread) {
    Position* copy = freeRecordOf(thread);
    if (!copy) return nullptr;
    copy->split.busy = 1;
    std::fill(std::begin(copy->split.children), std::end(copy->split.children), nullptr);
    copy->split.workerCount = 0;
    copyPositionForWorker(*copy, position);
    copy->split.parent = &position;
    copy->stop = 0;
    copy->split.splitPoint = &s;
    return copy;
}

// The record lies below the given one in the tree of split points.
bool descendsFrom(const Position& record, const Position& ancestor) {
    for (const Position* r = record.split.parent; r; r = r->split.parent)
        if (r == &ancestor) return true;
    return false;
}

// Under the split lock: the thread may join a split point of the position.
// An idle worker joins any; a thread waiting at its own split point only
// those below it.
bool mayJoin(const Position& position, int thread) {
    const ThreadPool& pool = threadPool;
    if (pool.slot[thread].work) return false;
    const Position* waiting = pool.waitingAt[thread];
    return !waiting || descendsFrom(position, *waiting);
}

// Under the split lock: a thread that could join a split point of the position.
bool anyThreadMayJoin(const Position& position) {
    for (int t = 0; t < threadPool.threadsRunning; ++t)
        if (mayJoin(position, t)) return true;
    return false;
}

// Gives a copy of the position to every thread without work that has a free
// record, up to the participant limit (the splitting thread, which has just
// given up its work, among them). Returns how many threads other than the
// splitting one joined; when none did, nothing is handed out.
int recruitParticipants(Position& position, SplitPoint& s) {
    const ThreadPool& pool = threadPool;
    Position** children = position.split.children;
    std::fill(children, children + THREAD_COUNT_MAX, nullptr);
    int found = 0, helpers = 0;
    for (int t = 0; t < pool.threadsRunning && found < SPLIT_PARTICIPANTS_MAX; ++t) {
        const bool joins = t == position.threadIndex || mayJoin(position, t);  // the splitting thread takes part
        if (!joins || !(children[t] = handOut(position, s, t))) continue;
        ++position.split.workerCount;
        ++found;
        helpers += t != position.threadIndex;
    }
    if (helpers == 0 && found > 0) {
        // Alone the splitting thread gains nothing: its copy goes back.
        Position*& own = children[position.threadIndex];
        own->split.busy = 0;
        own = nullptr;
        position.split.workerCount = 0;
    }
    return helpers;
}

// Under the split lock and the parent's lock: the participant is done. It
// waits at the given record again (null for an idle worker).
void leaveSplitPoint(Position& record, int thread, Position* waiting) {
    ThreadPool& pool = threadPool;
    Guard split(pool.splitLock);
    Position& parent = *record.split.parent;
    {
        Guard guard(parent.split.lock);
        if (--parent.split.workerCount == 0) pool.wakeEvent[parent.threadIndex].signal();
        parent.split.children[thread] = nullptr;
    }
    pool.slot[thread].work = nullptr;
    pool.waitingAt[thread] = waiting;
    record.split.busy = 0;
}

// A thread waiting for work spins on its work slot for as long as a search
// runs, and this long after one ends (or after it was woken), before it
// sleeps on its event. During a search split points come often, and a
// helper that spins starts at once. A processor whose thread sleeps goes
// idle, and on a virtual machine whose host is busy the host gives it to
// somebody else: getting it back takes milliseconds, and the next search of
// a fast game (the opponent's reply comes within tenths of a second) would
// start with its helpers missing. Between two clock reads the spinner offers
// its processor to any other thread ready to run there. With more ready
// threads than processors (another program busy on the same cores, or more
// threads than cores), the thread that is waited for is often one of them,
// and a spinner that kept its processor would hold back the very work it
// waits on. With nothing else to run, the offer returns at once.
constexpr int64_t SPIN_WAIT_MICROS = 200000;
constexpr int SPINS_PER_CLOCK_READ = 64;

// Something to do: work handed to the thread, or (while it waits at its own
// split point) every participant done.
bool hasWork(const Position& waitingRecord, int thread) {
    return threadPool.slot[thread].work || waitingRecord.split.workerCount == 0;
}

// Spins until there is something to do or the thread is asked to end (true),
// or until no search runs and the spin has lasted its time (false).
bool spinForWork(const Position& waitingRecord, int thread) {
    ThreadPool& pool = threadPool;
    const int64_t since = wallClockMicros();
    for (int spins = 1;; ++spins) {
        if (hasWork(waitingRecord, thread) || pool.slot[thread].exitRequested) return true;
        if (spins % SPINS_PER_CLOCK_READ == 0) {
            if (!pool.searchRunning &&
                wallClockMicros() - std::max<int64_t>(since, pool.searchEndMicros) > SPIN_WAIT_MICROS)
                return false;
            std::this_thread::yield();
        }
        pauseProcessor();
    }
}

// Returns once there is something to do, or false when the thread is asked
// to end. A thread woken without work (a search has started) spins again.
bool waitForWork(const Position& waitingRecord, int thread) {
    ThreadPool& pool = threadPool;
    const int64_t since = wallClockMicros();
    while (!spinForWork(waitingRecord, thread)) pool.wakeEvent[thread].wait();
    pool.stats[thread].idleMicros += uint64_t(wallClockMicros() - since);
    return !pool.slot[thread].exitRequested;
}

}  // namespace

bool splitCanFindHelper(const Position& position) {
    const ThreadPool& pool = threadPool;
    for (uint64_t idle = pool.idleMask; idle; idle &= idle - 1) {
        const Position* waiting = pool.waitingAt[std::countr_zero(idle)];
        if (!waiting || descendsFrom(position, *waiting)) return true;
    }
    return false;
}

namespace {

// The offer of split and splitRoot; picker is null at the root.
bool offerSplit(Position& position, MovePicker* picker, int depth, int beta, int alpha, SplitNode node, int moveCount,
                int& result) {
    ThreadPool& pool = threadPool;
    const int own = position.threadIndex;
    pool.splitLock.lock();
    if (position.stop || !anyThreadMayJoin(position)) {
        pool.splitLock.unlock();
        return false;
    }
    pool.slot[own].work = nullptr;
    pool.waitingAt[own] = &position;
    position.split.workerCount = 0;
    SplitPoint* s = freeSplitPoint();
    if (s) fillSplitPoint(*s, picker, depth, beta, alpha, node, moveCount);
    if (!s || recruitParticipants(position, *s) == 0) {
        if (s) freeSplitPointRecord(*s);
        pool.slot[own].work = &position;
        pool.splitLock.unlock();
        return false;
    }
    uint64_t helpers = 0;
    for (int t = 0; t < pool.threadsRunning; ++t) {
        if (!position.split.children[t]) continue;
        pool.slot[t].work = position.split.children[t];
        if (t != own) helpers |= threadBit(t);
    }
    pool.splitLock.unlock();
    // Outside the lock: a helper that was spinning has already started.
    for (int t = 0; t < pool.threadsRunning; ++t)
        if (helpers & threadBit(t)) pool.wakeEvent[t].signal();
    ++pool.stats[own].splits;

    // The splitting thread takes part on its own copy, then waits until the
    // last participant is done (joining other split points meanwhile).
    workerLoop(position, own);

    Guard split(pool.splitLock);
    Guard guard(s->lock);
    result = s->bestValue;
    // The node's result-move channel, as if the node had searched alone.
    position.current[1].move = uint16_t(s->bestValue >= s->beta ? s->cutoffMove : s->bestMove);
    s->inUse = 0;
    return true;
}

}  // namespace

bool split(Position& position, MovePicker& picker, int depth, int beta, int alpha, SplitNode node, int moveCount,
           int& result) {
    return offerSplit(position, &picker, depth, beta, alpha, node, moveCount, result);
}

bool splitRoot(Position& position, int depth, int beta, int alpha, SplitNode node, int firstMove, int& result) {
    return offerSplit(position, nullptr, depth, beta, alpha, node, firstMove, result);
}

void workerLoop(Position& waitingRecord, int thread) {
    ThreadPool& pool = threadPool;
    const bool worker = &waitingRecord == &pool.idleSentinel;
    Position* const waiting = worker ? nullptr : &waitingRecord;
    for (;;) {
        {
            Guard guard(pool.splitLock);
            pool.idleMask = pool.idleMask | threadBit(thread);
            pool.waitingAt[thread] = waiting;
        }
        if (!waitForWork(waitingRecord, thread)) return;
        pool.splitLock.lock();
        pool.idleMask = pool.idleMask & ~threadBit(thread);
        Position* record = pool.slot[thread].work;
        if (!record) {
            // Every participant of the thread's own split point is done: it
            // goes back to its own node.
            const bool done = !worker && waitingRecord.split.workerCount == 0;
            if (done) pool.slot[thread].work = &waitingRecord;
            pool.splitLock.unlock();
            if (done) return;
            continue;
        }
        pool.splitLock.unlock();
        if (record->split.parent->threadIndex != thread) ++pool.stats[thread].helps;
        runSplitPoint(*record);
        leaveSplitPoint(*record, thread, waiting);
    }
}

void runSplitPoint(Position& record) {
    SplitPoint& s = *record.split.splitPoint;
    {
        Guard guard(s.lock);
        ++s.activeThreads;
    }
    searchSplitMoves(s, record);
    Guard guard(s.lock);
    if (--s.activeThreads == 0 && !s.cutoff && !record.stop) storeSplitResult(s, record);
}

template <Color Us>
bool takeSplitMove(SplitPoint& s, const Position& record, TakenMove& taken) {
    Guard guard(s.lock);
    if (s.cutoff) return false;
    const uint32_t word = nextMove<Us>(record, *s.picker);
    if (!word) {
        s.picker->stage = STAGE_EXHAUSTED;
        return false;
    }
    taken = {word, moveId(word), s.picker->stage, s.moveCount++, s.alpha, s.beta};
    return true;
}

template bool takeSplitMove<WHITE>(SplitPoint&, const Position&, TakenMove&);
template bool takeSplitMove<BLACK>(SplitPoint&, const Position&, TakenMove&);

bool takeRootMove(SplitPoint& s, int moveEnd, TakenMove& taken) {
    Guard guard(s.lock);
    if (s.cutoff || s.moveCount >= moveEnd) return false;
    taken = {0, 0, 0, s.moveCount++, s.alpha, s.beta};
    return true;
}

void uncountIllegalMove(SplitPoint& s) {
    Guard guard(s.lock);
    --s.moveCount;
}

bool claimCutoff(SplitPoint& s, const Position& record, uint32_t move) {
    {
        Guard guard(s.lock);
        if (s.cutoff || record.stop) return false;
        s.cutoff = 1;
        s.bestValue = s.beta;
        s.cutoffMove = move;
    }
    ++threadPool.stats[record.threadIndex].cutoffs;
    return true;
}

void raiseSplitAlpha(SplitPoint& s, uint32_t move, int value) {
    Guard guard(s.lock);
    if (s.cutoff || value <= s.alpha) return;
    s.alpha = s.bestValue = value;
    s.bestMove = move;
}

void stopOtherParticipants(Position& record) {
    Guard split(threadPool.splitLock);
    Position& parent = *record.split.parent;
    Guard guard(parent.split.lock);
    if (record.stop) return;
    for (int t = 0; t < THREAD_COUNT_MAX; ++t) {
        Position* child = parent.split.children[t];
        if (child && t != record.threadIndex) stopRecursively(*child);
    }
}

void countAbortedNodes(const Position& record, uint64_t nodesBefore) {
    threadPool.stats[record.threadIndex].abortedNodes += record.nodes - nodesBefore;
}

void stopRecursively(Position& record) {
    Guard guard(record.split.lock);
    record.stop = 1;
    for (Position* child : record.split.children)
        if (child) stopRecursively(*child);
}

}  // namespace tarvesk
