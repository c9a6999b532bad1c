// Shallow zero-window nodes (SHALLOW_DEPTH_MAX half-plies or less): most of the tree.
// They spend nothing expensive: no internal iterative deepening, no
// reductions, the null move straight into quiescence, and pruning decided
// from the static value, the gain table and the exchange test before a move
// is made.
#include <algorithm>

#include "core/attack_info.h"
#include "core/movegen.h"
#include "search/move_picker.h"
#include "search/node_steps.h"
#include "search/settings.h"
#include "search/tt.h"

namespace tarvesk {

using namespace nodeSteps;

namespace {

// The picker's entry for a shallow node standing below beta: far below,
// only captures of pieces that can still matter and quiet checks, with the
// node's fail-low value raised by what the left-out captures could bring;
// a little below, captures, checks and quiet moves of enough gain.
template <Color Us>
void startShallowPicker(const Position& p, MovePicker& picker, int beta, int depth, uint32_t hashMove, int& best) {
    using T = Side<opposite(Us)>;
    const PlyState& st = *p.current;
    const int value = st.staticValue;
    Bitboard targets = p.pieceBB[T::PIECES];
    if (value + 8 * depth + 50 < beta) {
        if (beta >= value + 32 * depth + 75) {
            targets &= ~p.pieceBB[T::PAWN];
            if (p.pieceBB[T::PAWN] & st.attacksBy<Us>()) best += 125;
            if (depth <= 3 && beta >= value + 32 * depth + 400) {
                targets &= ~(p.pieceBB[T::KNIGHT] | p.pieceBB[T::LIGHT_BISHOP] | p.pieceBB[T::DARK_BISHOP]);
                best += 300;
                if (beta >= value + 32 * depth + 600) {
                    targets &= ~p.pieceBB[T::ROOK];
                    best += 200;
                }
            }
        }
        startPicker(picker, STAGE_TACTICAL_HASH, hashMove, targets);
    } else if (depth <= 3 && value + 4 * depth < beta) {
        startPicker(picker, STAGE_GAIN_HASH, hashMove, targets, beta - value + 4 * depth + 5);
    } else {
        startPicker(picker, STAGE_HASH, hashMove, targets);
    }
}

// The table probe of a shallow node: true with the node's value when an
// entry decides it (a fail high leaves its move in the result channel); the
// hash move either way.
bool probeShallow(Position& p, int beta, int depth, int& value, uint32_t& hashMove) {
    TtProbe probe;
    probeHash(p.current->key, probe);
    hashMove = probe.hashMove;
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (e.flags & FLAG_NO_MOVES) return value = 0, true;  // stalemate: the side is not in check
        if (e.depthLower >= depth && e.valueLower >= beta) {
            p.current[1].move = e.move;
            return value = e.valueLower, true;
        }
        if (e.depthUpper >= depth && e.valueUpper < beta) return value = e.valueUpper, true;
    }
    return false;
}

// The null move of a shallow node standing at or above beta with pieces to
// move, straight into quiescence; with verification a fail high must be
// confirmed by the side to move's own quiescence without null moves. True
// when the node is done: a fail high (stored when the node has no hash
// move) or a stop, with value 0.
template <Color Us>
bool shallowNullMoveAnswers(Position& p, int beta, int depth, uint32_t hashMove, int& value) {
    PlyState& st = *p.current;
    if (st.staticValue < beta || !hasPieces<Us>(st)) return false;
    makeSearchNullMove(p);
    value = -qsearch<opposite(Us)>(p, 1 - beta, 0);
    unmakeNullMove(p);
    if (p.stop) return value = 0, true;
    if (searchSettings.verifyNullMove && value >= beta) {
        const uint8_t flags = st.pieceFlags;
        st.pieceFlags &= uint8_t(~(PF_WHITE_PIECES | PF_BLACK_PIECES));
        value = qsearch<Us>(p, beta, 0);
        st.pieceFlags = flags;
        if (p.stop) return value = 0, true;
    }
    if (value < beta) return false;
    if (!hashMove) storeLower(st.key, 0, depth, value, 0);
    return true;
}

// The moves a shallow node skips before it makes them: from the depth-th
// move on, a quiet move that has not been seen to gain enough; and a move
// that loses material in the exchange, except captures deep enough or
// taking at least as much as they risk.
template <Color Us>
bool shallowPrunedBeforeMake(const Position& p, const MovePicker& picker, uint32_t word, int beta, int depth,
                             int seen, Bitboard uncovering, bool gainPruning) {
    const PlyState& st = *p.current;
    const uint32_t move = moveId(word);
    const Square from = moveFrom(move);
    const bool uncovers = uncovering & bitOf(from);
    if (seen >= depth && picker.stage == STAGE_QUIETS && !(word & SPECIAL_KIND_OR_CHECK) && !uncovers && gainPruning &&
        p.tables->gains[p.board[from]][movePath(move)] + 2 * depth + st.staticValue < beta + 40 + 2 * seen)
        return true;
    return !(p.board[moveTo(move)] != EMPTY && (depth > 5 || (word & EVEN_OR_WINNING_CAPTURE))) && !uncovers &&
           moveKind(move) != KIND_EN_PASSANT && move != picker.hashMove && !see<Us>(p, word);
}

// The value of the child the move just made led to; false when a late move
// whose child does not promise enough is dropped (the caller takes it back).
template <Color Us>
bool shallowChildValue(Position& p, int beta, int depth, int seen, int& value) {
    constexpr Color Them = opposite(Us);
    const PlyState& child = *p.current;
    if (child.valueFinal) return value = -child.staticValue, true;
    if (childInCheck<Us>(p)) return value = -searchShallowInCheck<Them>(p, 1 - beta, depth - 1), true;
    if (seen >= depth && 2 * depth - child.staticValue < beta + seen) return false;
    value = -zeroWindowChild<Them, Deep::ALL>(p, 1 - beta, depth - 2);
    return true;
}

}  // namespace

