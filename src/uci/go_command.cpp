#include "uci/go_command.h"

#include "search/search.h"
#include "uci/flags.h"

namespace tarvesk {

// There is no search yet: "go" is recognised and does nothing.
void goCommand(Position&, const char*) {}

// The flag part of the stop; ending worker threads and unwinding the search
// come with the search itself.
void stopSearch(int) {
    searchFlags.stopRequested = true;
    searchFlags.pondering = false;
    searchFlags.infinite = false;
    frontEnd.inputBlocked = true;
}

// Ponderhit only matters while pondering: the search then stops holding back
// and starts counting its hard limit from now (the limit part comes with the
// time control).
void ponderhit() {
    if (!searchFlags.pondering) return;
    searchFlags.ponderhitReceived = true;
    searchFlags.pondering = false;
}

}  // namespace tarvesk
