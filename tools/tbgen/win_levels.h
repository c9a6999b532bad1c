// Win levels: for every position of a table, the moves its side to move
// needs to mate when it is won (0 otherwise). The TotalBase bytes hold the
// distance of lost positions only; a won child's distance comes from the
// children of the child. An ending whose smaller endings reach far (KPPKP
// through its promotions) would hold all of those in memory; with the win
// levels of its children it holds the children alone.
//
// The file "WINS.<table>" is the generator's own (the engine does not read
// it): "TWL1", the block count, the offsets of the blocks after the header
// (one more than there are blocks, 64-bit), then the blocks in the
// TotalBase block code.
#pragma once

#include <string>
#include <vector>

#include "tbgen/table.h"
#include "tbgen/table_set.h"

namespace tarvesk::tbgen {

std::string winLevelFileName(const std::string& tableName);

// Computes the win levels of a solved table (every ending it reaches in
// `tables`) on the threads and writes its file.
bool writeWinLevels(const Table& table, const TableSet& tables, const std::string& directory, int threads,
                    std::string& error);

// Reads the win levels of a table from its file into table.winLevels.
bool readWinLevels(Table& table, const std::string& directory, std::string& error);

// Whether the file is whole: its header, its offsets and its size agree
// with the material of the table.
bool winLevelsWhole(const std::string& directory, const std::string& tableName);

}  // namespace tarvesk::tbgen
