// Stand-in for the attack computation until it lands.
#pragma once

#include "core/position.h"

namespace tarvesk {

void computeAttacks(Position& position);

}  // namespace tarvesk
