#include "uci/go_command.h"

#include "uci/flags.h"

namespace tarvesk {

// There is no search yet: "go" is recognised and does nothing.
void goCommand(Position&, const char*) {}

// The flag part of the stop; ending worker threads and unwinding the search
// come with the search itself.
void stopSearch(int) {
    frontEnd.stopRequested = true;
    frontEnd.pondering = false;
    frontEnd.infinite = false;
    frontEnd.inputBlocked = true;
}

// Ponderhit only matters while pondering: the search then stops holding back
// and starts counting its hard limit from now (the limit part comes with the
// time control).
void ponderhit() {
    if (!frontEnd.pondering) return;
    frontEnd.ponderhitReceived = true;
    frontEnd.pondering = false;
}

}  // namespace tarvesk
