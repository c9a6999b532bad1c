// Nodes on or near the principal variation: a full (alpha, beta) window and
// an exact value when it lies inside. Only exact and PV-flagged table
// entries end such a node; it finds a first move by internal iterative
// deepening with a widened window, extends single replies to check and
// singular hash moves, and searches every move after the first with a zero
// window first, re-searching with the full window the ones that beat alpha.
#include <algorithm>

#include "core/movegen.h"
#include "search/move_picker.h"
#include "search/node_steps.h"
#include "search/settings.h"
#include "search/time_control.h"
#include "search/tt.h"
#include "smp/split.h"
#include "smp/threads.h"

namespace tarvesk {

using namespace nodeSteps;

namespace {

// What the table says about a PV node.
struct PvProbe {
    bool decided;       // value is the node's result
    int value;
    uint32_t hashMove;
    int deepest;        // the largest depth of a matching entry
};

PvProbe probePvNode(Position& p, int alpha, int beta, int depth, bool inCheck) {
    TtProbe probe;
    probeHash(p.current->key, probe);
    PvProbe result{false, 0, probe.hashMove, 0};
    p.current[1].move = uint16_t(probe.hashMove);
    // In an untimed search the principal variation is searched out rather
    // than cut from the table.
    const bool exactEnds = !(timeControl.untimedSearch && searchSettings.tryPvInAnalysis);
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (e.flags & FLAG_NO_MOVES) return {true, inCheck ? matedAt(p.height) : 0, 0, 0};
        const int m = std::max(e.depthLower, e.depthUpper);
        if ((e.flags & FLAG_EXACT) && m >= depth) {
            refreshEntry(probe.bucket[probe.slot[k]]);
            if (exactEnds) return {true, e.valueLower, probe.hashMove, m};
        }
        result.deepest = std::max(result.deepest, m);
        // Bounds without a PV flag never end a PV node.
        if (e.depthLower > e.depthUpper) {
            if ((e.flags & FLAG_PV_LOWER) && m >= depth && e.valueLower >= beta) return {true, beta, 0, 0};
        } else if ((e.flags & FLAG_PV_UPPER) && m >= depth && e.valueUpper <= alpha) {
            return {true, alpha, 0, 0};
        }
    }
    return result;
}

// Internal iterative deepening with the window widened by the depth: a
// first move for a node without one, or a better one when the table's entry
// is much shallower than the node. Returns false when the search is stopping.
template <Color Us>
bool iterativeDeepening(Position& p, int alpha, int beta, int depth, bool inCheck, int deepest, uint32_t& hashMove) {
    const int low = alpha - depth, high = beta + depth;
    auto searchAt = [&](int d) {
        const int value = searchPv<Us>(p, low, high, d, inCheck);
        if (value > low) hashMove = p.current[1].move;
        return value > low;
    };
    if (!hashMove && depth >= 6 && depth <= 9) {
        searchAt(depth - 4);
        return !p.stop;
    }
    if (depth >= 10 && (!hashMove || depth > deepest + 8)) {
        const bool hadMove = hashMove != 0;
        const bool found = searchAt(depth - 8);
        if (p.stop) return false;
        if (found || hadMove) searchAt(depth - 4);
        return !p.stop;
    }
    return true;
}

}  // namespace

