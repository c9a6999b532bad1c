/*
 * Checks evaluate() and its helpers in two ways: against hand-worked numbers, and by symmetry,
 * where a position and its colour-flipped twin must score the same for the side to move. Most
 * tests turn a FEN into the shared scratch record, empty the evaluation cache, evaluate with the
 * full window and read the result from the record's current ply state. Since the next set-up
 * reuses that record, a value needed later has to be copied out first. Tests of the cache, the
 * lazy estimate and the random games drive evaluate() themselves, because they need a filled
 * cache, a previous ply or a record of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/make.h"
#include "core/move.h"
#include "core/perft.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/psq.h"
#include "fen_board.h"
#include "tablebase/settings.h"
#include "uci/position_command.h"
#include "uci/options.h"
#include "support/test_data.h"

using namespace tarvesk;
using tarvesk::testing::flippedFen;
using tarvesk::testing::positionFromFen;

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Returns a reference into the scratch record, not a copy, so the next call overwrites what it
// refers to. Callers that compare two positions save staticValue in an int before the second call.
// Clearing the cache after set-up forces a computed value instead of a stored one.
const PlyState& evaluateFresh(const std::string& fen) {
    Position& p = positionFromFen(fen);
    clearEvalCache();
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    return *p.current;
}

// The cache entry for the key of st, a state of the scratch record.
uint64_t cacheEntryOf(const PlyState& st) { return evalCacheSlot(tarvesk::testing::scratchPosition(), st.key); }

TEST(EvaluateHelpers, InterpolateBlendsByPhaseTowardZero) {
    struct Case {
        int opening, endgame, phase, expected;
    };
    // The weights are phase and 32 - phase, over 32: 100 and 20 at phase 16 give (1600 + 320) / 32
    // = 60. Phase 40 counts as 32. The two -33 cases come to -16.5 and must give -16, which an
    // arithmetic right shift would turn into -17.
    const Case cases[] = {
        {100, 0, 32, 100}, {100, 0, 0, 0}, {100, 20, 16, 60}, {100, 0, 40, 100}, {-33, 0, 16, -16}, {0, -33, 16, -16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(interpolate(packScore(c.opening, c.endgame), c.phase), c.expected)
            << c.opening << "/" << c.endgame << " at phase " << c.phase;
}

TEST(EvaluateHelpers, BishopAndKnightMateDrivesTheKingToTheBishopsCorner) {
    struct Case {
        Square king;
        bool lightBishop;
        int expected;
    };
    // The penalty is ten times the sum of twice the larger and once the smaller of the file and
    // rank distances to the nearest corner of the bishop's colour. A1 with a light bishop is 7
    // ranks and 0 files from A8, hence 10 * 14 = 140.
    const Case cases[] = {
        {A8, true, 0},    {H1, true, 0},    {A1, true, 140},  {H8, true, 140},  // light bishop
        {A1, false, 0},   {H8, false, 0},   {A8, false, 140}, {H1, false, 140},  // dark bishop
        {D4, true, 110},  {B7, true, 30},                                        // 10 * (2 * 4 + 3), 10 * (2 * 1 + 1)
    };
    for (const Case& c : cases)
        EXPECT_EQ(bishopKnightCornerPenalty(c.king, c.lightBishop), c.expected) << c.king << " " << c.lightBishop;
}

TEST(EvaluateHelpers, FiftyMoveDamping) {
    struct Case {
        int value, reversible, expected;
    };
    // Up to 50 reversible plies the value is untouched; after that it is scaled by (114 - plies) /
    // 64, truncated toward zero. At 51 this gives 640 * 63 / 64 = 630, at 100 it gives 640 * 14 /
    // 64 = 140. From 114 on the result stays 0 and must not change sign, which the 115 and 255
    // cases check.
    const Case cases[] = {{640, 100, 140}, {640, 50, 640}, {640, 51, 630}, {-640, 100, -140}, {7, 60, 5},
                          {-7, 60, -5},   {640, 114, 0},  {640, 115, 0},  {640, 255, 0},    {-640, 200, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(fiftyMoveDamping(c.value, c.reversible), c.expected) << c.value << " after " << c.reversible;
}

TEST(Evaluate, StartPositionIsAFullEvaluationThatFillsTheCache) {
    const PlyState& st = evaluateFresh(START_FEN);
    EXPECT_EQ(st.valueSpecial, 0);
    EXPECT_EQ(st.valueFinal, 0);
    // An entry is the key with its low 16 bits replaced by the value. The uint16_t cast matters
    // for negative values: without it, sign extension would set the upper bits and destroy the key
    // part.
    EXPECT_EQ(cacheEntryOf(st), (st.key & ~uint64_t(0xFFFF)) | uint16_t(st.staticValue));
    EXPECT_EQ(st.whiteAttacks & 0xFF0000u, 0xFF0000u);  // pawns attack the third rank
}

TEST(Evaluate, SecondEvaluationHitsTheCacheAndRecomputesAttacks) {
    Position& p = positionFromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    clearEvalCache();
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    // A copy, not a reference, because the second evaluation writes to the same ply state.
    const PlyState first = *p.current;
    // The attack sets and checkers are spoiled with wrong values, so they can match the first run
    // only if the cache hit computes them again.
    p.current->whiteAttacks = p.current->blackAttacks = 0;
    p.current->checkersOfBlackKing = ~Bitboard(0);
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    EXPECT_EQ(p.current->staticValue, first.staticValue);
    EXPECT_EQ(p.current->positionalValue, first.positionalValue);
    EXPECT_EQ(p.current->whiteAttacks, first.whiteAttacks);
    EXPECT_EQ(p.current->blackAttacks, first.blackAttacks);
    EXPECT_EQ(p.current->checkersOfBlackKing, first.checkersOfBlackKing);

    // A planted entry proves the value comes from the cache; beyond 15000 it is final.
    uint64_t& slot = evalCacheSlot(p, p.current->key);
    // The key part of the entry stays intact so that the lookup still matches; only the value
    // changes. As 16 bits, -16000 is 0xC180.
    slot = (slot & ~uint64_t(0xFFFF)) | uint16_t(int16_t(-16000));
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    EXPECT_EQ(p.current->staticValue, -16000);
    EXPECT_EQ(p.current->valueFinal, 1);
    EXPECT_EQ(p.current->valueSpecial, 0);
}

// Two threads' records of one position: what one thread's evaluation stores
// (or what is planted in its slot) never answers the other's.
TEST(Evaluate, EachThreadReadsOnlyItsOwnCache) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    static Position& first = tarvesk::testing::newRecord(1, 1);
    static Position& second = tarvesk::testing::newRecord(2, 1);
    tarvesk::testing::setUpFen(first, fen);
    tarvesk::testing::setUpFen(second, fen);
    const uint64_t key = first.current->key;
    // Read before any evaluate() call in this test, so the comparison at the end relies on
    // setUpFen leaving an evaluated staticValue behind.
    const int value = first.current->staticValue;
    clearEvalCache();
    evaluate(first, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    EXPECT_NE(evalCacheSlot(first, key), 0u);
    EXPECT_EQ(evalCacheSlot(second, key), 0u);

    // Planted only after the slot was seen to be empty. With a different value in each record's
    // slot, a shared cache would show up as a wrong result for one of the two.
    evalCacheSlot(second, key) = (key & ~uint64_t(0xFFFF)) | uint16_t(int16_t(-16000));
    evaluate(first, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    evaluate(second, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    EXPECT_EQ(first.current->staticValue, value);
    EXPECT_EQ(second.current->staticValue, -16000);
    // Removes the planted entry so that it cannot answer a later evaluation of this position.
    clearEvalCache();
}

TEST(Evaluate, KingsAndPawnsGoToThePawnEnding) {
    // valueSpecial is 1 here although no estimate was made: the pawn ending leaves no positional
    // value but does store its result in the cache.
    const PlyState& st = evaluateFresh("4k3/pp6/8/8/8/8/5PPP/4K3 w - - 0 1");
    EXPECT_EQ(st.positionalValue, 0);
    EXPECT_EQ(st.valueSpecial, 1);
    EXPECT_EQ(cacheEntryOf(st), (st.key & ~uint64_t(0xFFFF)) | uint16_t(st.staticValue));
}

// After 1.e4, Black to move: the estimate is the previous positional value
// plus the piece-square change of the pawn, judged against the window
// widened by 16 per estimate already in the chain.
TEST(Evaluate, LazyEstimateOnlyOutsideTheWidenedWindow) {
    // A move holds its destination in the low six bits and its origin in the next six.
    constexpr uint32_t E2E4 = E4 | (E2 << 6);
    struct Case {
        int previousSpecial;
        int lowOffset, highOffset;  // window around the estimate (mover's view)
        bool lazy;
    };
    // Offsets are added to the total on White's scale, White being the side that has just moved.
    // With two estimates in the chain the margin is 2 * 16 = 32, so an offset of 32 still lies
    // inside and 33 is outside. A value exactly on the widened edge gets a full evaluation.
    const Case cases[] = {
        {0, 1, 100, true},     // estimate below the window
        {0, 0, 100, false},    // on its lower edge: inside
        {0, -100, -1, true},   // above the window
        {2, 32, 100, false},   // two estimates widen the window by 32
        {2, 33, 100, true},
        {2, -100, -33, true},
        {2, -100, -32, false},
    };
    for (const Case& c : cases) {
        Position& p = positionFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
        // Duplicates the state, then steps forward, so that evaluate() finds a previous ply with
        // the planted positional value and chain length. The position itself is already the one
        // after the move.
        p.current[1] = p.current[0];
        PlyState& previous = *p.current++;
        previous.positionalValue = 37;
        previous.valueSpecial = uint8_t(c.previousSpecial);
        const PackedScore d = pieceSquareTables.pieceSquareValue[WHITE_PAWN][E4] -
                              pieceSquareTables.pieceSquareValue[WHITE_PAWN][E2];
        // The low byte of material is the phase used for blending. The estimate leaves out the
        // material score, which is added separately for the window and for the static value.
        const int estimate = 37 + interpolate(d, int(p.current->material & 0xFF));
        int evalScale = 0;
        const int whiteTotal = estimate + lookupMaterial(p, evalScale);
        // A stored entry would answer before the estimate is tried, so the cache has to be empty.
        clearEvalCache();
        evaluate(p, whiteTotal + c.lowOffset, whiteTotal + c.highOffset, E2E4);
        const PlyState& st = *p.current;
        EXPECT_EQ(st.valueSpecial != 0, c.lazy) << c.previousSpecial << " " << c.lowOffset << " " << c.highOffset;
        if (c.lazy) {
            EXPECT_EQ(st.valueSpecial, c.previousSpecial + 1);
            EXPECT_EQ(st.positionalValue, estimate);
            // Black is to move and staticValue is from the mover's side, hence the minus sign;
            // positionalValue stays on White's scale.
            EXPECT_EQ(st.staticValue, -whiteTotal);
            // Attack sets must be filled in even when the evaluation stops at the estimate.
            EXPECT_NE(st.blackAttacks, 0u);
        }
    }
}

// Endings the side ahead cannot win; the colour-flipped twin is drawn as well.
TEST(Evaluate, DrawPatternsScoreZero) {
    struct Case {
        const char* name;
        const char* fen;
    };
    // The bishop cases depend on square colour: f1 is light while h8 is dark, and c1 is dark while
    // a8 is light, so the bishop can never cover the promotion corner. In the last case the knight
    // on f6 and the king on f7 take every square from the black king, and its pawn is blocked.
    const Case cases[] = {
        {"knight and a7-pawn, king on b8", "1k6/P7/8/8/8/8/8/4K1N1 b - - 0 1"},
        {"knight and h7-pawn, king on g8", "6k1/7P/8/8/8/8/8/4K1N1 b - - 0 1"},
        {"light bishop and h-pawns, king on h8", "7k/8/8/7P/7P/8/8/4KB2 w - - 0 1"},
        {"dark bishop and a-pawn, king on a8", "k7/8/P7/8/8/8/8/2B1K3 w - - 0 1"},
        {"lone bishop", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1"},
        {"stalemate of a king with blocked pawns", "7k/5K1p/5N1P/8/8/8/8/8 b - - 0 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluateFresh(c.fen).staticValue, 0) << c.name;
        EXPECT_EQ(evaluateFresh(flippedFen(c.fen)).staticValue, 0) << c.name << ", colours flipped";
    }
}

TEST(Evaluate, DrawPatternsNeedTheirExactShape) {
    // Each entry changes one feature of a drawn pattern, such as the side to move or the colour of
    // the bishop, so a pattern test that is too broad would return 0 here.
    const char* const winning[] = {
        "7k/6p1/7p/7P/8/8/8/4KB2 w - - 0 1",   // h5 against h6 and g7: the bishop's side can still win
        "4k3/P7/8/8/8/8/8/4KN2 w - - 0 1",     // knight and a7-pawn with the king far from a8
        "7k/5K1p/5N1P/8/8/8/8/8 w - - 0 1",    // the stalemate shape with White to move
        "k7/8/P7/8/8/8/8/3BK3 w - - 0 1",      // the a-pawn with the bishop that covers a8
    };
    for (const char* fen : winning) {
        const int value = evaluateFresh(fen).staticValue;
        // White is ahead and to move in each of these, so a positive value means a win is still
        // scored. The twin has Black ahead and to move, which gives the same sign.
        EXPECT_GT(value, 0) << fen;
        EXPECT_EQ(evaluateFresh(flippedFen(fen)).staticValue, value) << fen << ", colours flipped";
    }
}

TEST(Evaluate, FiftyMoveCountDampsTheValue) {
    const int fresh = evaluateFresh("4k3/8/8/8/8/8/8/3QK3 w - - 0 1").staticValue;
    const int late = evaluateFresh("4k3/8/8/8/8/8/8/3QK3 w - - 100 1").staticValue;
    // Stops the test if the queen's edge is missing, since the scaled comparison below would mean
    // little for a value near zero.
    ASSERT_GT(fresh, 500);
    // 100 reversible plies leave 114 - 100 = 14 parts of 64, with the same integer truncation as
    // the helper.
    EXPECT_EQ(late, fresh * 14 / 64);
}

// Without TripleBase files the probe fails and the evaluation goes on as usual.
TEST(Evaluate, FailedTripleBaseProbeFallsBackToTheEvaluation) {
    const char* fen = "4k3/8/8/8/8/8/4P3/3RK3 w - - 0 1";
    // Taken while the bases are still marked as not loaded, so it is the reference for the run
    // with the probe switched on.
    const int plain = evaluateFresh(fen).staticValue;
    tablebaseFlags.tripleBasesLoaded = true;
    tablebaseFlags.tablebaseEvalEnabled = true;
    const PlyState& st = evaluateFresh(fen);
    tablebaseFlags.tripleBasesLoaded = false;
    EXPECT_EQ(st.staticValue, plain);
    EXPECT_EQ(st.valueFinal, 0);
    EXPECT_EQ(st.valueSpecial, 0);
}

TEST(Evaluate, ColourFlippedTwinsGetTheSameValue) {
    const std::vector<std::string> fens = tarvesk::testing::perftFens();
    // Guards against a short or empty list, with which the loop would pass without comparing much.
    ASSERT_GT(fens.size(), 100u);
    for (const std::string& fen : fens) {
        const int value = evaluateFresh(fen).staticValue;
        const int twin = evaluateFresh(flippedFen(fen)).staticValue;
        EXPECT_EQ(value, twin) << fen;
    }
}

// The material table scores two knights against a bare king with pawns as a
// small edge for White but as a dead draw for Black; that one ending is not
// colour-symmetric by design and is left out.
bool isTwoKnightsAgainstPawns(const std::string& fen) {
    // Only the board field may be counted. The side to move "b" would pass for a bishop, and the
    // castling letters for queens.
    const std::string board = fen.substr(0, fen.find(' '));
    auto count = [&](char c) { return int(std::count(board.begin(), board.end(), c)); };
    auto onlyKnightsAndKing = [&](bool white) {
        // Pawns are in this list too, so the side with the knights must have no pawns. Kings need
        // no test because each side has one.
        const std::string others = white ? "PBRQ" : "pbrq";
        for (char c : others)
            if (count(c)) return false;
        return count(white ? 'N' : 'n') == 2;
    };
    auto onlyPawnsAndKing = [&](bool white) {
        const std::string pieces = white ? "NBRQ" : "nbrq";
        for (char c : pieces)
            if (count(c)) return false;
        return count(white ? 'P' : 'p') > 0;
    };
    // Both colour assignments are tested, so a position and its twin are left out together.
    return (onlyKnightsAndKing(true) && onlyPawnsAndKing(false)) ||
           (onlyKnightsAndKing(false) && onlyPawnsAndKing(true));
}

// Whether a man of the given colour attacks square s of a board of letters
// (index rank * 8 + file, ' ' for empty).
bool attackedBy(const char* board, int s, bool white) {
    const int file = s % 8, rank = s / 8;
    // Off-board squares read as '#', which is neither a man nor a blank. Lookups near the edge
    // therefore need no extra checks, and every ray ends there at the latest.
    auto at = [&](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8 ? board[r * 8 + f] : '#'; };
    // Flipping bit 0x20 switches the case of an ASCII letter, which turns a white man into the
    // black one of the same kind.
    auto own = [&](char c) { return white ? c : char(c ^ 0x20); };
    // Looks backwards from the target: a white pawn attacks upward, so it must stand one rank
    // below s, a black one one rank above.
    const int pawnRank = white ? rank - 1 : rank + 1;
    if (at(file - 1, pawnRank) == own('P') || at(file + 1, pawnRank) == own('P')) return true;
    static constexpr int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& d : knight)
        if (at(file + d[0], rank + d[1]) == own('N')) return true;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if (!df && !dr) continue;
            if (at(file + df, rank + dr) == own('K')) return true;
            const char slider = df && dr ? own('B') : own('R');
            // The first man met decides the ray: a fitting slider or queen attacks s, anything
            // else blocks it. The king was tested before the loop because it reaches only one
            // step.
            for (int f = file + df, r = rank + dr;; f += df, r += dr) {
                const char c = at(f, r);
                if (c == slider || c == own('Q')) return true;
                if (c != ' ') break;
            }
        }
    return false;
}

// Random boards reach the rarer terms (trapped pieces, lone minors, passers
// on the seventh, bishop-and-knight endings) that game positions seldom show.
TEST(Evaluate, RandomBoardsAndTheirTwinsAgree) {
    // A fixed seed repeats the same boards on every run, so a failing FEN can be reproduced.
    std::mt19937 random(20261220);
    const char* const men = "PPPPPPPPNNBBRRQpppppppppnnbbrrq";
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        char board[64];
        std::fill(board, board + 64, ' ');
        const int whiteKing = int(random() % 64);
        int blackKing;
        // Redraws while the kings touch; both differences being 0 also rules out the same square.
        do blackKing = int(random() % 64);
        while (std::abs(whiteKing % 8 - blackKing % 8) <= 1 && std::abs(whiteKing / 8 - blackKing / 8) <= 1);
        board[whiteKing] = 'K';
        board[blackKing] = 'k';
        const int extra = int(random() % 12);
        for (int i = 0; i < extra; ++i) {
            const int s = int(random() % 64);
            const char man = men[random() % 31];
            // A rejected draw is not repeated, so a board may get fewer men than extra. Pawns are
            // refused on the first and last rank.
            if (board[s] != ' ' || ((man == 'P' || man == 'p') && (s < 8 || s >= 56))) continue;
            board[s] = man;
        }
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[rank * 8 + file];
                if (c == ' ') {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            // Writes the run of blanks that reaches the h-file; a wholly empty rank becomes "8".
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        const int whitePawns = int(std::count(board, board + 64, 'P')), blackPawns = int(std::count(board, board + 64, 'p'));
        const bool whiteInCheck = attackedBy(board, whiteKing, false), blackInCheck = attackedBy(board, blackKing, true);
        // With both kings in check no side to move would be legal. Random placement can also give
        // a side more than eight pawns.
        if ((whiteInCheck && blackInCheck) || whitePawns > 8 || blackPawns > 8) continue;
        // A side in check has to be the one to move, otherwise its king could be captured. Only
        // without a check does the random bit choose.
        const bool whiteToMove = whiteInCheck || (!blackInCheck && (random() & 1));
        fen += whiteToMove ? " w - - " : " b - - ";
        // Counts from 0 to 79 take in the range above 50, so the damping is compared as well.
        fen += std::to_string(random() % 80);
        if (isTwoKnightsAgainstPawns(fen)) continue;
        const int value = evaluateFresh(fen).staticValue;
        EXPECT_EQ(evaluateFresh(flippedFen(fen)).staticValue, value) << fen;
        ++compared;
    }
    // Ensures that the skipped boards stay a minority: fewer than 500 of the 3000 trials may drop
    // out.
    EXPECT_GT(compared, 2500);
}

// Random games from varied starts: every position on the way and its
// colour-flipped twin get the same value.
TEST(Evaluate, RandomPlayoutsAndTheirTwinsAgree) {
    // The game needs a record of its own, because evaluateFresh sets up the twin in the scratch
    // record after each move and would wipe out the game.
    static Position* game = &tarvesk::testing::newRecord(0, 3);
    const char* const starts[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    };
    std::mt19937 random(7);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        Position& p = *game;
        tarvesk::testing::setUpFen(p, starts[round % std::size(starts)]);
        for (int ply = 0; ply < 120; ++ply) {
            uint32_t list[MAX_MOVES];
            const uint32_t* end = legalMoves(p, list);
            // No legal move means checkmate or stalemate, so the round ends early.
            if (end == list) break;
            const uint32_t move = moveId(list[random() % uint32_t(end - list)]);
            makeMove(p, move);
            clearEvalCache();
            // The value comes from a state carried forward by makeMove, while the twin is set up
            // from its FEN text. A mismatch can therefore also point to state that was updated
            // wrongly during play.
            evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, move);
            const int value = p.current->staticValue;
            const std::string fen = tarvesk::testing::fenOf(p);
            // Skips only the comparison; the game goes on, since a later capture or promotion can
            // leave this ending.
            if (isTwoKnightsAgainstPawns(fen)) continue;
            ASSERT_EQ(evaluateFresh(flippedFen(fen)).staticValue, value) << fen;
            ++compared;
        }
    }
    // At most 40 * 120 = 4800 positions can be compared, so this allows for games that end early
    // but not for most of them doing so at once.
    EXPECT_GT(compared, 3000);
}

}  // namespace
