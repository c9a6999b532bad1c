#include "platform/threads.h"

#include <chrono>
#include <thread>

namespace tarvesk {

void sleepMillis(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void* Thread::run(void* self) {
    const Thread& thread = *static_cast<const Thread*>(self);
    thread.body_(thread.number_);
    return nullptr;
}

bool Thread::start(void (*body)(int), int number) {
    body_ = body;
    number_ = number;
    started_ = pthread_create(&handle_, nullptr, &Thread::run, this) == 0;
    return started_;
}

void Thread::join() {
    if (!started_) return;
    pthread_join(handle_, nullptr);
    started_ = false;
}

}  // namespace tarvesk

// In the ThreadSanitizer build the first report ends the process with exit
// code 66, so that a test that runs into a data race (in the test program or
// in the engine it runs) fails; other builds never call this.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:exitcode=66:second_deadlock_stack=1"; }
