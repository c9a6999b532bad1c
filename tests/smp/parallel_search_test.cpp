// The parallel search inside the test process: the threads the options
// start and end, searches on 1, 2, 4 and 8 threads to fixed depths, stops
// at random moments from the monitor thread, and the stop that runs down
// the tree of split points. Nothing here measures time: a stop moment only
// decides where a search is cut off.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "e2e/search_output.h"
#include "platform/clock.h"
#include "search/search_state.h"
#include "search/time_control.h"
#include "smp/pool.h"
#include "smp/split.h"
#include "smp/thread_records.h"
#include "support/syzygy_support.h"
#include "uci/go_command.h"
#include "uci/options.h"
#include "uci/position_command.h"
#include "uci/startup.h"

using namespace tarvesk;
using namespace tarvesk::e2e;
using namespace tarvesk::testing;

namespace {

// Positions with enough play for split points at small depths.
const char* const MIDDLE_GAMES[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2qk2r/1pp3pp/2p1np2/p1b1pN1b/4P3/P2P1N1P/1PP2PP1/R1BQ1RK1 w kq - 4 14",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 12",
};

uint64_t totalSplits() {
    uint64_t splits = 0;
    for (const ThreadStats& stats : threadPool.stats) splits += stats.splits;
    return splits;
}

// Nodes of moves at split points whose search a stop cut short: in a search
// to a fixed depth only the stops a fail high at a split point sends to the
// other participants.
uint64_t totalAbortedNodes() {
    uint64_t nodes = 0;
    for (const ThreadStats& stats : threadPool.stats) nodes += stats.abortedNodes;
    return nodes;
}

class ParallelSearch : public ::testing::Test {
protected:
    void SetUp() override {
        savedHooks_ = searchHooks;
        searchHooks = SearchHooks{};
    }
    void TearDown() override {
        smpSettings = SMP_DEFAULTS;
        endThreads();
        searchHooks = savedHooks_;
    }

    static void useThreads(int count) {
        smpSettings.virezidMode = true;
        smpSettings.threadCount = count;
        ASSERT_EQ(restartThreads(), count);
    }

    // A new game (unless told otherwise), the position and the go command,
    // as the interface sends them; the lines the search printed.
    static std::vector<std::string> search(const std::string& fen, const std::string& go, bool newGame = true) {
        ::testing::internal::CaptureStdout();
        if (newGame) resetToStartPosition(rootPosition, true);
        const std::string position = "fen " + fen;
        positionCommand(rootPosition, position.c_str());
        goCommand(rootPosition, go.c_str());
        return linesOf(::testing::internal::GetCapturedStdout());
    }

private:
    SearchHooks savedHooks_;
};

// The nodes of the last PV line, which the driver sends at the end.
uint64_t finalNodes(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const size_t at = line->find(" nodes ");
        if (line->rfind("info multipv", 0) == 0 && at != std::string::npos)
            return std::strtoull(line->c_str() + at + 7, nullptr, 10);
    }
    return 0;
}

// With one thread no split is possible: the search on thread 0's record, with
// the monitor thread polling, visits exactly the nodes of the plain search.
TEST_F(ParallelSearch, OneThreadSearchesLikeThePlainSearch) {
    for (const char* fen : MIDDLE_GAMES) {
        smpSettings = SMP_DEFAULTS;
        const std::vector<std::string> plain = search(fen, "go depth 9");
        useThreads(1);
        const std::vector<std::string> single = search(fen, "go depth 9");
        expectSoundSearch(single, fen);
        EXPECT_EQ(finalNodes(single), finalNodes(plain)) << fen;
        EXPECT_EQ(single.back(), plain.back()) << fen;
        EXPECT_EQ(totalSplits(), 0u);
    }
}

class ParallelDepth : public ParallelSearch, public ::testing::WithParamInterface<int> {};

