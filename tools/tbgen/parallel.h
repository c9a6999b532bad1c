// Work spread over threads in chunks of positions.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tarvesk::tbgen {

// Runs work(begin, end, worker) over [0, count) in chunks on the threads.
inline void parallelFor(uint64_t count, int threads, const std::function<void(uint64_t, uint64_t, int)>& work) {
    constexpr uint64_t CHUNK = 1 << 14;
    std::atomic<uint64_t> next{0};
    const auto run = [&](int worker) {
        for (;;) {
            const uint64_t begin = next.fetch_add(CHUNK);
            if (begin >= count) return;
            work(begin, std::min(count, begin + CHUNK), worker);
        }
    };
    if (threads <= 1 || count <= CHUNK) {
        run(0);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
    run(0);
    for (std::thread& thread : pool) thread.join();
}

}  // namespace tarvesk::tbgen