template <Color Us>
int searchPv(Position& p, int alpha, int beta, int depth, bool inCheck) {
    using T = Side<opposite(Us)>;
    constexpr Color Them = opposite(Us);
    if (beta < -VALUE_INFINITE) return -VALUE_INFINITE;
    if (alpha > VALUE_INFINITE) return VALUE_INFINITE;
    if (depth <= 1) return inCheck ? qsearchPvInCheck<Us>(p, alpha, beta, 1) : qsearchPv<Us>(p, alpha, beta, 1);
    p.current[1].move = 0;
    if (p.stop || isDrawByRule(p)) return 0;
    PlyState& st = *p.current;
    if (atSearchCeiling(p)) return st.staticValue;

    const PvProbe table = probePvNode(p, alpha, beta, depth, inCheck);
    if (table.decided) return table.value;
    uint32_t hashMove = table.hashMove;
    if (!iterativeDeepening<Us>(p, alpha, beta, depth, inCheck, table.deepest, hashMove)) return 0;

    // In check every evasion is listed at once; one or two of them make the
    // node a forced one, extended by a full or half ply. The extension goes
    // to every evasion of such a node, not only to the hash move: a single
    // reply must be extended also where the table has no move for the node
    // yet (below depth 6 nothing finds one first). The singular extension
    // below is the hash move's alone.
    MovePicker picker;
    int replyExtension = 0;
    if (inCheck) {
        startPicker(picker, STAGE_SORTED_LIST, hashMove);
        const uint32_t* end = generateEvasions<Us>(p, picker.moves, ~Bitboard(0));
        const auto count = end - picker.moves;
        orderEvasions(p, picker.moves, hashMove, HashMoveRule::FIRST);
        replyExtension = count <= 1 ? 2 : count == 2 ? 1 : 0;
    } else {
        startPicker(picker, STAGE_HASH, hashMove, p.pieceBB[T::PIECES]);
    }

    // The singular test: a hash move far better than every other move is
    // searched deeper.
    int hashExtension = replyExtension;
    if (depth >= 16 && hashMove && replyExtension < 2 && isPseudoLegal<Us>(p, hashMove)) {
        const int half = depth / 2, reduced = depth - std::min(half, 12);
        auto exclude = [&](int bound) {
            return inCheck ? searchExcludeInCheck<Us>(p, bound, reduced, hashMove)
                           : searchExclude<Us>(p, bound, reduced, hashMove);
        };
        const int first = exclude(alpha - half);
        if (p.stop) return 0;
        if (first < alpha - half) {
            hashExtension = 1;
            const int second = exclude(alpha - depth);
            if (p.stop) return 0;
            if (second < alpha - depth) hashExtension = 2;
        }
    }

    const bool extendEvasions = inCheck && searchSettings.extraExtendInCheck;
    int best = VALUE_NO_MOVE_YET;
    uint32_t bestMove = 0;
    int searched = 0;  // moves searched or skipped
    bool splitTried = false;
    for (;;) {
        if (!splitTried && smpSettings.virezidMode && !inCheck && depth >= SPLIT_DEPTH_PV &&
            best != VALUE_NO_MOVE_YET && splitCanFindHelper(p)) {
            splitTried = true;
            int result;
            const bool done = split(p, picker, depth, beta, alpha, SplitNode::PV, searched, result);
            if (p.stop) return 0;
            if (done) {
                if (result > alpha || !bestMove) return result;
                best = result;
                break;
            }
        }
        const uint32_t word = nextMove<Us>(p, picker);
        if (!word) break;
        const uint32_t move = moveId(word);
        if (isReversal(p, move, alpha)) {
            best = std::max(best, 0);
            ++searched;
            continue;
        }
        const bool capture = isCapture(p, move);
        const bool farPassedPawn = passedPawnMove<Us>(p, move, 6);
        const bool passedPawn = passedPawnMove<Us>(p, move, 4);
        if (!tryMove<Us>(p, move, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) continue;
        const bool givesCheck = childInCheck<Us>(p);
        const int moveExtension = farPassedPawn ? 2 : (capture || givesCheck || extendEvasions || passedPawn) ? 1 : 0;
        const bool isHash = move == hashMove;
        const int extension = std::max({moveExtension, replyExtension, isHash ? hashExtension : 0});
        // Mild reductions, only for quiet moves late in a narrow window.
        const int reduction = moveExtension == 0 && searched >= 3 && picker.stage == STAGE_QUIETS &&
                                      beta - alpha < 100 && depth >= 10
                                  ? floorLog2(searched + 1) - 1
                                  : 0;
        const int newDepth = depth - 2 + extension - reduction;
        int value;
        if (p.current->valueFinal) {
            value = -p.current->staticValue;
        } else if (isHash || newDepth <= 1) {
            value = -searchPv<Them>(p, -beta, -alpha, newDepth, givesCheck);
        } else {
            value = givesCheck ? -inCheckChild<Them, Deep::CUT>(p, -alpha, newDepth)
                               : -zeroWindowChild<Them, Deep::CUT>(p, -alpha, newDepth);
            if (value > alpha) value = -searchPv<Them>(p, -beta, -alpha, newDepth + reduction, givesCheck);
        }
        unmakeMove<Us>(p, move);
        ++searched;
        if (p.stop) return 0;
        if (value <= alpha) penalizeQuiet(p, move, depth, alpha);
        if (value > best) {
            best = value;
            if (value > alpha) {
                alpha = value;
                bestMove = move;
                storeLower(st.key, move, depth, value, FLAG_PV_LOWER);
                if (value >= beta) {
                    rewardQuiet(p, move, depth);
                    return value;
                }
            }
        }
    }

    if (p.stop) return 0;
    p.current[1].move = uint16_t(bestMove);
    if (best == VALUE_NO_MOVE_YET) {
        const int value = inCheck ? matedAt(p.height) : 0;
        storeExact(st.key, 0, depth, value, FLAG_EXACT | FLAG_NO_MOVES);
        return value;
    }
    if (bestMove) {
        rewardQuiet(p, bestMove, depth);
        storeExact(st.key, bestMove, depth, best, FLAG_EXACT);
        return best;
    }
    storeUpper(st.key, depth, best, FLAG_PV_UPPER);
    return best;
}

template int searchPv<WHITE>(Position&, int, int, int, bool);
template int searchPv<BLACK>(Position&, int, int, int, bool);

}  // namespace tarvesk
