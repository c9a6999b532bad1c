// The files of an ending on disk: their names, and whether each is whole,
// as this generator writes it, so that a run started again knows what an
// earlier one finished. Files are written under a temporary name and
// renamed when complete, so a file under its real name that fails these
// checks was damaged afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tbgen/endings.h"

namespace tarvesk::tbgen {

// The suffix of a file being written; renamed without it when complete.
inline constexpr const char* PARTIAL_SUFFIX = ".part";

struct FileKinds {
    bool totalBases = true;
    bool tripleBases = true;
};

// The names of the tables of an ending: one for a symmetric ending, else two.
std::vector<std::string> tableNamesOf(const Ending& ending);

// The tables besides its own that a solve or check of the ending holds in
// memory: its children's, when it goes through their win levels, else
// those of every ending it reaches.
std::vector<std::string> tablesHeldFor(const Ending& ending, bool throughWinLevels);

// The files an ending has when complete: zUROD. and COMP. of each table,
// TRIPLE. of each table, as the kinds ask.
std::vector<std::string> endingFileNames(const Ending& ending, FileKinds kinds);

// Whether a file of the directory is whole: an index with the entries of
// its material and a data file as long as its last entry says, a data file
// with such an index, a TripleBase whose header matches its size and its
// material.
bool fileWhole(const std::string& directory, const std::string& fileName);

// Whether every file of the ending is whole.
bool endingOnDisk(const std::string& directory, const Ending& ending, FileKinds kinds);

// The size of a file, 0 when it is missing.
uint64_t fileBytes(const std::string& path);

// Removes the partial files of tables a stopped run left in the directory.
void removePartialFiles(const std::string& directory);

}  // namespace tarvesk::tbgen
