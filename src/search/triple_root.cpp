#include "search/triple_root.h"

#include "core/attack_info.h"
#include "core/make.h"
#include "core/move.h"
#include "eval/evaluate.h"
#include "search/root.h"
#include "tablebase/tablebase.h"
#include "tablebase/totalbase_root.h"

namespace tarvesk {

namespace {

constexpr uint64_t CACHE_DODGING_KEY = 0x9E3779B97F4A7C15ULL;
constexpr int TRIPLE_ROOT_MEN_MAX = 5;

// Whether a move with the child result c stays under the root result s.
bool holdsResult(int s, int c) { return s > 0 ? c > 0 : s == 0 ? c >= 0 : true; }

}  // namespace

void decideTablebaseEvalAtRoot(Position& root) {
    TablebaseFlags& flags = tablebaseFlags;
    flags.tablebaseEvalEnabled = true;
    if (!flags.tripleBasesLoaded) return;
    PlyState& st = *root.current;
    const uint64_t key = st.key;
    st.key ^= CACHE_DODGING_KEY;
    evaluate(root, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    st.key = key;
    flags.tablebaseEvalEnabled = !st.valueFinal;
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
        result[i] = -child;
    }
    computeAttacks(root);  // the children's attack information is gone again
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
    for (int i = 0; i < rs.moveCount; ++i)
        if (kept[i] && (!known[i] || holdsResult(s, result[i]))) rs.moves[next++] = rs.moves[i];
    rs.moveCount = next;
    rs.moves[next].move = 0;
}

}  // namespace tarvesk
