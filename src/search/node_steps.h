// The steps every search routine below the root shares: making a move and
// evaluating the child, the tests that skip or prune a move before it is
// made, and the choice of the child routine by its depth and check status.
// Included by the search routines' own files and the split points' move
// loops (split_loops.cpp) only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/make.h"
#include "core/move.h"
#include "core/movegen.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "search/margins.h"
#include "search/move_picker.h"
#include "search/search_make.h"
#include "search/search_nodes.h"
#include "search/syzygy_search.h"
#include "search/tt.h"

namespace tarvesk::nodeSteps {

// A zero-window routine given a beta beyond this returns it at once.
constexpr int ZERO_WINDOW_LIMIT = VALUE_INFINITE - 1;
// Bits 13 to 15 of a word: a special kind (castling, en passant, promotion) or a check.
constexpr uint32_t SPECIAL_KIND_OR_CHECK = 0xE000;
// Set on the hash move's word in a list that is taken best first.
constexpr uint32_t HASH_MOVE_MARK = 0xFFFF0000;
// Below this beta the in-check routines prune nothing: a mate score is at stake.
constexpr int PRUNING_BETA_FLOOR = -24999;

// Asks for the table bucket of the position just reached while the
// evaluation runs, so that the child's probe finds it in the cache; for the
// evaluation cache's slot, which the evaluation reads first; and for the
// pawn hash slot, which a full evaluation reads next.
//
// Forced inline: GCC takes a function of nothing but prefetches for one
// without effect, and when it does not inline such a function early it
// drops its calls as dead code, prefetches and all.
[[gnu::always_inline]] inline void prefetchChildTables(const Position& p) {
    __builtin_prefetch(bucketOf(p.current->key));
    __builtin_prefetch(&evalCacheSlot(p, p.current->key));
    __builtin_prefetch(&pawnHash.entries[p.current->pawnKey & pawnHash.indexMask]);
}

// The search's make with the record's node limit.
template <Color Us>
inline void makeSearchMove(Position& p, uint32_t move) {
    searchMakeMove<Us>(p, move);
    prefetchChildTables(p);
    if (p.nodes >= nodeLimit.stopAtNodes) p.stop = 1;
}

inline void makeSearchNullMove(Position& p) {
    makeNullMove(p);
    prefetchChildTables(p);
    if (p.nodes >= nodeLimit.stopAtNodes) p.stop = 1;
}

// Makes the move and evaluates the child with the window [low, high] (the
// mover's view). Returns false, with the move taken back, when it leaves the
// mover's king attacked. A node that has `depth` half-plies left (0 in the
// quiescence search) lets the Syzygy tables answer for the child, which
// counts one ply less.
template <Color Us>
inline bool tryMove(Position& p, uint32_t move, int low, int high, int depth = 0) {
    makeSearchMove<Us>(p, move);
    evaluate(p, low, high, move);
    if (p.current->checkersOf<Us>()) {
        unmakeMove<Us>(p, move);
        return false;
    }
    probeSyzygyAfterMove(p, depth - 2);
    return true;
}

// After tryMove: the side now to move is in check.
template <Color Us>
inline bool childInCheck(const Position& p) {
    return p.current->checkersOf<opposite(Us)>() != 0;
}

// Us has a knight, bishop, rook or queen: a null move is allowed.
template <Color Us>
inline bool hasPieces(const PlyState& st) {
    return (st.pieceFlags & piecesFlagOf(Us)) != 0;
}

// A node that will try the null move (it stands at or above beta with
// pieces to move) asks for the bucket of the null move's child on entry:
// that child probes the table at once, with no evaluation between the make
// and the probe to cover the wait.
template <Color Us>
inline void prefetchNullMoveChild(const PlyState& st, int beta) {
    if (st.staticValue >= beta && hasPieces<Us>(st)) __builtin_prefetch(bucketOf(keyAfterNullMove(st)));
}

// The move takes back the move this side played two plies ago onto an empty
// square; with both moves reversible it can at best repeat the position,
// which scores 0, not above a positive bound.
inline bool isReversal(const Position& p, uint32_t move, int bound) {
    const PlyState& st = *p.current;
    if (bound <= 0 || st.reversible < 2) return false;
    const uint32_t earlier = p.current[-1].move;
    return moveFrom(move) == moveTo(earlier) && moveTo(move) == moveFrom(earlier) && p.board[moveTo(move)] == EMPTY;
}

// A pawn move of Us onto a square of the given rank (1 to 8, Us's view) or
// higher with no enemy pawn ahead of it on its own or a neighbouring file.
// Called before the move is made.
template <Color Us>
inline bool passedPawnMove(const Position& p, uint32_t move, int rank) {
    const Square to = moveTo(move);
    return p.board[moveFrom(move)] == Side<Us>::PAWN && Side<Us>::relativeRankOf(to) >= rank - 1 &&
           !(attackTables.passedMask[Us][to] & p.pieceBB[Side<opposite(Us)>::PAWN]);
}

// The move takes something (en passant included). Called before it is made.
inline bool isCapture(const Position& p, uint32_t move) {
    return p.board[moveTo(move)] != EMPTY || moveKind(move) == KIND_EN_PASSANT;
}

// What a PV node (and a PV split point) knows of a move before it is made,
// for the move's extension.
struct PvMoveFacts {
    bool capture;
    bool farPassedPawn;  // a passed-pawn push to the sixth rank or beyond
    bool passedPawn;     // ... to the fourth rank or beyond
};

template <Color Us>
inline PvMoveFacts pvMoveFacts(const Position& p, uint32_t move) {
    return {isCapture(p, move), passedPawnMove<Us>(p, move, 6), passedPawnMove<Us>(p, move, 4)};
}

// The extension of a move at a PV node, in half-plies: a full ply for a
// far passed-pawn push, half a ply for a capture, a check, a passed-pawn
// push or (with the option) an evasion.
inline int pvMoveExtension(const PvMoveFacts& facts, bool givesCheck, bool evasion) {
    if (facts.farPassedPawn) return 2;
    return facts.capture || givesCheck || evasion || facts.passedPawn ? 1 : 0;
}

inline int floorLog2(int x) { return std::bit_width(unsigned(x)) - 1; }

// The reduction of a move at a PV node (and a PV split point), in
// half-plies: mild, only for a quiet move without extension from the
// fourth move searched or skipped on, in a narrow window.
inline int pvReduction(int moveExtension, int searched, int stage, int alpha, int beta, int depth) {
    if (moveExtension != 0 || searched < PV_REDUCTION_MOVES_MIN || stage != STAGE_QUIETS) return 0;
    if (beta - alpha >= PV_REDUCTION_WINDOW_MAX || depth < PV_REDUCTION_DEPTH_MIN) return 0;
    return floorLog2(searched + 1) - 1;
}

// What a node answers before it looks at anything, in three steps that
// every routine below the root takes in this order:
// - a window beyond the values a search returns answers itself;
// - a node with a result-move channel clears it (searchPv, the shallow and
//   deep zero-window nodes: the caller may read it whatever the answer);
// - a stop or a draw by rule gives 0, and at the search ceiling the static
//   value stands.
// Each returns true when the node is done, with its value.
inline bool answeredByWindow(int beta, int& value) {
    if (beta < -ZERO_WINDOW_LIMIT) return value = -ZERO_WINDOW_LIMIT, true;
    if (beta > ZERO_WINDOW_LIMIT) return value = ZERO_WINDOW_LIMIT, true;
    return false;
}

inline bool answeredByWindow(int alpha, int beta, int& value) {
    if (beta < -VALUE_INFINITE) return value = -VALUE_INFINITE, true;
    if (alpha > VALUE_INFINITE) return value = VALUE_INFINITE, true;
    return false;
}

inline void clearResultMove(Position& p) { p.current[1].move = 0; }

inline bool answeredByPosition(const Position& p, int& value) {
    if (p.stop || isDrawByRule(p)) return value = 0, true;
    if (atSearchCeiling(p)) return value = p.current->staticValue, true;
    return false;
}

// The entry steps of a routine; with ResultMove::CLEAR the routine has a
// result-move channel. A shallow node's futility test comes between the
// channel and the position (searchShallow takes the steps one by one).
enum class ResultMove { KEEP, CLEAR };

template <ResultMove R = ResultMove::KEEP>
inline bool answeredOnEntry(Position& p, int beta, int& value) {
    if (answeredByWindow(beta, value)) return true;
    if constexpr (R == ResultMove::CLEAR) clearResultMove(p);
    return answeredByPosition(p, value);
}

template <ResultMove R = ResultMove::KEEP>
inline bool answeredOnEntry(Position& p, int alpha, int beta, int& value) {
    if (answeredByWindow(alpha, beta, value)) return true;
    if constexpr (R == ResultMove::CLEAR) clearResultMove(p);
    return answeredByPosition(p, value);
}

// A pruning margin that doubles with every half-ply of depth above
// MARGIN_DEPTH_MIN. The steps that use it stop at DEEP_PRUNING_DEPTH_END,
// but nodes compute it at any depth: the doubling is held there so that
// deep nodes (a small ending passes depth 38 in milliseconds) never shift
// past the width of an int.
constexpr int MARGIN_DEPTH_MIN = 6;
inline int depthMargin(int base, int depth) {
    return base << (std::clamp(depth, MARGIN_DEPTH_MIN, DEEP_PRUNING_DEPTH_END) - MARGIN_DEPTH_MIN);
}

// Marks the hash move in a generated list so that it is taken first.
inline void markHashMove(uint32_t* list, uint32_t hashMove) {
    if (!hashMove) return;
    for (; *list; ++list)
        if (moveId(*list) == hashMove) *list |= HASH_MOVE_MARK;
}

// The kind of a deep zero-window child.
enum class Deep { CUT, ALL };

// The zero-window child of a move that does not give check, by its depth:
// quiescence, a shallow node or the given deep routine.
template <Color Them, Deep Kind>
inline int zeroWindowChild(Position& p, int beta, int depth) {
    if (depth <= QUIESCENCE_DEPTH_MAX) return qsearch<Them>(p, beta, 0);
    if (depth <= SHALLOW_DEPTH_MAX) return searchShallow<Them>(p, beta, depth);
    return Kind == Deep::CUT ? searchCut<Them>(p, beta, depth) : searchAll<Them>(p, beta, depth);
}

// The zero-window child of a move that gives check, by its depth.
template <Color Them, Deep Kind>
inline int inCheckChild(Position& p, int beta, int depth) {
    if (depth <= SHALLOW_DEPTH_MAX) return searchShallowInCheck<Them>(p, beta, depth);
    return Kind == Deep::CUT ? searchCutInCheck<Them>(p, beta, depth) : searchAllInCheck<Them>(p, beta, depth);
}

// The value of a PV child the move just made led to: the full window for
// the hash move and a quiescence child; the others a zero window first (at
// the reduced depth newDepth), re-searched with the full window at the
// unreduced depth when they beat alpha. confirm() is asked before that
// re-search; a split point whose work no longer counts declines it, and the
// zero-window bound is returned (the caller drops it).
template <Color Us, typename Confirm>
inline int pvChildValue(Position& p, int alpha, int beta, int newDepth, int reduction, bool givesCheck,
                        bool fullWindow, Confirm confirm) {
    constexpr Color Them = opposite(Us);
    if (p.current->valueFinal) return -p.current->staticValue;
    if (fullWindow || newDepth <= QUIESCENCE_DEPTH_MAX) return -searchPv<Them>(p, -beta, -alpha, newDepth, givesCheck);
    const int value = givesCheck ? -inCheckChild<Them, Deep::CUT>(p, -alpha, newDepth)
                                 : -zeroWindowChild<Them, Deep::CUT>(p, -alpha, newDepth);
    if (value <= alpha || !confirm()) return value;
    return -searchPv<Them>(p, -beta, -alpha, newDepth + reduction, givesCheck);
}

// The moves of a zero-window node in check, in the order it tries them:
// the hash move first (when there is one), then every other evasion by
// orderEvasions. list holds MAX_MOVES + 1 words; returns the first move.
template <Color Us>
inline const uint32_t* evasionsAfterHashMove(const Position& p, uint32_t* list, uint32_t hashMove) {
    list[0] = hashMove;
    generateEvasions<Us>(p, list + 1, ~Bitboard(0));
    orderEvasions(p, list + 1, hashMove, HashMoveRule::DROP);
    return hashMove ? list : list + 1;
}

}  // namespace tarvesk::nodeSteps
