// Move ordering and picking: the staged move picker of the zero-window and
// PV nodes, the ordering of evasions, the pseudo-legality test for moves
// taken from the tables, and the history and killer updates.
//
// Move words are compared as unsigned numbers: larger is better. Captures
// carry their capture-order score in the high bits (above 0x80000000), with
// bit 21 when the victim is worth more than the capturer and bit 20 when it
// is worth the same; quiet moves carry their history value in the high half.
#pragma once

#include <cstdint>

#include "core/move.h"
#include "core/position.h"

namespace tarvesk {

// Bits 20 and 21 of a capture word: the victim is worth at least the capturer.
constexpr uint32_t EVEN_OR_WINNING_CAPTURE = 0x300000;

// The stages of a picker. A stage that runs out falls through to the next
// one in the same call; when every stage is done nextMove returns 0 and the
// stage stays at the last one, so that a node can tell from it which moves
// it has seen.
enum PickerStage : int {
    // Main sequence (entry 0): every move of a position not in check.
    STAGE_HASH = 0,
    STAGE_CAPTURES_GENERATE = 1,
    STAGE_GOOD_CAPTURES = 2,
    STAGE_KILLER_1 = 3,
    STAGE_KILLER_2 = 4,
    STAGE_QUIETS = 5,
    STAGE_BAD_CAPTURES = 6,
    // Captures of the targets and quiet checks (entry 7).
    STAGE_TACTICAL_HASH = 7,
    STAGE_TARGET_CAPTURES_GENERATE = 8,
    STAGE_TARGET_CAPTURES = 9,
    STAGE_TARGET_CHECKS = 10,
    // A list the caller filled and sorted (entry 11).
    STAGE_SORTED_LIST = 11,
    // Captures, quiet checks and quiet moves of a large gain (entry 12).
    STAGE_GAIN_HASH = 12,
    STAGE_GAIN_CAPTURES_GENERATE = 13,
    STAGE_GAIN_CAPTURES = 14,
    STAGE_GAIN_CHECKS = 15,
    STAGE_GAIN_QUIETS = 16,
    // Set by the parallel search on a shared picker that ran out.
    STAGE_EXHAUSTED = 17,
};

// One per node, on the node's stack.
struct MovePicker {
    int stage;
    int gainThreshold;    // least gain of the quiet moves of stage 16
    int badCaptureCount;  // captures deferred by the exchange test
    uint32_t hashMove;    // low 15 bits of the table's move, 0 if none
    uint32_t index;       // read position in the current list
    Bitboard targets;     // enemy pieces whose capture is wanted (stages 7 to 10)
    bool quietsGenerated; // stage 5 has generated its list
    uint32_t moves[MAX_MOVES];
    uint32_t badCaptures[MAX_MOVES];  // every capture of a position fits
};

// Readies a picker for an entry stage (0, 7 or 12). For stage 11 the caller
// fills moves with a sorted, 0-terminated list afterwards.
void startPicker(MovePicker& picker, int stage, uint32_t hashMove, Bitboard targets = 0, int gainThreshold = 0);

// The next move word of the picker, or 0 when every stage is done. The
// caller masks the word with MOVE_ID_MASK before making it.
template <Color Us> uint32_t nextMove(const Position& position, MovePicker& picker);

// True when the move can be played in the position as far as piece
// placement and movement go, its kind included (a move word from a table
// after a key collision can be anything). The mover's own king is not
// tested: the searches find that after making the move.
template <Color Us> bool isPseudoLegal(const Position& position, uint32_t move);
// The same for the side to move.
bool isPseudoLegal(const Position& position, uint32_t move);

// What orderEvasions does with the hash move.
enum class HashMoveRule {
    DROP,   // zero-window nodes tried it first already: it leaves the list
    FIRST,  // the PV node tries it first from the list
};

// Scores and sorts the 0-terminated evasion list of a node in check
// (captures by their capture score, then the killers, then the others by
// history) by descending word. Returns the end of the list (its 0), which
// lies one earlier when the hash move was dropped.
uint32_t* orderEvasions(const Position& position, uint32_t* list, uint32_t hashMove, HashMoveRule rule);

// True for a move that is neither a capture, nor en passant, nor a
// promotion (castling is quiet): the moves history and killers learn from.
// The position is the one the move is played in.
inline bool isQuietMove(const Position& position, uint32_t move) {
    const int kind = moveKind(move);
    return position.board[moveTo(move)] == EMPTY && kind != KIND_EN_PASSANT && kind < KIND_PROMOTE_KNIGHT;
}

// The largest value a history entry reaches.
constexpr int HISTORY_MAX = 65280;

// A quiet move that failed high (or is the best move of an exact PV node)
// at the given depth: its history entry moves toward HISTORY_MAX and it
// becomes the first killer of the node's ply. Called with the move taken
// back; other moves are left alone.
void rewardQuiet(Position& position, uint32_t move, int depth);

// A quiet move that was searched and did not raise the node's bound: its
// history entry shrinks, but only when bound - 50 is below the node's
// static value (bound is beta at zero-window nodes, alpha at PV nodes).
void penalizeQuiet(Position& position, uint32_t move, int depth, int bound);

// Moves the best word of the 0-terminated list from index i on into slot i
// (every larger word further down is swapped in) and returns it, 0 at the end.
inline uint32_t selectBest(uint32_t* list, int i) {
    uint32_t best = list[i];
    if (!best) return 0;
    for (int k = i + 1; list[k]; ++k) {
        if (list[k] > best) {
            list[i] = list[k];
            list[k] = best;
            best = list[i];
        }
    }
    return best;
}

}  // namespace tarvesk
