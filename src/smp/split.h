// Split points: a node that has searched its first moves offers the rest of
// them to idle threads, which take moves from the node's own picker.
//
// There are no worker threads yet, so no thread is ever idle and every offer
// is declined: the node goes on with its own loop. The nodes already make
// their offers where the parallel search will take them up.
#pragma once

#include "core/position.h"
#include "search/move_picker.h"

namespace tarvesk {

// What kind of node offers the split; the helpers search its moves by the
// node's own rules.
enum class SplitNode : int {
    PV = 1,
    ALL = 2,
    CUT = 3,
};

// Offers the moves the picker has not yet given out. Returns true when they
// were searched by the threads that joined, with the node's value in result;
// false when the offer was declined.
inline bool split(Position& /*position*/, MovePicker& /*picker*/, int /*depth*/, int /*beta*/, int /*alpha*/,
                  SplitNode /*node*/, int& /*result*/) {
    return false;
}

}  // namespace tarvesk
