// King and pawn against king: which positions the side with the pawn wins.
//
// Positions are stated for a White pawn; a Black pawn is looked up after
// turning the board by 180 degrees (square s becomes 63 - s). Byte index =
// 6 * (attacking king * 64 + defending king) + (pawn rank - 2) for pawn
// ranks 2..7, bit f of the byte = the pawn's file. A win means the attacker
// can force a queen that the defending king cannot take at once.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace tarvesk {

constexpr int KPK_TABLE_BYTES = 24576;

struct KpkBitbase {
    uint8_t kpkAttackerToMove[KPK_TABLE_BYTES];  // the side with the pawn is to move
    uint8_t kpkDefenderToMove[KPK_TABLE_BYTES];
};

extern KpkBitbase kpkBitbase;

// Solves every king-and-pawn-against-king position; start-up.
void buildKpkBitbase();

constexpr int kpkIndex(Square attackerKing, Square defenderKing, Square pawn) {
    return 6 * (attackerKing * 64 + defenderKing) + rankOf(pawn) - 1;
}

// True when the position (White pawn frame) is a win for the pawn's side.
inline bool kpkWon(bool attackerToMove, Square attackerKing, Square defenderKing, Square pawn) {
    const uint8_t* table = attackerToMove ? kpkBitbase.kpkAttackerToMove : kpkBitbase.kpkDefenderToMove;
    return (table[kpkIndex(attackerKing, defenderKing, pawn)] >> fileOf(pawn)) & 1;
}

}  // namespace tarvesk
