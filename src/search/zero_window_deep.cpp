// Deep zero-window nodes (more than 9 half-plies left) and the exclusion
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
#include "search/move_picker.h"
#include "search/node_steps.h"
#include "search/settings.h"
#include "search/tt.h"
#include "smp/split.h"
#include "smp/threads.h"

namespace tarvesk {

using namespace nodeSteps;

namespace {

enum class Kind { CUT, ALL, EXCLUDE };

// The kind of the deep children: cut nodes below all and exclusion nodes.
template <Kind K>
constexpr Deep CHILDREN = K == Kind::CUT ? Deep::ALL : Deep::CUT;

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

// The singular test of a cut node: with the hash move excluded, do the
// other moves stay well below beta? Returns the hash move's extension in
// half-plies (0 to 4); stopped is set when the search is stopping.
template <Color Us>
int singularExtension(Position& p, int beta, int depth, uint32_t hashMove, bool inCheck, bool& stopped) {
    if (depth < 16 || !hashMove || !isPseudoLegal<Us>(p, hashMove)) return 0;
    const int reduced = depth - std::min(depth / 2, 12);
    auto exclude = [&](int bound) {
        return inCheck ? searchExcludeInCheck<Us>(p, bound, reduced, hashMove)
                       : searchExclude<Us>(p, bound, reduced, hashMove);
    };
    const int height = p.height;
    const int first = exclude(beta - depth);
    if ((stopped = p.stop) || first >= beta - depth) return 0;
    int extension = depth >= 4 * height ? 2 : 1;
    const int second = exclude(beta - 2 * depth);
    if ((stopped = p.stop)) return 0;
    if (second < beta - 2 * depth) {
        extension += 1;
        if (depth >= 8 * height) extension += 1;
    }
    return extension;
}

template <Color Us, Kind K>
int deepNode(Position& p, int beta, int depth, uint32_t excluded) {
    using T = Side<opposite(Us)>;
    constexpr Color Them = opposite(Us);
    constexpr bool CUT = K == Kind::CUT;
    constexpr bool EXCLUDING = K == Kind::EXCLUDE;
    if (beta < -ZERO_WINDOW_LIMIT) return -ZERO_WINDOW_LIMIT;
    if (beta > ZERO_WINDOW_LIMIT) return ZERO_WINDOW_LIMIT;
    p.current[1].move = 0;
    if (p.stop || isDrawByRule(p)) return 0;
    PlyState& st = *p.current;
    if (atSearchCeiling(p)) return st.staticValue;
    const uint64_t key = EXCLUDING ? excludedKey<Us>(p, excluded) : st.key;
    int value;
    uint32_t hashMove;
    if (probeDeep<Us, K>(p, key, beta, depth, false, value, hashMove)) return value;

    // Null move, reduced by 4 plies and up to 1.5 more far above beta; with
    // verification a fail high must be confirmed by a search of the side to
    // move itself without null moves.
    if (st.staticValue >= beta && hasPieces<Us>(st)) {
        const int nullDepth = depth - 8 - std::min(st.staticValue - beta, 96) / 32;
        makeSearchNullMove(p);
        value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, nullDepth);
        unmakeNullMove(p);
        if (p.stop) return 0;
        const int verifyDepth = nullDepth - 2;
        if (searchSettings.verifyNullMove && value >= beta && (!EXCLUDING || verifyDepth > 7)) {
            const uint8_t flags = st.pieceFlags;
            st.pieceFlags &= uint8_t(~(PF_WHITE_PIECES | PF_BLACK_PIECES));
            if constexpr (EXCLUDING) value = deepNode<Us, K>(p, beta, verifyDepth, excluded);
            else if (verifyDepth <= 1) value = qsearch<Us>(p, beta, 0);
            else if (verifyDepth <= 9) value = searchShallow<Us>(p, beta, verifyDepth);
            else value = deepNode<Us, K>(p, beta, verifyDepth, 0);
            st.pieceFlags = flags;
            if (p.stop) return 0;
        }
        if (value >= beta) {
            if (!hashMove) storeFailHigh<K>(key, 0, depth, value);
            return value;
        }
    }

    int singular = 0;
    if constexpr (CUT) {
        // Internal iterative deepening finds a move to try first.
        if (!hashMove && depth >= 6) {
            value = depth - 4 <= 9 ? searchShallow<Us>(p, beta, depth - 4) : deepNode<Us, K>(p, beta, depth - 4, 0);
            if (p.stop) return 0;
            if (value >= beta) hashMove = p.current[1].move;
        }
        bool stopped = false;
        singular = singularExtension<Us>(p, beta, depth, hashMove, false, stopped);
        if (stopped) return 0;
    }

