/*
 * Settles what tablebase results may do in a search: a trial evaluation of the root sets the
 * shared switch in tablebaseFlags, and the filter probes the position after each root move and
 * shrinks the list in rootSearch in place. The filter needs that list filled beforehand, and it
 * leaves the position as it found it.
 */
#include "search/triple_root.h"

#include "core/attack_info.h"
#include "core/make.h"
#include "core/move.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/root.h"
#include "tablebase/settings.h"
#include "tablebase/triple_search.h"
#include "tablebase/totalbase_root.h"

namespace tarvesk {

namespace {

constexpr int TRIPLE_ROOT_MEN_MAX = 5;

// Whether a move with the child result c stays under the root result s.
bool holdsResult(int s, int c) { return s > 0 ? c > 0 : s == 0 ? c >= 0 : true; }

}  // namespace

void allowTablebaseEval() { tablebaseFlags.tablebaseEvalEnabled = true; }

void decideTablebaseEvalAtRoot(Position& root) {
    TablebaseFlags& flags = tablebaseFlags;
    PlyState& st = *root.current;
    // XOR with the same constant after the evaluation restores the key exactly.
    st.key ^= ROOT_EVALUATION_KEY_CHANGE;
    flags.tablebaseEvalEnabled = true;
    evaluate(root, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    st.key ^= ROOT_EVALUATION_KEY_CHANGE;
    flags.tablebaseEvalEnabled = !st.valueFinal;
    // Values the evaluation stored while it could use TripleBases would
    // otherwise still answer in this search.
    if (!flags.tablebaseEvalEnabled) clearEvalCache();
}

void filterRootMovesByTripleBase(Position& root) {
    if (!tablebaseFlags.tripleBasesLoaded || reducedMenCount(root) > TRIPLE_ROOT_MEN_MAX) return;
    int s = 0;
    if (!searchTripleBase(root, s)) return;
    RootSearch& rs = rootSearch;
    bool known[ROOT_MOVES_MAX], kept[ROOT_MOVES_MAX];
    int result[ROOT_MOVES_MAX];
    for (int i = 0; i < rs.moveCount; ++i) {
        const uint32_t move = moveId(rs.moves[i].move);
        makeMove(root, move);
        computeAttacks(root);
        int child = 0;
        known[i] = searchTripleBase(root, child);
        unmakeMove(root, move);
        // The child is scored for the opponent, so a child of -1 counts as 1 here.
        result[i] = -child;
    }
    computeAttacks(root);  // the children's attack information is gone again
    // With s = 0 and results 0, 1, the second move raises s to 1, and the passes below then drop
    // the first.
    for (int i = 0; i < rs.moveCount; ++i) {
        kept[i] = !known[i] || holdsResult(s, result[i]);
        if (!known[i]) continue;
        if (result[i] > 0) s = 1;
        else if (result[i] == 0 && s < 0) s = 0;
    }
    int count = 0;
    for (int i = 0; i < rs.moveCount; ++i) count += kept[i] && (!known[i] || holdsResult(s, result[i]));
    if (count == 0) return;
    int next = 0;
    // next never passes i, so no unread move is overwritten and the order stays.
    for (int i = 0; i < rs.moveCount; ++i)
        if (kept[i] && (!known[i] || holdsResult(s, result[i]))) rs.moves[next++] = rs.moves[i];
    rs.moveCount = next;
    rs.moves[next].move = 0;
}

}  // namespace tarvesk
