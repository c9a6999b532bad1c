#include "platform/threads.h"

#include <chrono>
#include <thread>

namespace tarvesk {

void sleepMillis(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace tarvesk
