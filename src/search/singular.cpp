/*
 * Runs the exclusion search up to twice at one reduced depth, the second time against a lower
 * bound and only if the first failed low, and turns the results into half-plies of extension. An
 * untestable move returns before stopped is written, so the caller must initialise it.
 */
#include "search/singular.h"

#include <algorithm>

#include "search/margins.h"
#include "search/move_picker.h"
#include "search/search_nodes.h"

namespace tarvesk {

namespace {

// The exclusion search of the test, in check or not.
template <Color Us>
int searchWithout(Position& p, uint32_t hashMove, int bound, int depth, bool inCheck) {
    return inCheck ? searchExcludeInCheck<Us>(p, bound, depth, hashMove) : searchExclude<Us>(p, bound, depth, hashMove);
}

// The hash move can be tested; the reduced depth of the test.
template <Color Us>
bool testable(const Position& p, int depth, uint32_t hashMove) {
    return depth >= SINGULAR_DEPTH_MIN && hashMove && isPseudoLegal<Us>(p, hashMove);
}

// Half the depth comes off, rounded down and capped at SINGULAR_REDUCTION_MAX.
int reducedDepth(int depth) { return depth - std::min(depth / 2, SINGULAR_REDUCTION_MAX); }

}  // namespace

template <Color Us>
int singularExtension(Position& p, int beta, int depth, uint32_t hashMove, bool inCheck, bool& stopped) {
    if (!testable<Us>(p, depth, hashMove)) return 0;
    const int reduced = reducedDepth(depth);
    const int height = p.height;
    const int first = searchWithout<Us>(p, hashMove, beta - depth, reduced, inCheck);
    // The stop flag is read before the value, because a stopped search returns 0, which could pass
    // for a fail low.
    if ((stopped = p.stop) || first >= beta - depth) return 0;
    int extension = depth >= 4 * height ? 2 : 1;
    const int second = searchWithout<Us>(p, hashMove, beta - 2 * depth, reduced, inCheck);
    if ((stopped = p.stop)) return 0;
    // At depth 24, height 3 gives 2 + 1 + 1 = 4 here, while height 7 gives 1 + 1 = 2.
    if (second < beta - 2 * depth) {
        extension += 1;
        if (depth >= 8 * height) extension += 1;
    }
    return extension;
}

template <Color Us>
int pvSingularExtension(Position& p, int alpha, int depth, uint32_t hashMove, bool inCheck, bool& stopped) {
    if (!testable<Us>(p, depth, hashMove)) return 0;
    const int half = depth / 2, reduced = reducedDepth(depth);
    const int first = searchWithout<Us>(p, hashMove, alpha - half, reduced, inCheck);
    if ((stopped = p.stop) || first >= alpha - half) return 0;
    const int second = searchWithout<Us>(p, hashMove, alpha - depth, reduced, inCheck);
    if ((stopped = p.stop)) return 0;
    // With alpha 50 and depth 24 the bounds are 38 and 26: a second value of 25 gives 2, while 26
    // gives 1.
    return second < alpha - depth ? 2 : 1;
}

template int singularExtension<WHITE>(Position&, int, int, uint32_t, bool, bool&);
template int singularExtension<BLACK>(Position&, int, int, uint32_t, bool, bool&);
template int pvSingularExtension<WHITE>(Position&, int, int, uint32_t, bool, bool&);
template int pvSingularExtension<BLACK>(Position&, int, int, uint32_t, bool, bool&);

}  // namespace tarvesk
