/*
 * Fills the attack sets, then scores the position by material alone.
 */
#include "eval/pawn_ending_standin.h"

#include "core/attack_info.h"

namespace tarvesk {

void evaluatePawnEnding(Position& position, int materialValue, int, const PawnEntry&) {
    computeAttacks(position);
    // Black to move flips the sign: 100 becomes -100.
    position.current->staticValue = position.sideToMove == WHITE ? materialValue : -materialValue;
}

}  // namespace tarvesk
