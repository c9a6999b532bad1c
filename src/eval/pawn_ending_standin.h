// Stand-in for the pawn-ending evaluation until it lands.
#pragma once

#include "core/position.h"
#include "eval/pawns_standin.h"

namespace tarvesk {

void evaluatePawnEnding(Position& position, int materialValue, int evalScale, const PawnEntry& pawns);

}  // namespace tarvesk
