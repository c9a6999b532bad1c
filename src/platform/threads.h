// Threads and synchronisation for the search: a light lock, an auto-reset
// event, a thread that can be started and joined, and a short sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace tarvesk {

// Tells the processor that the thread spins on a value another thread
// will change (the x86 pause), which saves power and the other hardware
// thread's time.
inline void pauseProcessor() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// A spin lock: critical sections in the search are a few instructions long.
// A holder that lost its processor (more threads than cores) is waited for
// by giving the processor away after a while, not by spinning for ever.
class Lock {
public:
    void lock() {
        for (int spins = 0; flag_.exchange(true, std::memory_order_acquire);) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++spins < SPINS_BEFORE_YIELD)
                    pauseProcessor();
                else
                    std::this_thread::yield();
            }
        }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    static constexpr int SPINS_BEFORE_YIELD = 4096;
    std::atomic<bool> flag_{false};
};

// An event that releases one waiter per signal and then resets itself. A
// signal that comes while nobody waits is kept for the next wait.
class Event {
public:
    void signal() {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
        condition_.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> guard(mutex_);
        condition_.wait(guard, [this] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

// One thread of the program, started with a function and its number and
// ended by join (the function must return by itself). A thread is started
// and joined only while no search runs. POSIX threads directly: a refusal
// of the system is a return value, not an exception.
class Thread {
public:
    // False when the system has no thread to give.
    bool start(void (*body)(int), int number);
    void join();
    bool running() const { return started_; }

private:
    pthread_t handle_{};
    bool started_ = false;
    void (*body_)(int) = nullptr;
    int number_ = 0;
    static void* run(void* self);
};

void sleepMillis(int milliseconds);

}  // namespace tarvesk
