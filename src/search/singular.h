// The singular test: with the hash move excluded (an exclusion search at a
// reduced depth), do the other moves stay well below the node's bound? A
// hash move far better than every other move is then searched deeper. Cut
// nodes test against beta, PV nodes against alpha.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tarvesk {

// At a cut node: the hash move's extension in half-plies, 0 to 4 (more the
// closer the node is to the root); 0 below SINGULAR_DEPTH_MIN, without a
// hash move or with one that is not a move of the position. stopped is set
// when the search is stopping.
template <Color Us>
int singularExtension(Position& position, int beta, int depth, uint32_t hashMove, bool inCheck, bool& stopped);

// At a PV node: 1 or 2 half-plies when the other moves stay below alpha by
// half the depth or by the whole depth, 0 otherwise (and under the same
// conditions as above).
template <Color Us>
int pvSingularExtension(Position& position, int alpha, int depth, uint32_t hashMove, bool inCheck, bool& stopped);

}  // namespace tarvesk
