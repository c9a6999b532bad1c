/*
 * Defines the search's shared state objects, which start from their in-class defaults, and empties
 * the search and evaluation tables in one call.
 */
#include "search/search_state.h"

#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/history.h"
#include "search/settings.h"
#include "search/pv_hash.h"
#include "search/tt.h"

namespace tarvesk {

SearchCarry searchCarry;
SearchFlags searchFlags;
SearchSettings searchSettings;

void clearSearchTables() {
    clearPvHash();
    clearHash();
    resetHistory();
    clearGainTable();
    clearPawnHash();
    clearEvalCache();
}

}  // namespace tarvesk
