// Per-thread move-ordering tables: the history table that scores quiet moves
// and the positional-gain table that drives gain-filtered generation.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

constexpr uint16_t HISTORY_START_VALUE = 2048;

struct OrderingTables {
    uint16_t historyTable[THREAD_COUNT_MAX][16][64];  // [thread][piece code][to]
    int16_t gainTable[THREAD_COUNT_MAX][16][4096];    // [thread][piece code][from * 64 + to]
};

extern OrderingTables orderingTables;

// Every history entry of every thread back to its starting value.
void resetHistory();
// Every gain entry of every thread to zero.
void clearGainTable();

// Learns from the quiet move that led to the current position how much it
// changed the positional value for the side that made it: a larger gain
// replaces the entry, a smaller one lets it decay by 1.
void updateGain(Position& position, uint32_t move);

}  // namespace tarvesk
