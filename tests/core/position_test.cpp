/*
 * Checks how a position record is set up from the start position, rebuilt from its board and
 * copied for a worker thread. Expected values come from fixed constants and from keyFromParts,
 * which recomputes the hash key square by square. The tests share the one record behind
 * freshRecord, so each resets it before looking at it.
 */
#include <gtest/gtest.h>

#include "core/attacks.h"
#include "core/position.h"
#include "smp/thread_records.h"
#include "uci/position_command.h"

#include <cstring>

using namespace tarvesk;

namespace {

// Key of the position computed from scratch over the board.
uint64_t keyFromParts(const Position& p) {
    uint64_t key = hashKeys.castleKey[p.current->castling];
    for (Square s = 0; s < 64; ++s)
        if (p.board[s]) key ^= hashKeys.pieceSquareKey[p.board[s]][s];
    // An epSquare of 0 stands for no en passant square. The low three bits pick the key by file,
    // so squares 20 and 44 both use entry 4.
    if (p.current->epSquare) key ^= hashKeys.epKey[p.current->epSquare & 7];
    if (p.sideToMove == WHITE) key ^= hashKeys.whiteToMoveKey;
    return key;
}

// Creates the record on the first call and returns the same one afterwards. It still holds what
// the previous test left, such as Black to move, until resetToStartPosition is called.
Position& freshRecord() {
    static Position* p = [] {
        auto* q = new Position;
        createPositionRecord(*q, threadRecords.thread[3].tables, 3, 5);
        return q;
    }();
    return *p;
}

}  // namespace

TEST(StartPosition, BoardAndFields) {
    Position& p = freshRecord();
    resetToStartPosition(p, false);
    EXPECT_EQ(p.pieceBB[WHITE_PIECES], 0x000000000000FFFFULL);
    EXPECT_EQ(p.pieceBB[BLACK_PIECES], 0xFFFF000000000000ULL);
    EXPECT_EQ(p.occupied, 0xFFFF00000000FFFFULL);
    EXPECT_EQ(p.current->castling, 15);
    EXPECT_EQ(p.whiteKingSquare, E1);
    EXPECT_EQ(p.blackKingSquare, E8);
    EXPECT_EQ(p.sideToMove, WHITE);
    EXPECT_EQ(p.board[C1], WHITE_DARK_BISHOP);
    EXPECT_EQ(p.board[F1], WHITE_LIGHT_BISHOP);
    EXPECT_EQ(p.board[C8], BLACK_LIGHT_BISHOP);
    EXPECT_EQ(p.board[F8], BLACK_DARK_BISHOP);
    EXPECT_EQ(p.current, p.plyStates + 1);
    EXPECT_EQ(p.height, 0);
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(p.board[s] != 0, ((p.occupied >> s) & 1) != 0);
        if (p.board[s]) {
            EXPECT_TRUE((p.pieceBB[p.board[s]] >> s) & 1);
        }
        // The three extra occupancy words hold the same squares in another bit order, so the bit
        // found through each index function must agree with the plain occupied word.
        EXPECT_EQ((p.occupiedFileMajor >> fileMajorIndex(s)) & 1, (p.occupied >> s) & 1);
        EXPECT_EQ((p.occupiedAntiDiagonals >> antiDiagonalIndex(s)) & 1, (p.occupied >> s) & 1);
        EXPECT_EQ((p.occupiedDiagonals >> diagonalIndex(s)) & 1, (p.occupied >> s) & 1);
    }
}

TEST(StartPosition, KeysAreFixedAndEqualTheirParts) {
    Position& p = freshRecord();
    resetToStartPosition(p, false);
    // Worked out independently from the key generator; the same on every build.
    EXPECT_EQ(p.current->key, 0x9A06F9C22B5AD318ULL);
    EXPECT_EQ(p.current->pawnKey, 0x148305DB2ED790FAULL);
    EXPECT_EQ(p.current->key, keyFromParts(p));
}

TEST(StartPosition, SideToMoveChangesKeyByTheSideKey) {
    Position& p = freshRecord();
    resetToStartPosition(p, false);
    const uint64_t whiteKey = p.current->key;
    p.sideToMove = BLACK;
    // Assigning sideToMove does not touch the stored key; the rebuild brings it in line with the
    // new side.
    rebuildFromBoard(p);
    // The side key is mixed in only for White, so the keys for the two sides differ by exactly
    // that value.
    EXPECT_EQ(p.current->key ^ whiteKey, hashKeys.whiteToMoveKey);
    EXPECT_EQ(p.current->key, keyFromParts(p));
}

TEST(CopyForWorker, CopiesBoardPlyRecordsAndKeyHistory) {
    Position& source = freshRecord();
    resetToStartPosition(source, false);
    source.keyHistory[0] = 11;
    source.keyHistory[1] = source.current->key;
    // The count is the index of the newest entry, not the number of entries: with a count of 1,
    // entries 0 and 1 are both in use.
    source.keyHistoryCount = 1;
    // After a reset current points at plyStates[1], so this marks plyStates[0], the record before
    // the current one, which the copy must bring along as well.
    source.current[-1].key = 77;
    static Position worker;
    // The worker is created with 0 and 0 and the source with 3 and 5, so a thread index copied by
    // mistake would show up below.
    createPositionRecord(worker, threadRecords.thread[0].tables, 0, 0);
    worker.keyHistory[2] = 99;
    copyPositionForWorker(worker, source);
    EXPECT_EQ(0, std::memcmp(worker.board, source.board, sizeof source.board));
    EXPECT_EQ(worker.occupiedDiagonals, source.occupiedDiagonals);
    EXPECT_EQ(worker.whiteKingSquare, E1);
    EXPECT_EQ(worker.current, worker.plyStates + 1);
    EXPECT_EQ(worker.current->key, source.current->key);
    EXPECT_EQ(worker.plyStates[0].key, 77u);
    EXPECT_EQ(worker.keyHistoryCount, 1);
    EXPECT_EQ(worker.keyHistory[1], source.current->key);
    EXPECT_EQ(worker.keyHistory[2], 99u);  // nothing above the count is copied
    EXPECT_EQ(worker.threadIndex, 0);      // the worker keeps its own identity
    // The copy owns its ply stack: changing it leaves the source alone.
    worker.current->key = 1;
    worker.board[E2] = EMPTY;
    EXPECT_NE(source.current->key, 1u);
    EXPECT_EQ(source.board[E2], WHITE_PAWN);
}
