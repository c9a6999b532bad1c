// Deep zero-window nodes (more than SHALLOW_DEPTH_MAX half-plies left) and the exclusion
// searches.
//
// A deep node knows whether it is expected to fail high (a cut node: its
// first good move should refute it) or low (an all node: every move has to
// be refuted). The expectation decides which table bounds it trusts, how
// hard it reduces and prunes, whether it spends internal iterative
// deepening and the singular test, and how a result against the expectation
// is stored: as a weak bound the other kind does not cut on. A cut node's
// deep children are all nodes and an all node's are cut nodes.
//
// An exclusion node is an all node with one move forbidden; it keeps its
// own table entries under a key of its own, so that it never takes a cutoff
// from the plain position's entries nor overwrites them.
#include <algorithm>

#include "core/attack_info.h"
#include "core/movegen.h"
#include "search/deep_steps.h"
#include "search/move_picker.h"
#include "search/node_steps.h"
#include "search/settings.h"
#include "search/singular.h"
#include "search/tt.h"
#include "smp/split.h"
#include "smp/thread_records.h"

namespace tarvesk {

using namespace nodeSteps;
using namespace deepSteps;

namespace {

// The key of the position with one move excluded.
template <Color Us>
uint64_t excludedKey(const Position& p, uint32_t move) {
    return p.current->key ^ hashKeys.pieceSquareKey[Side<Us>::KING][moveFrom(move)] ^
           hashKeys.pieceSquareKey[Side<opposite(Us)>::KING][moveTo(move)];
}

// A fail high, stored as the node kind stores it: all nodes as a weak bound.
template <Kind K>
void storeFailHigh(uint64_t key, uint32_t move, int depth, int value) {
    if constexpr (K == Kind::ALL) storeAllLower(key, move, depth, value);
    else storeLower(key, move, depth, value, 0);
}

// A fail low: cut nodes store it as a weak bound.
template <Kind K>
void storeFailLow(uint64_t key, int depth, int value) {
    if constexpr (K == Kind::CUT) storeCutUpper(key, depth, value);
    else storeUpper(key, depth, value, 0);
}

// The table probe of the deep nodes. Returns true with the node's value when
// an entry decides the node (the entry is refreshed); the hash move, and
// with it the result-move channel, is set either way.
template <Color Us, Kind K>
bool probeDeep(Position& p, uint64_t key, int beta, int depth, bool inCheck, int& value, uint32_t& hashMove) {
    TtProbe probe;
    probeHash(key, probe);
    hashMove = probe.hashMove;
    p.current[1].move = uint16_t(hashMove);
    const bool movelessLowerOk = inCheck || hasPieces<Us>(*p.current);
    for (int k = 0; k < probe.count; ++k) {
        const TtEntry& e = probe.entry[k];
        if (K != Kind::EXCLUDE && (e.flags & FLAG_NO_MOVES)) {
            value = inCheck ? matedAt(p.height) : 0;
            return true;
        }
        if (e.depthLower >= depth && e.valueLower >= beta && (movelessLowerOk || e.move) &&
            (K != Kind::CUT || !(e.flags & FLAG_ALL_LOWER))) {
            refreshEntry(probe.bucket[probe.slot[k]]);
            value = e.valueLower;
            return true;
        }
        if (e.depthUpper >= depth && e.valueUpper < beta && (K != Kind::ALL || !(e.flags & FLAG_CUT_UPPER))) {
            refreshEntry(probe.bucket[probe.slot[k]]);
            value = e.valueUpper;
            return true;
        }
    }
    return false;
}

template <Color Us, Kind K>
int deepNode(Position& p, int beta, int depth, uint32_t excluded);

// The null move's fail high confirmed by a search of the side to move
// itself, at the same kind of node, with null moves forbidden (its piece
// flags cleared meanwhile).
template <Color Us, Kind K>
int verifyNullMove(Position& p, int beta, int depth, uint32_t excluded) {
    PlyState& st = *p.current;
    const uint8_t flags = st.pieceFlags;
    st.pieceFlags &= uint8_t(~(PF_WHITE_PIECES | PF_BLACK_PIECES));
    int value;
    if constexpr (K == Kind::EXCLUDE) value = deepNode<Us, K>(p, beta, depth, excluded);
    else if (depth <= QUIESCENCE_DEPTH_MAX) value = qsearch<Us>(p, beta, 0);
    else if (depth <= SHALLOW_DEPTH_MAX) value = searchShallow<Us>(p, beta, depth);
    else value = deepNode<Us, K>(p, beta, depth, 0);
    st.pieceFlags = flags;
    return value;
}

// The null move of a node standing at or above beta with pieces to move:
// reduced by NULL_MOVE_REDUCTION and up to NULL_MOVE_EXCESS_MAX /
// NULL_MOVE_EXCESS_STEP half-plies more far above beta; with verification
// a fail high must be confirmed (an exclusion node verifies only deep
// enough). True when the node is done: a fail high, stored when the node
// has no hash move, or a stop, with value 0.
template <Color Us, Kind K>
bool nullMoveAnswers(Position& p, uint64_t key, int beta, int depth, uint32_t excluded, uint32_t hashMove,
                     int& value) {
    const PlyState& st = *p.current;
    if (st.staticValue < beta || !hasPieces<Us>(st)) return false;
    const int excess = std::min(st.staticValue - beta, NULL_MOVE_EXCESS_MAX);
    const int nullDepth = depth - NULL_MOVE_REDUCTION - excess / NULL_MOVE_EXCESS_STEP;
    makeSearchNullMove(p);
    value = -zeroWindowChild<opposite(Us), CHILDREN<K>>(p, 1 - beta, nullDepth);
    unmakeNullMove(p);
    if (p.stop) return value = 0, true;
    const int verifyDepth = nullDepth - NULL_VERIFY_REDUCTION;
    const bool verifies = K != Kind::EXCLUDE || verifyDepth >= EXCLUSION_VERIFY_DEPTH_MIN;
    if (searchSettings.verifyNullMove && value >= beta && verifies) {
        value = verifyNullMove<Us, K>(p, beta, verifyDepth, excluded);
        if (p.stop) return value = 0, true;
    }
    if (value < beta) return false;
    if (!hashMove) storeFailHigh<K>(key, 0, depth, value);
    return true;
}

// Internal iterative deepening of a cut node without a hash move: a search
// IID_REDUCTION shallower finds a move to try first. False when the search
// is stopping.
template <Color Us>
bool findMoveByDeepening(Position& p, int beta, int depth, uint32_t& hashMove) {
    if (hashMove || depth < IID_DEPTH_MIN) return true;
    const int iidDepth = depth - IID_REDUCTION;
    const int value = iidDepth <= SHALLOW_DEPTH_MAX ? searchShallow<Us>(p, beta, iidDepth)
                                                    : deepNode<Us, Kind::CUT>(p, beta, iidDepth, 0);
    if (p.stop) return false;
    if (value >= beta) hashMove = p.current[1].move;
    return true;
}

// Far below beta only captures (of pieces, further below) and checks: the
// picker's entry. Returns whether the node is such a tactical one.
template <Color Us, Kind K>
bool startDeepPicker(const Position& p, MovePicker& picker, int beta, int depth, uint32_t hashMove) {
    using T = Side<opposite(Us)>;
    const int shortfall = beta - p.current->staticValue;
    const int tacticalBar = TACTICAL_SHORTFALL_PER_DEPTH * depth;
    const int offset = K == Kind::CUT ? TACTICAL_OFFSET_CUT : TACTICAL_OFFSET_ALL;
    const bool tactical = depth < DEEP_PRUNING_DEPTH_END && shortfall >= tacticalBar - offset;
    Bitboard targets = p.pieceBB[T::PIECES];
    if (tactical && shortfall >= tacticalBar - TACTICAL_PAWN_OFFSET) targets &= ~p.pieceBB[T::PAWN];
    startPicker(picker, tactical ? STAGE_TACTICAL_HASH : STAGE_HASH, hashMove, targets);
    return tactical;
}


// In the parallel search, once its first move has been seen, a deep node
// offers the moves of its main sequence it has not taken yet to idle
// threads, before it takes the next one, so that the helpers get every move
// it has not searched. True when the split searched them, with the node's
// value.
template <Kind K>
bool searchedBySplit(Position& p, MovePicker& picker, const DeepFrame& node, int seen, bool& splitTried,
                     int& value) {
    constexpr bool CUT = K == Kind::CUT;
    if (splitTried || !smpSettings.virezidMode || node.depth < (CUT ? SPLIT_DEPTH_CUT : SPLIT_DEPTH_ALL) ||
        picker.stage <= STAGE_HASH || picker.stage > STAGE_QUIETS || seen < 1 || !splitCanFindHelper(p))
        return false;
    splitTried = true;
    int result;
    if (!split(p, picker, node.depth, node.beta, node.beta, CUT ? SplitNode::CUT : SplitNode::ALL, seen, result))
        return false;
    value = p.stop ? 0 : result;
    return true;
}


template <Color Us, Kind K>
int deepNode(Position& p, int beta, int depth, uint32_t excluded) {
    constexpr bool CUT = K == Kind::CUT;
    constexpr bool EXCLUDING = K == Kind::EXCLUDE;
    int value;
    if (answeredOnEntry<ResultMove::CLEAR>(p, beta, value)) return value;
    const PlyState& st = *p.current;
    prefetchNullMoveChild<Us>(st, beta);
    const uint64_t key = EXCLUDING ? excludedKey<Us>(p, excluded) : st.key;
    uint32_t hashMove;
    if (probeDeep<Us, K>(p, key, beta, depth, false, value, hashMove)) return value;
    if (nullMoveAnswers<Us, K>(p, key, beta, depth, excluded, hashMove, value)) return value;
    int singular = 0;
    if constexpr (CUT) {
        if (!findMoveByDeepening<Us>(p, beta, depth, hashMove)) return 0;
        bool stopped = false;
        singular = singularExtension<Us>(p, beta, depth, hashMove, false, stopped);
        if (stopped) return 0;
    }

    MovePicker picker;
    const bool tactical = startDeepPicker<Us, K>(p, picker, beta, depth, hashMove);
    MoveCounts counts = startCounts<K>(beta, tactical);
    const int gainBase = CUT ? GAIN_MARGIN_CUT : EXCLUDING ? GAIN_MARGIN_EXCLUSION : GAIN_MARGIN_ALL;
    const DeepFrame node{beta,     depth, st.staticValue, st.lineBlockersOf<Us>(), depthMargin(gainBase, depth),
                         depthMargin(LATE_MARGIN_BASE, depth), hashMove, singular};
    bool splitTried = EXCLUDING;
    for (;;) {
        if (searchedBySplit<K>(p, picker, node, counts.seen, splitTried, value)) return value;
        const uint32_t word = nextMove<Us>(p, picker);
        if (!word) break;
        const uint32_t move = moveId(word);
        if (EXCLUDING && move == excluded) continue;
        const bool quietStage = picker.stage == STAGE_QUIETS;
        if (prunedBeforeMake<Us, K>(p, node, counts, word, quietStage)) {
            counts.count();
            continue;
        }
        const bool capture = isCapture(p, move);
        const int extension = deepExtension<Us, K>(p, node, move);
        if (!tryMove<Us>(p, move, beta - DEEP_EVAL_WINDOW, beta + DEEP_EVAL_WINDOW, depth)) continue;
        const bool searched = deepChildValue<Us, K>(p, node, counts, capture, quietStage, extension, value);
        unmakeMove<Us>(p, move);
        if (!searched) {
            counts.count();  // late and not promising enough
            continue;
        }
        if (p.stop) return 0;
        counts.count();
        if (value >= beta) {
            rewardQuiet(p, move, depth);
            storeFailHigh<K>(key, move, depth, value);
            return value;
        }
        penalizeQuiet(p, move, depth, beta);
    }
    if (p.stop) return 0;
    // Every move of the main sequence seen and none legal: stalemate. An
    // exclusion node only says that no other move reaches beta.
    if (!EXCLUDING && counts.seen == 0 && picker.stage <= STAGE_TACTICAL_HASH) return 0;
    storeFailLow<K>(key, depth, beta - 1);
    return beta - 1;
}

template <Color Us, Kind K>
int deepNodeInCheck(Position& p, int beta, int depth, uint32_t excluded) {
    constexpr Color Them = opposite(Us);
    constexpr bool CUT = K == Kind::CUT;
    constexpr bool EXCLUDING = K == Kind::EXCLUDE;
    int value;
    if (answeredOnEntry<ResultMove::CLEAR>(p, beta, value)) return value;
    const uint64_t key = EXCLUDING ? excludedKey<Us>(p, excluded) : p.current->key;
    uint32_t hashMove;
    if (probeDeep<Us, K>(p, key, beta, depth, true, value, hashMove)) return value;
    if (hashMove && !isPseudoLegal<Us>(p, hashMove)) hashMove = 0;

    int singular = 0;
    if constexpr (CUT) {
        bool stopped = false;
        singular = singularExtension<Us>(p, beta, depth, hashMove, true, stopped);
        if (stopped) return 0;
    }

    // The hash move first, then every other evasion in order.
    uint32_t list[MAX_MOVES + 1];
    const uint32_t* next = evasionsAfterHashMove<Us>(p, list, hashMove);

    const int extra = searchSettings.extraExtendInCheck ? 1 : 0;
    int best = matedAt(p.height);
    int count = 0;  // evasions tried or skipped
    for (; *next; ++next) {
        const uint32_t move = moveId(*next);
        if (EXCLUDING && move == excluded) continue;
        if (isReversal(p, move, beta)) {
            best = std::max(best, 0);
            ++count;
            continue;
        }
        if (!tryMove<Us>(p, move, beta - DEEP_EVAL_WINDOW, beta + DEEP_EVAL_WINDOW, depth)) continue;
        const int extension = CUT && move == hashMove ? singular : 0;
        if (p.current->valueFinal) {
            value = -p.current->staticValue;
        } else if (childInCheck<Us>(p)) {
            const int d = CUT && extension > 0 ? depth - 2 + extension : depth - 1;
            value = -inCheckChild<Them, CHILDREN<K>>(p, 1 - beta, d);
        } else {
            bool decided = false;
            if (count >= 1) {
                const int late = std::min(count, 2);
                const int reduced = CUT ? depth + extra - late - (depth > 8 ? floorLog2(depth - 7) : 0) - 3
                                        : depth + extra - late - 2;
                value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, reduced);
                decided = value < beta;
            }
            if (!decided) {
                const int d = CUT ? depth - 2 + extension + (extension == 0 ? extra : 0) : depth + extra - 2;
                value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, d);
            }
        }
        unmakeMove<Us>(p, move);
        if (p.stop) return 0;
        if (value > best) {
            best = value;
            if (value >= beta) {
                storeFailHigh<K>(key, move, std::max(depth, 1), value);
                return value;
            }
        }
        ++count;
    }
    if (p.stop) return 0;
    storeFailLow<K>(key, std::max(depth, 1), best);
    return best;
}

}  // namespace

