// The tables every search thread keeps for itself and that the lower layers
// read or write through a position: the history table the quiet generator
// scores with, the gain table the evaluation learns into and the gain-quiet
// generator filters by, and the random state of the evaluation noise. They
// sit in the thread's own record (smp/thread_records.h); every Position points at
// the tables of the thread that owns it.
#pragma once

#include <cstdint>

namespace tarvesk {

// [piece code][destination]: how often a quiet move of that piece to that
// square was good.
using HistoryTable = uint16_t[16][64];
// [piece code][origin * 64 + destination]: the largest positional gain the
// quiet move was seen to bring, decaying by 1 when it brings less.
using GainTable = int16_t[16][4096];

struct ThreadTables {
    HistoryTable history;
    GainTable gains;
    uint64_t randomState;
};

}  // namespace tarvesk
