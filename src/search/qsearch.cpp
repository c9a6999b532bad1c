// Quiescence: captures (and near the horizon quiet checks and gaining quiet
// moves) below the zero-window and PV nodes, so that the static value is
// only trusted in quiet positions. Every table store here uses depth 1.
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

// The enemy pieces worth capturing when the side to move stands `shortfall`
// below its bound: pawns go below 160, minor pieces below 500, rooks below
// 800. The king is never a target.
template <Color Us>
Bitboard captureTargets(const Position& p, int shortfall) {
    using T = Side<opposite(Us)>;
    Bitboard targets = p.pieceBB[T::PIECES] & ~p.pieceBB[T::KING];
    if (shortfall > 160) {
        targets &= ~p.pieceBB[T::PAWN];
        if (shortfall > 500) {
            targets &= ~(p.pieceBB[T::KNIGHT] | p.pieceBB[T::LIGHT_BISHOP] | p.pieceBB[T::DARK_BISHOP]);
            if (shortfall > 800) targets &= ~p.pieceBB[T::ROOK];
        }
    }
    return targets;
}

// The value of a zero-window child that the move just made led to.
template <Color Us>
inline int zeroWindowChildValue(Position& p, int beta, int depth) {
    constexpr Color Them = opposite(Us);
    if (p.current->valueFinal) return -p.current->staticValue;
    return childInCheck<Us>(p) ? -qsearchInCheck<Them>(p, 1 - beta, depth) : -qsearch<Them>(p, 1 - beta, depth);
}

template <Color Us>
inline int pvChildValue(Position& p, int alpha, int beta, int depth) {
    constexpr Color Them = opposite(Us);
    if (p.current->valueFinal) return -p.current->staticValue;
    return childInCheck<Us>(p) ? -qsearchPvInCheck<Them>(p, -beta, -alpha, depth)
                               : -qsearchPv<Them>(p, -beta, -alpha, depth);
}

// The state of a PV quiescence node's window while its moves are tried.
struct PvWindow {
    int alpha;
    int beta;
    int best;
    uint32_t bestMove;
};

// Tries one move at a PV quiescence node. Returns true when the node is
// done: the move failed high, or the search is stopping (stopped is set).
template <Color Us>
bool tryPvMove(Position& p, uint32_t move, int depth, PvWindow& w, bool& stopped) {
    if (!tryMove<Us>(p, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) return false;
    const int value = pvChildValue<Us>(p, w.alpha, w.beta, depth);
    unmakeMove<Us>(p, move);
    if (p.stop) return stopped = true;
    if (value <= w.best) return false;
    w.best = value;
    if (value <= w.alpha) return false;
    w.bestMove = move;
    if (value >= w.beta) {
        storeLower(p.current->key, move, 1, value, 0);
        return true;
    }
    w.alpha = value;
    return false;
}

// The end of a PV quiescence node: exact when a move raised alpha.
inline int finishPvNode(const Position& p, const PvWindow& w) {
    if (p.stop) return 0;
    if (w.bestMove) storeExact(p.current->key, w.bestMove, 1, w.best, FLAG_EXACT);
    else storeUpper(p.current->key, 1, w.best, 0);
    return w.best;
}

// Probe of the zero-window quiescence routines: a bound that decides the
// node is returned in value. No age refresh.
inline bool probeZeroWindow(uint64_t key, int beta, int noMovesValue, int& value, uint32_t& hashMove) {
    TtProbe probe;
    probeHash(key, probe);
    hashMove = probe.hashMove;
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (e.flags & FLAG_NO_MOVES) return value = noMovesValue, true;
        if (e.depthLower && e.valueLower >= beta) return value = e.valueLower, true;
        if (e.depthUpper && e.valueUpper < beta) return value = e.valueUpper, true;
    }
    return false;
}

inline bool probePv(uint64_t key, int alpha, int beta, int noMovesValue, int& value, uint32_t& hashMove) {
    TtProbe probe;
    probeHash(key, probe);
    hashMove = probe.hashMove;
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (e.flags & FLAG_NO_MOVES) return value = noMovesValue, true;
        if (e.flags & FLAG_EXACT) return value = e.valueUpper, true;
        if (e.depthLower && e.valueLower >= beta) return value = e.valueLower, true;
        if (e.depthUpper && e.valueUpper <= alpha) return value = e.valueUpper, true;
    }
    return false;
}

}  // namespace

