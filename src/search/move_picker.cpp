#include "search/move_picker.h"

#include <algorithm>

#include "core/attack_info.h"
#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/movegen.h"

namespace tarvesk {

namespace {

// Bits 20 and 21 of a capture word: the victim is worth at least the capturer.
// Words above this are captures (their capture-order score is that high).
constexpr uint32_t CAPTURE_WORDS = 0x80000000;

// Takes the best word from the picker's index on (equal words keep the
// earlier one) and moves the index past it. Returns 0 at the end of the list.
inline uint32_t pickBest(MovePicker& picker) {
    const uint32_t best = selectBest(picker.moves, int(picker.index));
    if (best) ++picker.index;
    return best;
}

// The next word of a list read in order, or 0 at its end.
inline uint32_t readInOrder(const uint32_t* list, uint32_t& index) {
    const uint32_t word = list[index];
    if (word) ++index;
    return word;
}

// Killers are quiet moves where they were learned. One is tried only as an
// ordinary move or castling onto an empty square (as a capture it comes with
// the captures) and when it can be played here at all; the other kinds come
// from the capture generator, so a killer of such a kind would come twice.
template <Color Us>
inline bool killerUsable(const Position& position, const MovePicker& picker, uint32_t killer) {
    return killer && killer != picker.hashMove && moveKind(killer) <= KIND_CASTLING &&
           position.board[moveTo(killer)] == EMPTY && isPseudoLegal<Us>(position, killer);
}

// The killer to leave out of the quiet list: one of a promotion kind was
// never tried as a killer, so its quiet twin stays in the list.
inline uint32_t killerToDrop(uint32_t killer) { return isPromotion(killer) ? 0 : killer; }

inline uint32_t historyOf(const Position& position, const HistoryTable& history, uint32_t move) {
    return history[position.board[moveFrom(move)]][moveTo(move)];
}

template <Color Us>
inline uint32_t hashMoveIfPlayable(const Position& position, const MovePicker& picker) {
    return picker.hashMove && isPseudoLegal<Us>(position, picker.hashMove) ? picker.hashMove : 0;
}

}  // namespace

void startPicker(MovePicker& picker, int stage, uint32_t hashMove, Bitboard targets, int gainThreshold) {
    picker.stage = stage;
    picker.gainThreshold = gainThreshold;
    picker.badCaptureCount = 0;
    picker.hashMove = moveId(hashMove);
    picker.index = 0;
    picker.targets = targets;
    picker.quietsGenerated = false;
    picker.moves[0] = 0;
}

template <Color Us>
uint32_t nextMove(const Position& position, MovePicker& picker) {
    constexpr uint8_t THEIR_PIECES = Side<opposite(Us)>::PIECES;
    const PlyState& st = *position.current;
    uint32_t word;
    switch (picker.stage) {
        case STAGE_HASH:
            picker.stage = STAGE_CAPTURES_GENERATE;
            if ((word = hashMoveIfPlayable<Us>(position, picker))) return word;
            [[fallthrough]];
        case STAGE_CAPTURES_GENERATE:
            generateCaptures<Us>(position, picker.moves, position.pieceBB[THEIR_PIECES]);
            picker.index = 0;
            picker.stage = STAGE_GOOD_CAPTURES;
            [[fallthrough]];
        case STAGE_GOOD_CAPTURES:
            while ((word = pickBest(picker))) {
                if (moveId(word) == picker.hashMove) continue;
                if ((word & EVEN_OR_WINNING_CAPTURE) || see<Us>(position, word)) return word;
                picker.badCaptures[picker.badCaptureCount++] = word;
            }
            picker.stage = STAGE_KILLER_1;
            [[fallthrough]];
        case STAGE_KILLER_1:
            picker.stage = STAGE_KILLER_2;
            if (killerUsable<Us>(position, picker, st.killer1)) return st.killer1;
            [[fallthrough]];
        case STAGE_KILLER_2:
            picker.stage = STAGE_QUIETS;
            if (st.killer2 != st.killer1 && killerUsable<Us>(position, picker, st.killer2)) return st.killer2;
            [[fallthrough]];
        case STAGE_QUIETS:
            if (!picker.quietsGenerated) {
                uint32_t* end = generateQuiets<Us>(position, picker.moves, position.tables->history);
                sortMoves(picker.moves, end, picker.hashMove, killerToDrop(st.killer1), killerToDrop(st.killer2));
                picker.index = 0;
                picker.quietsGenerated = true;
            }
            if ((word = readInOrder(picker.moves, picker.index))) return word;
            picker.badCaptures[picker.badCaptureCount] = 0;
            picker.index = 0;
            picker.stage = STAGE_BAD_CAPTURES;
            [[fallthrough]];
        case STAGE_BAD_CAPTURES:
            return readInOrder(picker.badCaptures, picker.index);

        case STAGE_TACTICAL_HASH:
            picker.stage = STAGE_TARGET_CAPTURES_GENERATE;
            if ((word = hashMoveIfPlayable<Us>(position, picker))) return word;
            [[fallthrough]];
        case STAGE_TARGET_CAPTURES_GENERATE:
            generateCaptures<Us>(position, picker.moves, picker.targets & position.pieceBB[THEIR_PIECES]);
            picker.index = 0;
            picker.stage = STAGE_TARGET_CAPTURES;
            [[fallthrough]];
        case STAGE_TARGET_CAPTURES:
            while ((word = pickBest(picker)))
                if (moveId(word) != picker.hashMove) return word;
            generateQuietChecks<Us>(position, picker.moves, picker.targets & position.pieceBB[THEIR_PIECES]);
            picker.index = 0;
            picker.stage = STAGE_TARGET_CHECKS;
            [[fallthrough]];
        case STAGE_TARGET_CHECKS:
            return readInOrder(picker.moves, picker.index);

        case STAGE_SORTED_LIST:
            return readInOrder(picker.moves, picker.index);

        case STAGE_GAIN_HASH:
            picker.stage = STAGE_GAIN_CAPTURES_GENERATE;
            if ((word = hashMoveIfPlayable<Us>(position, picker))) return word;
            [[fallthrough]];
        case STAGE_GAIN_CAPTURES_GENERATE:
            generateCaptures<Us>(position, picker.moves, position.pieceBB[THEIR_PIECES]);
            picker.index = 0;
            picker.stage = STAGE_GAIN_CAPTURES;
            [[fallthrough]];
        case STAGE_GAIN_CAPTURES:
            while ((word = pickBest(picker)))
                if (moveId(word) != picker.hashMove) return word;
            generateQuietChecks<Us>(position, picker.moves, position.pieceBB[THEIR_PIECES]);
            picker.index = 0;
            picker.stage = STAGE_GAIN_CHECKS;
            [[fallthrough]];
        case STAGE_GAIN_CHECKS:
            if ((word = readInOrder(picker.moves, picker.index))) return word;
            generateGainQuiets<Us>(position, picker.moves, picker.gainThreshold, position.tables->gains);
            picker.index = 0;
            picker.stage = STAGE_GAIN_QUIETS;
            [[fallthrough]];
        case STAGE_GAIN_QUIETS:
            return readInOrder(picker.moves, picker.index);

        default:
            return 0;
    }
}

template <Color Us>
bool isPseudoLegal(const Position& position, uint32_t move) {
    using S = Side<Us>;
    using T = Side<opposite(Us)>;
    const Position& p = position;
    const PlyState& st = *p.current;
    const auto& t = attackTables;
    const Square from = moveFrom(move), to = moveTo(move);
    const int kind = moveKind(move);
    const uint8_t piece = p.board[from];
    const uint8_t target = p.board[to];
    if (!(p.pieceBB[S::PIECES] & bitOf(from))) return false;
    if ((p.pieceBB[S::PIECES] & bitOf(to)) || target == T::KING) return false;

    // The kind must fit the piece and the squares: en passant and the
    // promotions are pawn moves, castling is the king's, kind 2 is no move.
    const bool toLastRank = S::relativeRankOf(to) == 7;
    if (piece == S::PAWN) {
        if (kind == KIND_CASTLING || kind == 2) return false;
        if (toLastRank != (kind >= KIND_PROMOTE_KNIGHT)) return false;
        const bool diagonal = t.pawnAttacks[Us][from] & bitOf(to);
        if (kind == KIND_EN_PASSANT) return diagonal && st.epSquare && to == st.epSquare;
        if (diagonal) return (p.pieceBB[T::PIECES] & bitOf(to)) != 0;
        if (to == from + S::PUSH) return target == EMPTY;
        if (to == from + 2 * S::PUSH)
            return S::relativeRankOf(from) == 1 && target == EMPTY && p.board[from + S::PUSH] == EMPTY;
        return false;
    }
    if (piece == S::KING) {
        const Bitboard enemyAttacks = st.attacksBy<opposite(Us)>();
        if (kind == KIND_CASTLING) {
            // Never out of check: the test after making the move looks only
            // at the king's destination.
            if (from != S::relativeSquare(E1) || (enemyAttacks & bitOf(from))) return false;
            if (to == S::relativeSquare(G1)) {
                const Bitboard path = bitOf(S::relativeSquare(F1)) | bitOf(S::relativeSquare(G1));
                return (st.castling & S::CASTLE_SHORT) && p.board[S::relativeSquare(H1)] == S::ROOK &&
                       !(p.occupied & path) && !(enemyAttacks & path);
            }
            if (to == S::relativeSquare(C1)) {
                const Bitboard path = bitOf(S::relativeSquare(C1)) | bitOf(S::relativeSquare(D1));
                return (st.castling & S::CASTLE_LONG) && p.board[S::relativeSquare(A1)] == S::ROOK &&
                       !(p.occupied & (path | bitOf(S::relativeSquare(B1)))) && !(enemyAttacks & path);
            }
            return false;
        }
        if (kind != KIND_ORDINARY) return false;
        return (t.kingAttacks[from] & bitOf(to)) && !(enemyAttacks & bitOf(to));
    }
    if (kind != KIND_ORDINARY) return false;
    switch (pieceKind(piece)) {
        case WHITE_KNIGHT: return (t.knightAttacks[from] & bitOf(to)) != 0;
        case WHITE_LIGHT_BISHOP:
        case WHITE_DARK_BISHOP: return (bishopAttacks(from, p) & bitOf(to)) != 0;
        case WHITE_ROOK: return (rookAttacks(from, p) & bitOf(to)) != 0;
        case WHITE_QUEEN: return (queenAttacks(from, p) & bitOf(to)) != 0;
        default: return false;
    }
}

bool isPseudoLegal(const Position& position, uint32_t move) {
    return position.sideToMove == WHITE ? isPseudoLegal<WHITE>(position, move)
                                        : isPseudoLegal<BLACK>(position, move);
}

uint32_t* orderEvasions(const Position& position, uint32_t* list, uint32_t hashMove, HashMoveRule rule) {
    const PlyState& st = *position.current;
    const HistoryTable& history = position.tables->history;
    const uint32_t hashId = moveId(hashMove);
    uint32_t* end = list;
    while (*end) ++end;
    const ptrdiff_t count = end - list;
    // Back to front: everything behind i is already in descending order.
    for (ptrdiff_t i = count - 1; i >= 0; --i) {
        uint32_t word = list[i];
        const uint32_t id = moveId(word);
        // The scores of killers and history reach down to bit 15; the word
        // keeps its own CHECK_FLAG there, which the in-check nodes read to
        // tell quiet interpositions and pawn pushes from the rest.
        const uint32_t flag = word & CHECK_FLAG;
        if (hashId && id == hashId) word = rule == HashMoveRule::DROP ? 0 : word | 0xFFFF0000;
        else if (word > CAPTURE_WORDS) {}
        else if (st.killer1 && id == st.killer1) word = (word | 0x7FFF0000) | flag;
        else if (st.killer2 && id == st.killer2) word = ((word | 0x7FFF0000) & ~0x10000u) | flag;
        else word = ((word | historyOf(position, history, word) << 15) & ~CHECK_FLAG) | flag;
        ptrdiff_t slot = i;
        for (; slot + 1 < count && list[slot + 1] > word; ++slot) list[slot] = list[slot + 1];
        list[slot] = word;
    }
    return std::find(list, end, 0u);
}

void rewardQuiet(Position& position, uint32_t move, int depth) {
    if (!isQuietMove(position, move)) return;
    uint16_t& entry = position.tables->history[position.board[moveFrom(move)]][moveTo(move)];
    const int d = std::clamp(depth, 0, 255);
    entry = uint16_t(entry + (HISTORY_MAX - entry) * d / 256);
    PlyState& st = *position.current;
    const uint16_t id = uint16_t(moveId(move));
    if (st.killer1 != id) {
        st.killer2 = st.killer1;
        st.killer1 = id;
    }
}

void penalizeQuiet(Position& position, uint32_t move, int depth, int bound) {
    if (bound - 50 >= position.current->staticValue || !isQuietMove(position, move)) return;
    uint16_t& entry = position.tables->history[position.board[moveFrom(move)]][moveTo(move)];
    const int d = std::clamp(depth, 0, 255);
    entry = uint16_t(entry - d * entry / 256);
}

template uint32_t nextMove<WHITE>(const Position&, MovePicker&);
template uint32_t nextMove<BLACK>(const Position&, MovePicker&);
template bool isPseudoLegal<WHITE>(const Position&, uint32_t);
template bool isPseudoLegal<BLACK>(const Position&, uint32_t);

}  // namespace tarvesk
