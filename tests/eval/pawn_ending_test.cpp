#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/attacks.h"
#include "eval/pawn_ending.h"
#include "eval/pawns.h"
#include "support/board_setup.h"

using namespace tarvesk;
using tarvesk::testing::PlacedPiece;

namespace {

constexpr uint8_t P = WHITE_PAWN, p = BLACK_PAWN, K = WHITE_KING, k = BLACK_KING;
constexpr uint8_t NO_CLASS = 0, LONE_PAWN = 28;

struct Ending {
    std::vector<PlacedPiece> pieces;
    Color toMove;
    uint8_t pieceFlags;  // what the material table gives: the lone-pawn class or none
    PackedScore psq;     // the piece-square sum the ply record would carry
};

Position& place(const Ending& e) {
    Position& pos = tarvesk::testing::setBoard(e.pieces, e.toMove);
    pos.current->pieceFlags = e.pieceFlags;
    pos.current->psqScore = e.psq;
    return pos;
}

int evaluateEnding(const Ending& e, int material, int scale) {
    Position& pos = place(e);
    PawnEntry entry;
    probePawnHash(pos, entry);
    evaluatePawnEnding(pos, material, scale, entry);
    return pos.current->staticValue;
}

// The value the ending starts from before races and draw rules, White's view.
int baseValue(const Ending& e, int material, int scale) {
    Position& pos = place(e);
    PawnEntry entry;
    evaluatePawns(pos, entry);
    return (endgameHalf(entry.score + e.psq) + material) * scale / 128;
}

Ending mirrored(const Ending& e) {
    Ending m{{}, opposite(e.toMove), e.pieceFlags, -e.psq};
    for (const PlacedPiece& piece : e.pieces) m.pieces.push_back({piece.square ^ 56, uint8_t(piece.code ^ 8)});
    return m;
}

}  // namespace

TEST(PawnEnding, DrawRulesAndBitbaseValues) {
    struct Case {
        const char* name;
        Ending ending;
        int material, scale;
        int expected;  // side to move's point of view
    };
    const Case cases[] = {
        {"bare kings", {{{E1, K}, {E8, k}}, WHITE, NO_CLASS, 0}, 0, 192, 0},
        {"better without pawns", {{{E1, K}, {E8, k}}, WHITE, NO_CLASS, packScore(0, 40)}, 0, 192, 0},
        {"h-pawn with the king in the corner", {{{G6, K}, {H8, k}, {H7, P}}, BLACK, LONE_PAWN, 0}, 100, 128, 0},
        {"a-pawns with the king next to a8", {{{C4, K}, {B7, k}, {A5, P}, {A3, P}}, WHITE, NO_CLASS, 0}, 200, 128, 0},
        // 250 + 75 * 4 + 7 for the placement, whoever is to move
        {"won KPK, attacker to move", {{{E6, K}, {E8, k}, {E5, P}}, WHITE, LONE_PAWN, packScore(3, 7)}, 100, 128, 557},
        {"won KPK, defender to move", {{{E6, K}, {E8, k}, {E5, P}}, BLACK, LONE_PAWN, packScore(3, 7)}, 100, 128, -557},
        {"drawn KPK", {{{E1, K}, {E8, k}, {A2, P}}, WHITE, LONE_PAWN, 0}, 100, 128, 0},
        {"drawn KPK: opposition", {{{E5, K}, {E7, k}, {E4, P}}, WHITE, LONE_PAWN, 0}, 100, 128, 0},
        {"KPK stalemate", {{{E6, K}, {E8, k}, {E7, P}}, BLACK, LONE_PAWN, 0}, 100, 128, 0},
        // the board turned: Black's pawn is looked up as a White one
        {"Black pawn, Black to move, won", {{{E1, K}, {E3, k}, {E4, p}}, BLACK, LONE_PAWN, packScore(0, -5)}, -100, 128,
         250 + 75 * 4 + 5},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluateEnding(c.ending, c.material, c.scale), c.expected) << c.name;
}

