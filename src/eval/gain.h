// The gain table the evaluation learns into: for every quiet move, the
// largest change of the positional value it was seen to bring for the side
// that made it. Each thread has its own table (core/thread_tables.h); the
// gain-quiet generator reads it.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

// Learns from the quiet move that led to the current position how much it
// changed the positional value for the side that made it: a larger gain
// replaces the entry in the position's thread table, a smaller one lets it
// decay by 1.
void updateGain(Position& position, uint32_t move);

}  // namespace tarvesk
