// The depths and margins of the search routines below the root, named once:
// the boundaries between the node kinds, where each step of a node starts
// and stops, and the value margins its pruning compares with. Depths are in
// half-plies (one ply = 2), values in centipawns.
#pragma once

namespace tarvesk {

// The node kinds by remaining depth: a child of this depth or less is a
// quiescence node, one of SHALLOW_DEPTH_MAX or less a shallow zero-window
// node, a deeper one a deep (cut or all) node.
constexpr int QUIESCENCE_DEPTH_MAX = 1;
constexpr int SHALLOW_DEPTH_MAX = 9;

// The window, beta minus and plus this, inside which the evaluation of a
// child of a deep node is exact; a shallow or quiescence node's is narrower.
constexpr int DEEP_EVAL_WINDOW = 300;
constexpr int SHALLOW_EVAL_WINDOW = 150;

// The pruning steps of the deep nodes (the tactical picker, gain and
// exchange pruning before a move is made, late-move pruning after) apply
// below this depth; the depth margins stop doubling there.
constexpr int DEEP_PRUNING_DEPTH_END = 20;

// The singular test of the hash move, from this depth on, searches the
// other moves at the depth less half of it, by at most the reduction cap.
constexpr int SINGULAR_DEPTH_MIN = 16;
constexpr int SINGULAR_REDUCTION_MAX = 12;

// Null move: reduced by NULL_MOVE_REDUCTION, and by one half-ply more for
// every NULL_MOVE_EXCESS_STEP the static value stands above beta, up to
// NULL_MOVE_EXCESS_MAX; the verification searches NULL_VERIFY_REDUCTION
// shallower still (an exclusion node verifies only above the depth given).
constexpr int NULL_MOVE_REDUCTION = 8;
constexpr int NULL_MOVE_EXCESS_STEP = 32;
constexpr int NULL_MOVE_EXCESS_MAX = 96;
constexpr int NULL_VERIFY_REDUCTION = 2;
constexpr int EXCLUSION_VERIFY_DEPTH_MIN = 8;

// Internal iterative deepening: from IID_DEPTH_MIN on, a node without a
// hash move searches IID_REDUCTION shallower first to find one; a deep PV
// node starts PV_IID_DEEP_REDUCTION shallower, and does so also when the
// table's entry is more than PV_IID_STALE_DEPTH shallower than the node.
constexpr int IID_DEPTH_MIN = 6;
constexpr int IID_REDUCTION = 4;
constexpr int PV_IID_DEEP_REDUCTION = 8;
constexpr int PV_IID_STALE_DEPTH = 8;

// A shallow node whose static value stands more than this below beta fails
// low at once; one whose static value stands at least
// STATIC_NULL_PER_DEPTH × depth + STATIC_NULL_OFFSET above beta returns it.
constexpr int SHALLOW_FUTILITY_MARGIN = 1125;
constexpr int STATIC_NULL_PER_DEPTH = 10;
constexpr int STATIC_NULL_OFFSET = 70;

// A deep node standing far below beta searches only captures and checks:
// when beta - static value is at least TACTICAL_SHORTFALL_PER_DEPTH × depth
// less the node's offset; at a further TACTICAL_PAWN_OFFSET closer the
// captures of pawns are left out too.
constexpr int TACTICAL_SHORTFALL_PER_DEPTH = 48;
constexpr int TACTICAL_OFFSET_CUT = 240;
constexpr int TACTICAL_OFFSET_ALL = 192;
constexpr int TACTICAL_PAWN_OFFSET = 96;

// Gain pruning at a deep node: from the move after GAIN_PRUNING_MOVES_MIN
// on, a quiet move whose gain, plus the depth margin of the node's kind and
// the static value, stays below the futility bar is skipped; the bar starts
// at beta + the offset and rises by the step with every move.
constexpr int GAIN_PRUNING_MOVES_MIN = 5;
constexpr int GAIN_MARGIN_CUT = 1;
constexpr int GAIN_MARGIN_ALL = 5;
constexpr int GAIN_MARGIN_EXCLUSION = 6;
constexpr int FUTILITY_BAR_OFFSET = 35;
constexpr int FUTILITY_BAR_OFFSET_EXCLUSION = 30;
constexpr int FUTILITY_BAR_STEP = 2;

// The depth margin (a base that doubles with depth) of exchange pruning at
// all and exclusion nodes, which skips a quiet move that loses material
// while the static value plus the margin stays below beta + the exchange
// margin, and of late-move pruning.
constexpr int LATE_MARGIN_BASE = 2;
constexpr int EXCHANGE_PRUNING_MARGIN = 125;

// A late quiet move of a deep node is dropped after it is made when the
// child's static value, less the depth margin, stays below beta + the
// move's number less this.
constexpr int LATE_PRUNING_OFFSET = 15;

// A PV node reduces late quiet moves a little: from this depth on, only in
// a window narrower than this, after this many moves searched or skipped.
constexpr int PV_REDUCTION_DEPTH_MIN = 10;
constexpr int PV_REDUCTION_WINDOW_MAX = 100;
constexpr int PV_REDUCTION_MOVES_MIN = 3;

// The least remaining depth at which each kind of node offers its moves to
// idle threads.
constexpr int SPLIT_DEPTH_PV = 10;
constexpr int SPLIT_DEPTH_ALL = 12;
constexpr int SPLIT_DEPTH_CUT = 14;
// The root (its depth is the iteration's) offers its moves after the first.
constexpr int SPLIT_DEPTH_ROOT = 8;

}  // namespace tarvesk