template <Color Us>
int qsearch(Position& p, int beta, int depth) {
    int value;
    if (answeredOnEntry(p, beta, value)) return value;
    const PlyState& st = *p.current;
    uint32_t hashMove;
    if (probeZeroWindow(st.key, beta, 0, value, hashMove)) return value;

    int best = st.staticValue + 5;
    if (best >= beta) return best;
    const Bitboard targets = captureTargets<Us>(p, beta - best);
    if (best < beta - 160 && (p.pieceBB[Side<opposite(Us)>::PAWN] & st.attacksBy<Us>())) best = st.staticValue + 165;

    uint32_t list[MAX_MOVES];
    generateCaptures<Us>(p, list, targets);
    markHashMove(list, hashMove);
    const Bitboard uncovering = st.lineBlockersOf<Us>();
    // Searches one move: true when the node is done, with its result in value
    // (a stop, or a fail high, which is stored).
    auto searchMove = [&](uint32_t move) {
        if (!tryMove<Us>(p, move, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW)) return false;
        value = zeroWindowChildValue<Us>(p, beta, depth - 1);
        unmakeMove<Us>(p, move);
        if (p.stop) return value = 0, true;
        if (value <= best) return false;
        if (value >= beta) {
            storeLower(st.key, move, 1, value, 0);
            return true;
        }
        best = value;
        return false;
    };
    for (int i = 0; uint32_t word = selectBest(list, i); ++i) {
        const uint32_t move = moveId(word);
        if (!(word & EVEN_OR_WINNING_CAPTURE) && !(uncovering & bitOf(moveFrom(move))) && !see<Us>(p, word))
            continue;
        if (searchMove(move)) return value;
    }

    if (depth >= -1 && st.staticValue >= beta - (12 << (depth + 4)) - 100) {
        generateQuietChecks<Us>(p, list, targets);
        for (const uint32_t* m = list; *m; ++m)
            if (searchMove(moveId(*m))) return value;
    }
    if (p.stop) return 0;
    storeUpper(st.key, 1, best, 0);
    return best;
}

template <Color Us>
int qsearchInCheck(Position& p, int beta, int depth) {
    using T = Side<opposite(Us)>;
    int value;
    if (answeredOnEntry(p, beta, value)) return value;
    const PlyState& st = *p.current;
    uint32_t hashMove;
    if (probeZeroWindow(st.key, beta, matedAt(p.height), value, hashMove)) return value;

    // Standing below beta, only captures can help; far below, only captures
    // of pieces. At or above beta every evasion is searched and the node is
    // mated unless one of them is legal.
    int best = st.staticValue + 10;
    Bitboard targets = ~Bitboard(0);
    if (best < beta) {
        targets = p.pieceBB[T::PIECES];
        if (best < beta - 200) {
            best = st.staticValue + 210;
            targets &= ~p.pieceBB[T::PAWN];
            if (best < beta - 500)
                targets &= ~(p.pieceBB[T::KNIGHT] | p.pieceBB[T::LIGHT_BISHOP] | p.pieceBB[T::DARK_BISHOP]);
        }
    } else {
        best = matedAt(p.height);
    }

    uint32_t list[MAX_MOVES];
    const uint32_t* end = generateEvasions<Us>(p, list, targets);
    // A single reply does not use up quiescence depth.
    const int childDepth = end - list > 1 ? depth - 1 : depth;
    markHashMove(list, hashMove);
    const bool mayPrune = beta >= PRUNING_BETA_FLOOR;
    const bool gainPruning = mayPrune && hasPieces<Us>(st);
    bool pruned = false;
    for (int i = 0; uint32_t word = selectBest(list, i); ++i) {
        const uint32_t move = moveId(word);
        if (move != hashMove && mayPrune) {
            if (hasCheckFlag(word) && !see<Us>(p, word)) {
                pruned = true;
                continue;
            }
            if (gainPruning && isQuietMove(p, move) &&
                p.tables->gains[p.board[moveFrom(move)]][movePath(move)] + st.staticValue < beta + 25) {
                pruned = true;
                continue;
            }
        }
        if (!tryMove<Us>(p, move, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW)) continue;
        value = zeroWindowChildValue<Us>(p, beta, childDepth);
        unmakeMove<Us>(p, move);
        if (p.stop) return 0;
        if (value >= beta) {
            storeLower(st.key, move, 1, value, 0);
            return value;
        }
        best = std::max(best, value);
    }
    // A node that pruned evasions never claims to be mated.
    if (pruned && best < -VALUE_MATE_BOUND) best = beta - 1;
    if (p.stop) return 0;
    storeUpper(st.key, 1, best, 0);
    return best;
}

