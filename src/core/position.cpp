/*
 * Sets up positions and derives from the board array the bitboards, occupancies, hash keys,
 * material word and piece-square sum. createPositionRecord must run first, because the other
 * functions write through the ply stack it allocates. A set-up then clears that stack, fills in
 * the board, side to move and castling rights, and ends with rebuildFromBoard.
 * copyPositionForWorker instead carries an existing position into another record that already owns
 * a stack.
 */
#include "core/position.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/piece_tables.h"

namespace tarvesk {

// The set-ups clear this many records: more than the longest stretch the
// position command and the search ever use above the root.
constexpr int CLEARED_PLY_RECORDS = 256;

void createPositionRecord(Position& position, ThreadTables& tables, int threadIndex, int slotIndex) {
    std::memset(static_cast<void*>(&position), 0, sizeof position);
    // Constructed after the memset, which would otherwise overwrite the lock's initial state.
    new (&position.split.lock) Lock();
    position.plyStates = static_cast<PlyState*>(std::calloc(PLY_STACK_SIZE, sizeof(PlyState)));
    if (!position.plyStates) std::abort();  // start-up allocation; nothing can run without it
    position.current = position.plyStates;
    position.threadIndex = uint8_t(threadIndex);
    position.slotIndex = uint8_t(slotIndex);
    position.tables = &tables;
}

void clearPlyStack(Position& position) {
    std::memset(static_cast<void*>(position.plyStates), 0, CLEARED_PLY_RECORDS * sizeof(PlyState));
    // The root is record 1, so current[-1] is a valid, zeroed record even there;
    // copyPositionForWorker reads it.
    position.current = position.plyStates + 1;
    position.height = 0;
    position.keyHistoryCount = 0;
}

namespace {

constexpr uint8_t START_RANK_1[8] = {WHITE_ROOK, WHITE_KNIGHT, WHITE_DARK_BISHOP, WHITE_QUEEN,
                                     WHITE_KING, WHITE_LIGHT_BISHOP, WHITE_KNIGHT, WHITE_ROOK};
constexpr uint8_t START_RANK_8[8] = {BLACK_ROOK, BLACK_KNIGHT, BLACK_LIGHT_BISHOP, BLACK_QUEEN,
                                     BLACK_KING, BLACK_DARK_BISHOP, BLACK_KNIGHT, BLACK_ROOK};

// Piece counts the material table cannot index: a second queen or a second
// bishop on squares of one colour, a third rook or knight.
bool materialOutsideTable(const Position& p) {
    for (uint8_t offset : {uint8_t(0), uint8_t(8)}) {
        const auto count = [&](uint8_t code) { return popCount(p.pieceBB[code + offset]); };
        // Beyond these counts indices collide: two light White bishops add 2 * 36 = 72, the same
        // index as one dark bishop.
        if (count(WHITE_QUEEN) >= 2 || count(WHITE_ROOK) >= 3 || count(WHITE_LIGHT_BISHOP) >= 2 ||
            count(WHITE_DARK_BISHOP) >= 2 || count(WHITE_KNIGHT) >= 3)
            return true;
    }
    return false;
}

}  // namespace

void placeStartPosition(Position& position) {
    clearPlyStack(position);
    std::memset(position.board, 0, sizeof position.board);
    position.sideToMove = WHITE;
    position.current->castling = CASTLE_ALL;
    for (int file = 0; file < 8; ++file) {
        position.board[makeSquare(file, 0)] = START_RANK_1[file];
        position.board[makeSquare(file, 1)] = WHITE_PAWN;
        position.board[makeSquare(file, 6)] = BLACK_PAWN;
        position.board[makeSquare(file, 7)] = START_RANK_8[file];
    }
    // Comes last because the keys depend on the side to move and castling rights; epSquare is
    // already 0 from the cleared stack.
    rebuildFromBoard(position);
}

// Reads board, sideToMove and the current record's castling and epSquare, so these must be set
// before the call.
void rebuildFromBoard(Position& position) {
    Position& p = position;
    PlyState& st = *p.current;
    std::memset(p.pieceBB, 0, sizeof p.pieceBB);
    st.key = st.pawnKey = 0;
    st.material = 0;
    st.psqScore = 0;
    for (Square s = 0; s < 64; ++s) {
        const uint8_t code = p.board[s];
        if (!code) continue;
        st.psqScore += pieceSquareTables.pieceSquareValue[code][s];
        st.key ^= hashKeys.pieceSquareKey[code][s];
        if (code == WHITE_PAWN || code == BLACK_PAWN) st.pawnKey ^= hashKeys.pieceSquareKey[code][s];
        // The start position sums to 107495200: index 419903, phase 32.
        st.material += uint32_t(materialIncrement[code]);
        p.pieceBB[code] |= bitOf(s);
    }
    for (int code = 1; code < 8; ++code) {
        p.pieceBB[WHITE_PIECES] |= p.pieceBB[code];
        p.pieceBB[BLACK_PIECES] |= p.pieceBB[code + 8];
    }
    if (materialOutsideTable(p)) st.material |= MATERIAL_OUTSIDE_TABLE;
    // The toggles below need empty occupancies to start from.
    p.occupied = p.occupiedFileMajor = p.occupiedAntiDiagonals = p.occupiedDiagonals = 0;
    forEachSquare(p.pieceBB[WHITE_PIECES] | p.pieceBB[BLACK_PIECES], [&](Square s) { toggleOccupancy(p, s); });
    // A missing king yields square 0, which also enters the pawn key.
    p.whiteKingSquare = p.pieceBB[WHITE_KING] ? uint8_t(lowestSquare(p.pieceBB[WHITE_KING])) : 0;
    p.blackKingSquare = p.pieceBB[BLACK_KING] ? uint8_t(lowestSquare(p.pieceBB[BLACK_KING])) : 0;
    st.key ^= hashKeys.castleKey[st.castling];
    // An epSquare of 0 means none; otherwise its low three bits pick the key, so 44 uses entry 4.
    if (st.epSquare) st.key ^= hashKeys.epKey[st.epSquare & 7];
    st.pawnKey ^= hashKeys.castleKey[st.castling] ^ hashKeys.pieceSquareKey[WHITE_KING][p.whiteKingSquare] ^
                  hashKeys.pieceSquareKey[BLACK_KING][p.blackKingSquare] ^ PAWN_KEY_CONSTANT;
    if (p.sideToMove == WHITE) st.key ^= hashKeys.whiteToMoveKey;
}

void copyPositionForWorker(Position& destination, const Position& source) {
    // Copies everything up to and including height, a single byte. Members the destination must
    // keep, such as its plyStates pointer, have to be declared after it.
    std::memcpy(static_cast<void*>(&destination), &source, offsetof(Position, height) + 1);
    destination.plyStates[0] = source.current[-1];
    destination.plyStates[1] = source.current[0];
    destination.current = destination.plyStates + 1;
    // Copies one key more than the count: with a count of 5, entries 0 to 5.
    std::memcpy(destination.keyHistory, source.keyHistory, (source.keyHistoryCount + 1) * sizeof(uint64_t));
    destination.keyHistoryCount = source.keyHistoryCount;
}

}  // namespace tarvesk
