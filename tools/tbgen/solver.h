// The retrograde analysis of one ending: fills the bytes of its tables for
// both sides to move from the tables of the smaller endings it reaches.
#pragma once

#include <string>

#include "tbgen/table.h"
#include "tbgen/table_set.h"

namespace tarvesk::tbgen {

struct SolveOutcome {
    double seconds = 0;
    int longestWin[2] = {0, 0};  // the most moves the side to move of each table needs to mate
};

// Solves the ending whose tables are `first` (the first side to move) and
// `second` (the same table when both sides have the same pieces); every
// ending a capture or promotion reaches must be in `tables`. Progress lines
// every two seconds when `report`. False with a message in error.
bool solveEnding(const TableSet& tables, Table* first, Table* second, int threads, bool report, SolveOutcome& outcome,
                 std::string& error);

}  // namespace tarvesk::tbgen
