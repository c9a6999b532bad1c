#include "search/search.h"

#include "search/history.h"

namespace tarvesk {

SearchCarry searchCarry;

void clearSearchTables() {
    resetHistory();
    clearGainTable();
}

}  // namespace tarvesk