template <Color Us>
int qsearchPv(Position& p, int alpha, int beta, int depth) {
    int value;
    if (answeredOnEntry(p, alpha, beta, value)) return value;
    const PlyState& st = *p.current;
    uint32_t hashMove;
    if (probePv(st.key, alpha, beta, 0, value, hashMove)) return value;

    PvWindow w{alpha, beta, st.staticValue + 5, 0};
    if (w.best >= beta) return w.best;
    Bitboard targets = captureTargets<Us>(p, 0);
    if (w.best > w.alpha) {
        w.alpha = w.best;
    } else if (w.best < w.alpha - 160) {
        targets = captureTargets<Us>(p, w.alpha - w.best);
        w.best = st.staticValue + 165;
    }

    uint32_t list[MAX_MOVES];
    uint32_t badCaptures[MAX_MOVES];
    int badCount = 0;
    bool stopped = false;
    generateCaptures<Us>(p, list, targets);
    markHashMove(list, hashMove);
    for (int i = 0; uint32_t word = selectBest(list, i); ++i) {
        const uint32_t move = moveId(word);
        if (!(word & EVEN_OR_WINNING_CAPTURE) && !see<Us>(p, word)) {
            badCaptures[badCount++] = move;
            continue;
        }
        if (tryPvMove<Us>(p, move, depth - 1, w, stopped)) return stopped ? 0 : w.best;
    }
    // On the first quiescence ply the losing captures get their chance too.
    if (depth > 0)
        for (int k = 0; k < badCount; ++k)
            if (tryPvMove<Us>(p, badCaptures[k], depth - 1, w, stopped)) return stopped ? 0 : w.best;

    if (depth >= -2 && st.staticValue >= w.alpha - (12 << (depth + 5)) - 100) {
        generateQuietChecks<Us>(p, list, targets);
        for (const uint32_t* m = list; *m; ++m)
            if (tryPvMove<Us>(p, moveId(*m), depth - 1, w, stopped)) return stopped ? 0 : w.best;
    }

    // Quiet moves whose positional gain could lift the value above alpha.
    if (depth >= 0 && st.staticValue + 150 >= w.alpha) {
        generateGainQuiets<Us>(p, list, w.alpha - st.staticValue, p.tables->gains);
        for (const uint32_t* m = list; *m; ++m) {
            const uint32_t move = moveId(*m);
            if (!tryMove<Us>(p, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) continue;
            if (childInCheck<Us>(p) || -p.current->staticValue < w.alpha) {
                unmakeMove<Us>(p, move);
                continue;
            }
            value = p.current->valueFinal ? -p.current->staticValue : -qsearchPv<opposite(Us)>(p, -beta, -w.alpha, 0);
            unmakeMove<Us>(p, move);
            if (p.stop) return 0;
            if (value > w.best) w.best = value;
            if (value > w.alpha) {
                w.bestMove = move;
                storeLower(st.key, move, 1, value, 0);
                if (value >= beta) return value;
                w.alpha = value;
            }
        }
    }
    return finishPvNode(p, w);
}

template <Color Us>
int qsearchPvInCheck(Position& p, int alpha, int beta, int depth) {
    using T = Side<opposite(Us)>;
    int value;
    if (answeredOnEntry(p, alpha, beta, value)) return value;
    const PlyState& st = *p.current;
    uint32_t hashMove;
    if (probePv(st.key, alpha, beta, matedAt(p.height), value, hashMove)) return value;

    PvWindow w{alpha, beta, st.staticValue + 10, 0};
    Bitboard targets = ~Bitboard(0);
    if (w.best < alpha) {
        targets = p.pieceBB[T::PIECES];
        if (w.best < alpha - 200) {
            w.best = st.staticValue + 210;
            targets &= ~p.pieceBB[T::PAWN];
            if (w.best < alpha - 500)
                targets &= ~(p.pieceBB[T::KNIGHT] | p.pieceBB[T::LIGHT_BISHOP] | p.pieceBB[T::DARK_BISHOP]);
        }
    } else {
        w.best = matedAt(p.height);
    }

    uint32_t list[MAX_MOVES];
    const uint32_t* end = generateEvasions<Us>(p, list, targets);
    const int childDepth = end - list > 1 ? depth - 1 : depth;
    markHashMove(list, hashMove);
    bool stopped = false;
    for (int i = 0; uint32_t word = selectBest(list, i); ++i)
        if (tryPvMove<Us>(p, moveId(word), childDepth, w, stopped)) return stopped ? 0 : w.best;
    return finishPvNode(p, w);
}

template int qsearch<WHITE>(Position&, int, int);
template int qsearch<BLACK>(Position&, int, int);
template int qsearchInCheck<WHITE>(Position&, int, int);
template int qsearchInCheck<BLACK>(Position&, int, int);
template int qsearchPv<WHITE>(Position&, int, int, int);
template int qsearchPv<BLACK>(Position&, int, int, int);
template int qsearchPvInCheck<WHITE>(Position&, int, int, int);
template int qsearchPvInCheck<BLACK>(Position&, int, int, int);

}  // namespace tarvesk