template <Color Us>
int searchShallow(Position& p, int beta, int depth) {
    int value;
    if (answeredByWindow(beta, value)) return value;
    clearResultMove(p);
    const PlyState& st = *p.current;
    // Far below beta nothing a shallow search finds can help.
    if (st.staticValue + SHALLOW_FUTILITY_MARGIN < beta) return beta - 1;
    prefetchNullMoveChild<Us>(st, beta);
    if (answeredByPosition(p, value)) return value;
    uint32_t hashMove;
    if (probeShallow(p, beta, depth, value, hashMove)) return value;
    // Far enough above beta, the static value stands.
    if (st.staticValue - (STATIC_NULL_PER_DEPTH * depth + STATIC_NULL_OFFSET) >= beta) return st.staticValue;
    if (shallowNullMoveAnswers<Us>(p, beta, depth, hashMove, value)) return value;

    int best = std::min(beta - 1, st.staticValue);
    MovePicker picker;
    startShallowPicker<Us>(p, picker, beta, depth, hashMove, best);
    const Bitboard uncovering = st.lineBlockersOf<Us>();
    const bool gainPruning = hasPieces<Us>(st);
    int seen = 0;  // moves tried or pruned
    while (const uint32_t word = nextMove<Us>(p, picker)) {
        const uint32_t move = moveId(word);
        if (isReversal(p, move, beta)) {
            best = std::max(best, 0);
            ++seen;
            continue;
        }
        if (shallowPrunedBeforeMake<Us>(p, picker, word, beta, depth, seen, uncovering, gainPruning)) {
            ++seen;
            continue;
        }
        if (!tryMove<Us>(p, move, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW, depth)) continue;
        if (picker.stage == STAGE_GAIN_QUIETS && childInCheck<Us>(p)) {
            unmakeMove<Us>(p, move);  // tried already among the checks
            continue;
        }
        const bool searched = shallowChildValue<Us>(p, beta, depth, seen, value);
        unmakeMove<Us>(p, move);
        ++seen;
        if (!searched) continue;  // late and not promising enough
        if (p.stop) return 0;
        if (value >= beta) {
            rewardQuiet(p, move, depth);
            storeLower(st.key, move, depth, value, 0);
            return value;
        }
        best = std::max(best, value);
        penalizeQuiet(p, move, depth, beta);
    }
    if (p.stop) return 0;
    // Every move of the main sequence seen and none legal: stalemate.
    if (seen == 0 && picker.stage <= STAGE_TACTICAL_HASH) return 0;
    storeUpper(st.key, depth, best, 0);
    return best;
}

template <Color Us>
int searchShallowInCheck(Position& p, int beta, int depth) {
    constexpr Color Them = opposite(Us);
    int answer;
    if (answeredOnEntry(p, beta, answer)) return answer;
    const PlyState& st = *p.current;

    TtProbe probe;
    probeHash(st.key, probe);
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (e.flags & FLAG_NO_MOVES) return matedAt(p.height);
        if (e.depthLower && e.depthLower >= depth && e.valueLower >= beta) return e.valueLower;
        if (e.depthUpper && e.depthUpper >= depth && e.valueUpper < beta) return e.valueUpper;
    }
    const uint32_t hashMove = probe.hashMove && isPseudoLegal<Us>(p, probe.hashMove) ? probe.hashMove : 0;

    // The hash move first, then every other evasion in order.
    uint32_t list[MAX_MOVES + 1];
    const uint32_t* next = evasionsAfterHashMove<Us>(p, list, hashMove);

    const int extra = searchSettings.extraExtendInCheck ? 1 : 0;
    int best = matedAt(p.height);
    bool pruned = false;
    for (; *next; ++next) {
        const uint32_t word = *next;
        const uint32_t move = moveId(word);
        if (isReversal(p, move, beta)) {
            best = std::max(best, 0);
            continue;
        }
        // Quiet interpositions and pawn pushes that lose material.
        if (hasCheckFlag(word) && beta >= PRUNING_BETA_FLOOR && move != hashMove && !see<Us>(p, word)) {
            pruned = true;
            continue;
        }
        if (!tryMove<Us>(p, move, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW, depth)) continue;
        int value;
        if (p.current->valueFinal) value = -p.current->staticValue;
        else if (childInCheck<Us>(p)) value = -searchShallowInCheck<Them>(p, 1 - beta, depth + extra - 1);
        else value = -zeroWindowChild<Them, Deep::ALL>(p, 1 - beta, depth + extra - 2);
        unmakeMove<Us>(p, move);
        if (p.stop) return 0;
        if (value > best) {
            if (value >= beta) {
                storeLower(st.key, move, std::max(depth, 1), value, 0);
                return value;
            }
            best = value;
        }
    }
    if (p.stop) return 0;
    // A node that pruned evasions never claims to be mated.
    if (pruned && best < -VALUE_MATE_BOUND) best = beta - 1;
    storeUpper(st.key, std::max(depth, 1), best, 0);
    return best;
}

template int searchShallow<WHITE>(Position&, int, int);
template int searchShallow<BLACK>(Position&, int, int);
template int searchShallowInCheck<WHITE>(Position&, int, int);
template int searchShallowInCheck<BLACK>(Position&, int, int);

}  // namespace tarvesk