// Every search is sound, splits happen, a fail high at a split point stops
// the other participants in the middle of their moves, and afterwards every
// record and split point is free again.
TEST_P(ParallelDepth, SoundSearchesAndEverythingFreeAfterwards) {
    useThreads(GetParam());
    for (const char* fen : MIDDLE_GAMES) {
        const std::vector<std::string> lines = search(fen, "go depth 10");
        ASSERT_EQ(countLinesStartingWith(lines, "bestmove"), 1) << fen;
        expectSoundSearch(lines, fen);
        EXPECT_TRUE(threadPoolIdle()) << fen;
    }
    EXPECT_GT(totalSplits(), 0u);
    EXPECT_GT(totalAbortedNodes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelDepth, ::testing::Values(2, 4, 8));

// ---- Syzygy tables probed from every search thread.

// The library keeps no lock of its own; the engine's probe lock keeps its
// probes one at a time, whichever thread makes them. Five-man roots whose
// captures lead into the project's four-man tables.
TEST_F(ParallelSearch, SyzygyProbesFromEveryThread) {
    if (!syzygyAvailable()) GTEST_SKIP() << "this build has no Syzygy library";
    struct Unload {
        ~Unload() { resetSyzygy(); }
    } unload;
    loadSyzygy(syzygyDataDirectory());
    useThreads(4);
    bool workersProbed = false;
    for (const char* fen : {"8/8/4k3/8/3PK3/8/r7/7R w - - 0 1", "8/3k4/3q4/8/8/2Q1P3/4K3/8 w - - 0 1"}) {
        const std::vector<std::string> lines = search(fen, "go depth 14");
        ASSERT_EQ(countLinesStartingWith(lines, "bestmove"), 1) << fen;
        expectSoundSearch(lines, fen);
        for (int t = 1; t < 4; ++t)
            for (const Position& record : threadRecords.thread[t].positions) workersProbed |= record.tbHits > 0;
    }
    EXPECT_TRUE(workersProbed);
    EXPECT_GT(totalSplits(), 0u);
}

// ---- Stops at random moments, from the monitor thread's input poll.

// What the poll does: once the moment has come, input is "available" and
// reading it carries out the stop, then looks whether every thread has left
// the search.
struct RandomStop {
    std::atomic<int64_t> stopAt{0};  // microseconds of the wall clock
    std::atomic<int> stops{0};
    std::atomic<int> idleAfterStop{0};
};

RandomStop randomStop;

bool stopMomentCame() { return wallClockMicros() >= randomStop.stopAt; }

void stopAndLook(Position&) {
    stopSearch(0);
    ++randomStop.stops;
    if (threadPoolIdle()) ++randomStop.idleAfterStop;
}

int searchesWithRandomStops() {
    const char* count = std::getenv("TARVESK_STOP_SEARCHES");
    return count ? std::atoi(count) : 100;
}

// Each stop returns only once no thread searches; each search sends exactly
// one sound "bestmove".
TEST_F(ParallelSearch, RandomStopsReturnOnlyWhenEveryThreadHasLeft) {
    std::mt19937 random(20240611);
    const int count = searchesWithRandomStops();
    const int threadCounts[] = {2, 4, 8};
    randomStop.stops = randomStop.idleAfterStop = 0;
    for (int i = 0; i < count; ++i) {
        if (i % (count / 3 + 1) == 0) useThreads(threadCounts[i * 3 / count]);
        const char* fen = MIDDLE_GAMES[i % std::size(MIDDLE_GAMES)];
        randomStop.stopAt = wallClockMicros() + int64_t(random() % 20000);
        searchHooks = {stopAndLook, stopMomentCame};
        const std::vector<std::string> lines = search(fen, "go infinite", false);
        searchHooks = SearchHooks{};
        ASSERT_EQ(randomStop.stops, i + 1);
        ASSERT_EQ(randomStop.idleAfterStop, i + 1) << "a thread still searched after stop, search " << i;
        ASSERT_EQ(countLinesStartingWith(lines, "bestmove"), 1) << i;
        expectSoundSearch(lines, fen);
    }
}

// Stops while the root's later moves are shared: the stop comes once a root
// split point is in use (or, should none come, after a while, which the
// test reports).
struct RootSplitStop {
    std::atomic<int64_t> giveUpAt{0};  // microseconds of the wall clock
    std::atomic<bool> duringRootSplit{false};
};

RootSplitStop rootSplitStop;

bool rootSplitMomentCame() {
    if (rootSplitInUse()) return rootSplitStop.duringRootSplit = true;
    return wallClockMicros() >= rootSplitStop.giveUpAt;
}

// Every helper at the root split leaves at once: one sound "bestmove".
TEST_F(ParallelSearch, StopsDuringARootSplitGiveOneLegalBestMove) {
    constexpr int64_t GIVE_UP_MICROS = 10'000'000;
    for (const int threads : {2, 4, 8}) {
        useThreads(threads);
        for (const char* fen : MIDDLE_GAMES) {
            randomStop.stops = randomStop.idleAfterStop = 0;
            rootSplitStop.duringRootSplit = false;
            rootSplitStop.giveUpAt = wallClockMicros() + GIVE_UP_MICROS;
            searchHooks = {stopAndLook, rootSplitMomentCame};
            const std::vector<std::string> lines = search(fen, "go infinite");
            searchHooks = SearchHooks{};
            EXPECT_TRUE(rootSplitStop.duringRootSplit) << fen;
            ASSERT_EQ(randomStop.stops, 1);
            ASSERT_EQ(randomStop.idleAfterStop, 1) << "a thread still searched after stop, " << fen;
            ASSERT_EQ(countLinesStartingWith(lines, "bestmove"), 1) << fen;
            expectSoundSearch(lines, fen);
        }
    }
}

// A move time ends a search with one thread: the monitor watches the clock.
TEST_F(ParallelSearch, MonitorEndsTheSearchOnTheClockWithOneThread) {
    useThreads(1);
    const std::vector<std::string> lines = search(MIDDLE_GAMES[0], "go movetime 50");
    EXPECT_EQ(countLinesStartingWith(lines, "bestmove"), 1);
    expectSoundSearch(lines, MIDDLE_GAMES[0]);
}

// ---- Threads started and ended by the options.

std::string replyTo(const std::string& text) {
    ::testing::internal::CaptureStdout();
    setOption(text.c_str());
    return ::testing::internal::GetCapturedStdout();
}

void expectWorkers(int count) {
    EXPECT_EQ(threadPool.threadsRunning, count);
    EXPECT_EQ(threadPool.liveWorkers, count - 1);
    for (int t = 1; t < THREAD_COUNT_MAX; ++t) EXPECT_EQ(threadPool.workers[t].running(), t < count) << t;
}

TEST_F(ParallelSearch, TwentyThreadsStoreSixteen) {
    EXPECT_EQ(replyTo("VirezidCPUsSizings value 20"), "info string Optional VirezidCPUsSizings 16\n");
    EXPECT_EQ(smpSettings.threadCount, 16);
    expectWorkers(16);
}

// The first set of workers has ended before the second starts: never more
// workers alive than the last count asks for.
TEST_F(ParallelSearch, SettingTheCountTwiceEndsTheFirstWorkers) {
    replyTo("VirezidMode value true");
    replyTo("VirezidCPUsSizings value 8");
    expectWorkers(8);
    replyTo("VirezidCPUsSizings value 3");
    expectWorkers(3);
    replyTo("VirezidCPUsSizings value 3");
    expectWorkers(3);
    const std::vector<std::string> lines = search(MIDDLE_GAMES[0], "go depth 9");
    expectSoundSearch(lines, MIDDLE_GAMES[0]);
}

// "Threads", the name GUIs set, is the thread count and switches the
// multi-threaded search on above one thread and off at one; the two options
// of the engine's own names still work beside it.
TEST_F(ParallelSearch, ThreadsOptionSetsCountAndMode) {
    struct Case {
        const char* text;
        const char* reply;
        int threads;
        bool mode;
    };
    const Case cases[] = {
        {"Threads value 4", "info string Optional Threads 4\n", 4, true},
        {"Threads value 1", "info string Optional Threads 1\n", 1, false},
        {"Threads value 40", "info string Optional Threads 16\n", 16, true},
        {"VirezidCPUsSizings value 2", "info string Optional VirezidCPUsSizings 2\n", 2, true},
        {"Threads value 0", "info string Optional Threads 1\n", 1, false},
        {"VirezidMode value true", "info string Optional VirezidMode true\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replyTo(c.text), c.reply);
        EXPECT_EQ(smpSettings.threadCount, c.threads);
        EXPECT_EQ(smpSettings.virezidMode, c.mode);
        expectWorkers(c.threads);
    }
    replyTo("Threads value 3");
    EXPECT_TRUE(multiThreadedMode());
    const std::vector<std::string> lines = search(MIDDLE_GAMES[0], "go depth 9");
    expectSoundSearch(lines, MIDDLE_GAMES[0]);
}

// The threads exist also with "VirezidMode" off, but the search then runs
// alone on the root as always.
TEST_F(ParallelSearch, ThreadsWithTheModeOffStayIdle) {
    replyTo("VirezidCPUsSizings value 4");
    expectWorkers(4);
    EXPECT_FALSE(multiThreadedMode());
    search(MIDDLE_GAMES[1], "go depth 9");
    EXPECT_EQ(totalSplits(), 0u);
}

// ---- The stop of a split point's participants.

// A stop goes to the record and to every record below it in the tree of
// split points, and to nothing above or beside it.
TEST_F(ParallelSearch, StopRunsDownTheTreeOfSplitPoints) {
    Position& a = threadRecords.thread[0].positions[1];
    Position& b = threadRecords.thread[1].positions[1];
    Position& c = threadRecords.thread[2].positions[1];
    Position& d = threadRecords.thread[3].positions[1];
    Position& e = threadRecords.thread[3].positions[2];
    for (Position* record : {&a, &b, &c, &d, &e}) record->stop = 0;
    a.split.children[1] = &b;
    a.split.children[2] = &c;
    b.split.children[3] = &d;
    d.split.children[3] = &e;
    threadPool.splitLock.lock();
    stopRecursively(b);
    threadPool.splitLock.unlock();
    EXPECT_FALSE(a.stop);
    EXPECT_TRUE(b.stop);
    EXPECT_FALSE(c.stop);
    EXPECT_TRUE(d.stop);
    EXPECT_TRUE(e.stop);
    threadPool.splitLock.lock();
    stopRecursively(a);
    threadPool.splitLock.unlock();
    EXPECT_TRUE(a.stop);
    EXPECT_TRUE(c.stop);
    a.split.children[1] = a.split.children[2] = b.split.children[3] = d.split.children[3] = nullptr;
    for (Position* record : {&a, &b, &c, &d, &e}) record->stop = 0;
}

// A thread that waits at its own split point helps only below it, at the
// split points its helpers set up; an idle worker helps anywhere.
TEST_F(ParallelSearch, AThreadWaitingAtItsSplitPointHelpsOnlyBelowIt) {
    Position& waiting = threadRecords.thread[1].positions[1];   // thread 1's split point
    Position& helper = threadRecords.thread[2].positions[1];    // a copy handed out there
    Position& below = threadRecords.thread[3].positions[1];     // a copy of the helper's own split
    Position& elsewhere = threadRecords.thread[0].positions[1];
    helper.split.parent = &waiting;
    below.split.parent = &helper;
    {
        std::lock_guard<Lock> guard(threadPool.splitLock);
        threadPool.idleMask = uint64_t(1) << 1;
        threadPool.waitingAt[1] = &waiting;
    }
    EXPECT_TRUE(splitCanFindHelper(helper));
    EXPECT_TRUE(splitCanFindHelper(below));
    EXPECT_FALSE(splitCanFindHelper(elsewhere));
    EXPECT_FALSE(splitCanFindHelper(waiting)) << "not the split point it waits at itself";
    threadPool.waitingAt[1] = nullptr;
    EXPECT_TRUE(splitCanFindHelper(elsewhere)) << "an idle worker";
    threadPool.idleMask = 0;
    EXPECT_FALSE(splitCanFindHelper(below)) << "nobody idle";
    helper.split.parent = below.split.parent = nullptr;
}

}  // namespace
