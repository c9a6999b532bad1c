#include "tablebase/triple_search.h"

#include <algorithm>
#include <cstring>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/make.h"
#include "core/move.h"
#include "core/movegen.h"
#include "tablebase/triplebase.h"

namespace tarvesk {

namespace {

// Checks answered by checks can go on without end; the evasions are followed
// this many plies deep at most, and never further than the ply stack and the
// key history have room for. Deeper than that the probe has no answer.
constexpr int TRIPLE_SEARCH_PLIES_MAX = 16;
// With this many men the position in check is not looked up: its evasions decide.
constexpr int EVASION_MEN = 5;

template <Color Us>
bool searchTripleBase(Position& p, int& result, int pliesLeft) {
    constexpr Color Them = opposite(Us);
    const PlyState& st = *p.current;
    if (st.castling || st.epSquare || st.checkersOf<Them>()) return false;
    const bool byEvasions = st.checkersOf<Us>() && popCount(p.occupied) >= EVASION_MEN;
    // A position that will be looked up must have a TripleBase: without one
    // there is no answer whatever its captures give, so they are not tried.
    int32_t id = -1;
    int64_t number = 0;
    if (!byEvasions && !findTripleBase(p, id, number)) return false;
    uint32_t moves[MAX_MOVES];
    if (byEvasions)
        generateEvasions<Us>(p, moves, ~Bitboard(0));
    else
        generateCaptures<Us>(p, moves, p.pieceBB[Side<Them>::PIECES]);
    int best = -1;
    for (const uint32_t* m = moves; *m; ++m) {
        if (pliesLeft == 0) return false;
        makeMove(p, *m);  // the entry that counts no node
        computeAttacks(p);
        if (p.current->checkersOf<Us>()) {
            unmakeMove(p, *m);
            continue;
        }
        int child = 0;
        const bool known = searchTripleBase<Them>(p, child, pliesLeft - 1);
        unmakeMove(p, *m);
        if (!known) return false;
        best = std::max(best, -child);
        if (best > 0) break;
    }
    if (byEvasions || best > 0) {
        result = best;  // -1 without a legal evasion: mated
        return true;
    }
    result = std::max(storedResult(p, id, number), best);
    return true;
}

}  // namespace

bool searchTripleBase(Position& position, int& result) {
    Position& p = position;
    const int stackRoom = int(PLY_STACK_SIZE - 1 - (p.current - p.plyStates));
    const int historyRoom = int(KEY_HISTORY_SIZE - 1 - p.keyHistoryCount);
    const int plies = std::max(0, std::min({TRIPLE_SEARCH_PLIES_MAX, stackRoom, historyRoom}));
    // The moves tried below overwrite the slider-behind-blocker squares of
    // the position; the callers go on with this position's own.
    uint8_t lineSources[2][64];
    std::memcpy(lineSources[0], p.lineSourceWhite, 64);
    std::memcpy(lineSources[1], p.lineSourceBlack, 64);
    const bool known = p.sideToMove == WHITE ? searchTripleBase<WHITE>(p, result, plies)
                                             : searchTripleBase<BLACK>(p, result, plies);
    std::memcpy(p.lineSourceWhite, lineSources[0], 64);
    std::memcpy(p.lineSourceBlack, lineSources[1], 64);
    return known;
}

}  // namespace tarvesk