    // Far below beta only captures (of pieces, further below) and checks.
    const int shortfall = beta - st.staticValue;
    const bool tactical = depth < 20 && shortfall >= 48 * depth - (CUT ? 240 : 192);
    Bitboard targets = p.pieceBB[T::PIECES];
    if (tactical && shortfall >= 48 * depth - 96) targets &= ~p.pieceBB[T::PAWN];
    MovePicker picker;
    startPicker(picker, tactical ? STAGE_TACTICAL_HASH : STAGE_HASH, hashMove, targets);
    const int s = tactical ? 1 : 0;
    int j = s;                          // moves tried or pruned
    int i = (CUT ? 4 : 1) + s;          // counts toward the reduction
    int f = beta + (EXCLUDING ? 30 : 35) + 2 * s;  // the futility bar
    auto counted = [&] {
        ++j;
        ++i;
        f += 2;
    };
    const Bitboard uncovering = st.lineBlockersOf<Us>();
    const int gainMargin = depthMargin(CUT ? 1 : EXCLUDING ? 6 : 5, depth);
    const int lateMargin = depthMargin(2, depth);
    bool splitTried = EXCLUDING;
    for (;;) {
        // The remaining moves are offered to idle threads once the first
        // one has been seen; offered before the next move is taken, so that
        // the helpers get every move the node has not searched.
        if (!splitTried && smpSettings.virezidMode && depth >= (CUT ? SPLIT_DEPTH_CUT : SPLIT_DEPTH_ALL) &&
            picker.stage >= 1 && picker.stage <= STAGE_QUIETS && j >= 1 && splitCanFindHelper(p)) {
            splitTried = true;
            int result;
            if (split(p, picker, depth, beta, beta, CUT ? SplitNode::CUT : SplitNode::ALL, j, result))
                return p.stop ? 0 : result;
        }
        const uint32_t word = nextMove<Us>(p, picker);
        if (!word) break;
        const uint32_t move = moveId(word);
        if (EXCLUDING && move == excluded) continue;
        if (isReversal(p, move, beta)) {
            counted();
            continue;
        }
        const Square from = moveFrom(move);
        const bool uncovers = uncovering & bitOf(from);
        const bool quietStage = picker.stage == STAGE_QUIETS;
        if (j > 5 && quietStage && !(word & SPECIAL_KIND_OR_CHECK) && !uncovers && depth < 20 &&
            p.tables->gains[p.board[from]][movePath(move)] + gainMargin + st.staticValue < f) {
            counted();
            continue;
        }
        if (!CUT && depth < 20 && lateMargin + st.staticValue < beta + 125 && quietStage &&
            from != p.kingSquare<Us>() && !uncovers && !hasCheckFlag(word) && !see<Us>(p, word)) {
            counted();
            continue;
        }
        const bool capture = isCapture(p, move);
        int extension;
        if constexpr (CUT) {
            const bool isHash = move == hashMove;
            int pawnBonus = passedPawnMove<Us>(p, move, isHash ? 4 : 6) ? 1 : 0;
            if (isHash && st.move && st.captured && moveTo(move) == moveTo(st.move)) pawnBonus += 1;  // recapture
            extension = std::max(isHash ? singular : 0, pawnBonus);
        } else {
            extension = passedPawnMove<Us>(p, move, 6) ? 1 : 0;
        }

        if (!tryMove<Us>(p, move, beta - 300, beta + 300)) continue;
        const PlyState& child = *p.current;
        if (child.valueFinal) {
            value = -child.staticValue;
        } else if (childInCheck<Us>(p)) {
            value = CUT ? -searchAllInCheck<Them>(p, 1 - beta, depth - 2 + std::max(extension, 1))
                        : -searchCutInCheck<Them>(p, 1 - beta, depth - 1);
        } else if (j > (CUT ? 2 : 5) && depth < 20 && !capture && lateMargin - child.staticValue < beta + j - 15) {
            unmakeMove<Us>(p, move);  // late and not promising enough
            counted();
            continue;
        } else {
            bool decided = false;
            if (quietStage && (CUT ? extension == 0 : j >= 3)) {
                const int reduced = CUT ? depth - 6 - floorLog2(i) : depth - 2 + extension - floorLog2(i);
                value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, reduced);
                decided = value < beta;
            }
            if (!decided) value = -zeroWindowChild<Them, CHILDREN<K>>(p, 1 - beta, depth - 2 + extension);
        }
        unmakeMove<Us>(p, move);
        if (p.stop) return 0;
        counted();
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
    if (!EXCLUDING && j == 0 && picker.stage <= STAGE_TACTICAL_HASH) return 0;
    storeFailLow<K>(key, depth, beta - 1);
    return beta - 1;
}

template <Color Us, Kind K>
int deepNodeInCheck(Position& p, int beta, int depth, uint32_t excluded) {
    constexpr Color Them = opposite(Us);
    constexpr bool CUT = K == Kind::CUT;
    constexpr bool EXCLUDING = K == Kind::EXCLUDE;
    if (beta < -ZERO_WINDOW_LIMIT) return -ZERO_WINDOW_LIMIT;
    if (beta > ZERO_WINDOW_LIMIT) return ZERO_WINDOW_LIMIT;
    p.current[1].move = 0;
    if (p.stop || isDrawByRule(p)) return 0;
    const PlyState& st = *p.current;
    if (atSearchCeiling(p)) return st.staticValue;
    const uint64_t key = EXCLUDING ? excludedKey<Us>(p, excluded) : st.key;
    int value;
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
        if (!tryMove<Us>(p, move, beta - 300, beta + 300)) continue;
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
