#include "platform/clock.h"
#include "smp/thread_records.h"
#include "uci/loop.h"
#include "uci/startup.h"

int main() {
    tarvesk::printBanner();
    tarvesk::initializeEngine();
    // The evaluation noise differs from one start to the next.
    tarvesk::seedThreadRandom(tarvesk::startSeed());
    for (;;) tarvesk::readAndDispatch(tarvesk::rootPosition);
}
