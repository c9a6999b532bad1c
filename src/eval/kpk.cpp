#include "eval/kpk.h"

#include <cstring>
#include <memory>

#include "core/attacks.h"
#include "core/bitboard.h"

namespace tarvesk {

KpkBitbase kpkBitbase;

namespace {

// Every square one king step away from some square of the set.
constexpr Bitboard kingSpread(Bitboard b) {
    const Bitboard sideways = ((b << 1) & ~FILE_A) | ((b >> 1) & ~FILE_H);
    const Bitboard row = b | sideways;
    return sideways | (row << 8) | (row >> 8);
}

// Won sets for one side to move: [pawn square][attacking king] = the
// defending king squares from which the attacker wins.
struct WonSets {
    Bitboard attackerToMove[64][64];
    Bitboard defenderToMove[64][64];
};

// Wins the attacker has through a pawn move (promotion, single or double
// step), which depend only on positions with the pawn further up.
Bitboard pawnMoveWins(const WonSets& won, Square pawn, Square king, Bitboard legal) {
    const Square push = pawn + 8;
    if (king == push) return 0;
    if (rankOf(pawn) == 6) {
        // A queen the defending king cannot take at once: not next to it, or guarded.
        const bool guarded = attackTables.kingAttacks[push] & bitOf(king);
        return legal & ~bitOf(push) & (guarded ? ~Bitboard(0) : ~attackTables.kingAttacks[push]);
    }
    Bitboard wins = legal & ~bitOf(push) & won.defenderToMove[push][king];
    const Square doublePush = pawn + 16;
    if (rankOf(pawn) == 1 && king != doublePush)
        wins |= legal & ~bitOf(push) & ~bitOf(doublePush) & won.defenderToMove[doublePush][king];
    return wins;
}

// Solves the king moves for one pawn square by growing the won sets from the
// wins through pawn moves until no position changes any more: a position
// with the defender to move is won when it has a move and every move (none
// of them taking an unguarded pawn) reaches a won position; with the
// attacker to move, when some move does.
void solvePawnSquare(WonSets& won, Square pawn) {
    const Bitboard pawnBit = bitOf(pawn);
    const Bitboard pawnAttacks = attackTables.pawnAttacks[WHITE][pawn];
    Bitboard attackerLegal[64], defenderLegal[64], pawnWins[64];
    for (Square king = 0; king < 64; ++king) {
        const Bitboard free = ~bitOf(king) & ~attackTables.kingAttacks[king] & ~pawnBit;
        defenderLegal[king] = king == pawn ? 0 : free;
        attackerLegal[king] = defenderLegal[king] & ~pawnAttacks;
        pawnWins[king] = king == pawn ? 0 : pawnMoveWins(won, pawn, king, attackerLegal[king]);
    }
    Bitboard (&attackerWins)[64] = won.attackerToMove[pawn];
    Bitboard (&defenderWins)[64] = won.defenderToMove[pawn];
    std::memcpy(attackerWins, pawnWins, sizeof pawnWins);
    std::memset(defenderWins, 0, sizeof defenderWins);
    for (bool changed = true; changed;) {
        changed = false;
        for (Square king = 0; king < 64; ++king) {
            if (king == pawn) continue;
            const bool pawnGuarded = attackTables.kingAttacks[king] & pawnBit;
            const Bitboard destinations = attackerLegal[king];  // the defender may not step into check
            Bitboard wins = defenderLegal[king] & kingSpread(destinations) & ~kingSpread(destinations & ~attackerWins[king]);
            if (!pawnGuarded) wins &= ~attackTables.kingAttacks[pawn];
            changed |= wins != defenderWins[king];
            defenderWins[king] = wins;
        }
        for (Square king = 0; king < 64; ++king) {
            if (king == pawn) continue;
            Bitboard wins = pawnWins[king];
            forEachSquare(attackTables.kingAttacks[king] & ~pawnBit, [&](Square to) {
                wins |= defenderWins[to] & ~attackTables.kingAttacks[to];
            });
            wins &= attackerLegal[king];
            changed |= wins != attackerWins[king];
            attackerWins[king] = wins;
        }
    }
}

void storeWonSets(const WonSets& won, Square pawn) {
    const uint8_t fileBit = uint8_t(1 << fileOf(pawn));
    for (Square king = 0; king < 64; ++king) {
        forEachSquare(won.attackerToMove[pawn][king],
                      [&](Square defender) { kpkBitbase.kpkAttackerToMove[kpkIndex(king, defender, pawn)] |= fileBit; });
        forEachSquare(won.defenderToMove[pawn][king],
                      [&](Square defender) { kpkBitbase.kpkDefenderToMove[kpkIndex(king, defender, pawn)] |= fileBit; });
    }
}

}  // namespace

void buildKpkBitbase() {
    auto won = std::make_unique<WonSets>();
    std::memset(won.get(), 0, sizeof(WonSets));
    std::memset(&kpkBitbase, 0, sizeof kpkBitbase);
    // Pawn moves only go up, so the seventh rank is solved first.
    for (int rank = 6; rank >= 1; --rank)
        for (int file = 0; file < 8; ++file) {
            const Square pawn = makeSquare(file, rank);
            solvePawnSquare(*won, pawn);
            storeWonSets(*won, pawn);
        }
}

}  // namespace tarvesk
