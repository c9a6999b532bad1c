/*
 * Defines the state carried between searches and clears history, gain and pawn tables together.
 */
#include "search/search.h"

#include "eval/pawns.h"
#include "search/history.h"

namespace tarvesk {

SearchCarry searchCarry;

void clearSearchTables() {
    resetHistory();
    clearGainTable();
    clearPawnHash();
}

}  // namespace tarvesk