TEST(PawnEnding, UnstoppablePawnRace) {
    struct Case {
        const char* name;
        Ending ending;
        int race;  // added to the base value, side to move's view
    };
    const Case cases[] = {
        // b6 needs 2 moves; the g1 king is 7 steps from b8
        {"runner, defender to move", {{{A3, K}, {G1, k}, {B6, P}, {H2, P}}, BLACK, NO_CLASS, 0}, -400},
        {"runner, runner's side to move", {{{A3, K}, {G1, k}, {B6, P}, {H2, P}}, WHITE, NO_CLASS, 0}, 400},
        {"king inside the square", {{{A3, K}, {D7, k}, {B6, P}, {H2, P}}, BLACK, NO_CLASS, 0}, 0},
        // the square counts one step more for the side not to move: d5 needs 3, the king at
        // distance 4 catches it only with the move
        {"square edge, defender to move", {{{A1, K}, {H5, k}, {D5, P}, {A2, P}}, BLACK, NO_CLASS, 0}, 0},
        {"square edge, attacker to move", {{{A1, K}, {H5, k}, {D5, P}, {A2, P}}, WHITE, NO_CLASS, 0}, (4 + 3) * 50},
        // an own king in front blocks the free run, but an escorting king makes it unstoppable
        {"own king blocks", {{{D8, K}, {H1, k}, {D5, P}}, WHITE, NO_CLASS, 0}, 0},
        {"escort", {{{C7, K}, {H1, k}, {D6, P}, {A2, P}, {H6, p}}, BLACK, NO_CLASS, 0}, -400},
        // a pawn started on the second rank needs 5 moves, not 6
        {"double step", {{{A8, K}, {H7, k}, {B2, P}}, WHITE, NO_CLASS, 0}, 200},
        // runners on both sides: one against the side to move counts only two ranks ahead
        {"both run", {{{A1, K}, {H8, k}, {B6, P}, {G3, p}}, BLACK, NO_CLASS, 0}, 0},
    };
    for (const Case& c : cases) {
        const int base = baseValue(c.ending, 0, 128);
        const int expected = (c.ending.toMove == WHITE ? base : -base) + c.race;
        EXPECT_EQ(evaluateEnding(c.ending, 0, 128), expected) << c.name;
        EXPECT_EQ(evaluateEnding(mirrored(c.ending), 0, 128), expected) << c.name << " (mirrored)";
    }
}

TEST(PawnEnding, EveryRuleHasItsMirror) {
    const Ending endings[] = {
        {{{G6, K}, {H8, k}, {H7, P}}, BLACK, LONE_PAWN, 0},
        {{{E6, K}, {E8, k}, {E5, P}}, WHITE, LONE_PAWN, packScore(1, 9)},
        {{{E6, K}, {E8, k}, {E5, P}}, BLACK, LONE_PAWN, packScore(1, 9)},
        {{{B1, K}, {C3, k}, {A2, P}}, WHITE, LONE_PAWN, 0},
        {{{C4, K}, {B7, k}, {A5, P}, {A3, P}}, BLACK, NO_CLASS, 0},
        {{{D4, K}, {F6, k}, {C5, P}, {G4, P}, {F7, p}, {B6, p}}, WHITE, NO_CLASS, packScore(0, 12)},
    };
    for (const Ending& e : endings) {
        for (int material : {-150, 0, 130}) {
            EXPECT_EQ(evaluateEnding(e, material, 128), evaluateEnding(mirrored(e), -material, 128));
        }
    }
}

TEST(PawnEnding, AttackAndCheckSets) {
    // A legal position first; then the Black king steps next to the White one by hand,
    // as a search may see it before the legality test rejects the move.
    Position& pos = place({{{E4, K}, {E7, k}, {D4, P}, {F6, p}}, WHITE, NO_CLASS, 0});
    pos.board[E7] = EMPTY;
    pos.board[E5] = k;
    pos.pieceBB[k] = pos.pieceBB[BLACK_PIECES] = bitOf(E5);
    pos.pieceBB[BLACK_PIECES] |= pos.pieceBB[p];
    pos.blackKingSquare = E5;
    PlyState& st = *pos.current;
    st.whiteLineBlockers = st.blackLineBlockers = ~Bitboard(0);
    PawnEntry entry;
    probePawnHash(pos, entry);
    evaluatePawnEnding(pos, 0, 128, entry);
    EXPECT_EQ(st.whiteAttacks, attackTables.kingAttacks[E4] | bitOf(C5) | bitOf(E5));
    EXPECT_EQ(st.blackAttacks, attackTables.kingAttacks[E5] | bitOf(E5) | bitOf(G5));
    // adjacent kings check each other; d4 checks the Black king
    EXPECT_EQ(st.checkersOfBlackKing, bitOf(D4) | bitOf(E4));
    EXPECT_EQ(st.checkersOfWhiteKing, bitOf(E5));
    EXPECT_EQ(st.whiteLineBlockers, 0u);
    EXPECT_EQ(st.blackLineBlockers, 0u);
}

TEST(PawnEnding, StaleEntryCopyIsRecomputed) {
    const Ending e{{{A3, K}, {G1, k}, {B6, P}, {H2, P}}, BLACK, NO_CLASS, 0};
    const int expected = evaluateEnding(e, 0, 128);
    Position& pos = place(e);
    PawnEntry stale;
    std::memset(&stale, 0, sizeof stale);  // belongs to no pawn structure
    evaluatePawnEnding(pos, 0, 128, stale);
    EXPECT_EQ(pos.current->staticValue, expected);
}
