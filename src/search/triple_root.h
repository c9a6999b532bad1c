// TripleBases at the root of a search: whether the evaluation may use them
// in this search (and between searches), and the filter that keeps only the root moves that hold
// the root's result.
#pragma once

#include "core/position.h"

namespace tarvesk {

// The two writers of tablebaseFlags.tablebaseEvalEnabled, the one switch
// of the evaluation's TripleBase probe that changes while the engine runs.

// Outside a search the evaluation may use TripleBase values: the position
// command allows them again before it evaluates its new root (a search
// whose root they resolved has left them off).
void allowTablebaseEval();

// Evaluates the root afresh with TripleBase values allowed, under a changed
// key (ROOT_EVALUATION_KEY_CHANGE, so that the evaluation cache cannot
// answer), and allows them for this search only when the root's own value
// is not final. A root its TripleBase resolves is searched with the
// ordinary evaluation, the filter below keeping the search on the moves
// that hold the result; the evaluation cache is then emptied, so that no
// tablebase value stored before answers in that search either.
void decideTablebaseEvalAtRoot(Position& root);

// With TripleBases loaded and at most five men on the board (a White pawn
// with a Black pawn directly in front counting as none), drops the root
// moves that give away the root's TripleBase result: in a won root only the
// winning moves stay, in a drawn one the moves that keep at least the draw.
// A first pass over the moves corrects the root's result where a child
// shows it better (tables that disagree with themselves); a move whose child
// has no TripleBase answer always stays, and should no move be left, the
// list stays as it was. Expects an evaluated root and its legal root list.
void filterRootMovesByTripleBase(Position& root);

}  // namespace tarvesk
