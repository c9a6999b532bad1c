#include "search/history.h"

#include <cstring>

namespace tarvesk {

OrderingTables orderingTables;

void resetHistory() {
    for (auto& thread : orderingTables.historyTable)
        for (auto& piece : thread)
            for (auto& entry : piece) entry = HISTORY_START_VALUE;
}

void clearGainTable() { std::memset(orderingTables.gainTable, 0, sizeof orderingTables.gainTable); }

}  // namespace tarvesk
