#include "search/syzygy_search.h"

#include <algorithm>

#include "core/bitboard.h"
#include "core/move.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/root.h"
#include "search/tt.h"
#include "search/values.h"
#include "tablebase/settings.h"

namespace tarvesk {

SyzygyRoot syzygyRoot;

namespace {

// The move that led here captured or moved a pawn: the fifty-move count is 0
// under every rule (castling resets the engine's own count but not the rule's).
bool reachedByZeroingMove(const PlyState& st) { return st.reversible == 0 && moveKind(st.move) != KIND_CASTLING; }

int resultValue(Position& p, int result) {
    int scale = 0;
    return tablebaseValue(p, result, lookupMaterial(p, scale));
}

// A root move with what the tables say of it, and its place in the list.
struct RankedMove {
    RootMove entry;
    SyzygyWdl wdl;
    int result;
    int dtz;
    int index;
};

// Better first: the tables' own grade, then among wins the quicker, among
// losses the slower distance, then the list's order.
bool ranksBefore(const RankedMove& a, const RankedMove& b) {
    if (a.wdl != b.wdl) return a.wdl > b.wdl;
    if (a.dtz != b.dtz && a.wdl != SyzygyWdl::DRAW) return a.wdl > SyzygyWdl::DRAW ? a.dtz < b.dtz : a.dtz > b.dtz;
    return a.index < b.index;
}

}  // namespace

bool probeSyzygyChild(Position& p, int depth) {
    PlyState& st = *p.current;
    if (st.valueFinal || st.castling || depth < SYZYGY_PLY * tablebaseSettings.syzygyProbeDepth) return false;
    if (!reachedByZeroingMove(st) || popCount(p.occupied) > syzygyTables.probeMen) return false;
    int result = 0;
    if (!probeSyzygyWdl(p, result)) return false;
    st.staticValue = resultValue(p, result);
    st.valueFinal = VALUE_FINAL_SYZYGY;
    p.tbHits += 1;
    storeExact(st.key, 0, std::max(depth, 1), st.staticValue, FLAG_EXACT);
    return true;
}

void filterRootMovesBySyzygy(Position& root) {
    syzygyRoot = SyzygyRoot{};
    RootSearch& rs = rootSearch;
    if (syzygyTables.probeMen == 0 || rs.moveCount == 0 || root.current->castling ||
        popCount(root.occupied) > syzygyTables.probeMen)
        return;
    SyzygyMove answers[MAX_MOVES];
    const int answerCount = probeSyzygyRoot(root, answers);
    if (answerCount <= 0) return;
    RankedMove ranked[ROOT_MOVES_MAX];
    int best = -1;
    for (int i = 0; i < rs.moveCount; ++i) {
        const SyzygyMove* answer = std::find_if(answers, answers + answerCount, [&](const SyzygyMove& a) {
            return a.move == moveId(rs.moves[i].move);
        });
        if (answer == answers + answerCount) return;  // a move the tables do not know: no filter
        ranked[i] = {rs.moves[i], answer->wdl, syzygyResult(answer->wdl), answer->dtz, i};
        best = std::max(best, ranked[i].result);
    }
    RankedMove* end = std::remove_if(ranked, ranked + rs.moveCount, [&](const RankedMove& m) { return m.result != best; });
    std::sort(ranked, end, ranksBefore);
    rs.moveCount = int(end - ranked);
    for (int i = 0; i < rs.moveCount; ++i) rs.moves[i] = ranked[i].entry;
    rs.moves[rs.moveCount].move = 0;
    syzygyRoot = {true, best, resultValue(root, best)};
}

PvLine syzygyShownLine(const PvLine& line) {
    const SyzygyRoot& root = syzygyRoot;
    if (!root.decided) return line;
    const int v = line.value;
    const int shown = root.result > 0   ? (v > TABLEBASE_VALUE_BOUND ? v : root.value)
                      : root.result < 0 ? (v < -TABLEBASE_VALUE_BOUND ? v : root.value)
                                        : 0;
    if (shown == v) return line;
    return {line.move, shown, -VALUE_INFINITE, VALUE_INFINITE, line.depth};
}

}  // namespace tarvesk
