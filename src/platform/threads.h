// Threads and synchronisation for the search: a light lock, an auto-reset
// event, thread start and a short sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarvesk {

// A spin lock: critical sections in the search are a few instructions long.
class Lock {
public:
    void lock() {
        while (flag_.exchange(true, std::memory_order_acquire))
            while (flag_.load(std::memory_order_relaxed)) {
            }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

// An event that releases one waiter per signal and then resets itself.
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

void sleepMillis(int milliseconds);

}  // namespace tarvesk