template <Color Us>
int searchCut(Position& p, int beta, int depth) {
    return deepNode<Us, Kind::CUT>(p, beta, depth, 0);
}

template <Color Us>
int searchAll(Position& p, int beta, int depth) {
    return deepNode<Us, Kind::ALL>(p, beta, depth, 0);
}

template <Color Us>
int searchCutInCheck(Position& p, int beta, int depth) {
    return deepNodeInCheck<Us, Kind::CUT>(p, beta, depth, 0);
}

template <Color Us>
int searchAllInCheck(Position& p, int beta, int depth) {
    return deepNodeInCheck<Us, Kind::ALL>(p, beta, depth, 0);
}

template <Color Us>
int searchExclude(Position& p, int beta, int depth, uint32_t excludedMove) {
    return deepNode<Us, Kind::EXCLUDE>(p, beta, depth, moveId(excludedMove));
}

template <Color Us>
int searchExcludeInCheck(Position& p, int beta, int depth, uint32_t excludedMove) {
    return deepNodeInCheck<Us, Kind::EXCLUDE>(p, beta, depth, moveId(excludedMove));
}

template int searchCut<WHITE>(Position&, int, int);
template int searchCut<BLACK>(Position&, int, int);
template int searchAll<WHITE>(Position&, int, int);
template int searchAll<BLACK>(Position&, int, int);
template int searchCutInCheck<WHITE>(Position&, int, int);
template int searchCutInCheck<BLACK>(Position&, int, int);
template int searchAllInCheck<WHITE>(Position&, int, int);
template int searchAllInCheck<BLACK>(Position&, int, int);
template int searchExclude<WHITE>(Position&, int, int, uint32_t);
template int searchExclude<BLACK>(Position&, int, int, uint32_t);
template int searchExcludeInCheck<WHITE>(Position&, int, int, uint32_t);
template int searchExcludeInCheck<BLACK>(Position&, int, int, uint32_t);

}  // namespace tarvesk
