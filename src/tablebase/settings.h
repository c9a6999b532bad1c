// The tablebases' settings record and their flags: the options of the two
// kinds of files, whether TripleBases are loaded, and whether the
// evaluation may use them.
#pragma once

#include <cstdint>

namespace tarvesk {

constexpr int TABLEBASE_PATH_SIZE = 1024;  // directory texts hold at most 1023 characters

// The options of the tablebases: the two directories and the TotalBase
// block cache size; for the Syzygy tables their directories (separated by
// ':'), the least depth left (plies) and the most men a search probes, and
// whether a win the fifty-move rule spoils counts as a draw.
struct TablebaseSettings {
    char tripleBaseDirectory[TABLEBASE_PATH_SIZE] = {};
    char totalBaseDirectory[TABLEBASE_PATH_SIZE] = {};
    int32_t totalBaseCacheMegabytes = 1;
    char syzygyPath[TABLEBASE_PATH_SIZE] = {};
    int32_t syzygyProbeDepth = 1;
    bool syzygyFiftyMoveRule = true;
    int32_t syzygyProbeLimit = 7;
};

inline constexpr TablebaseSettings TABLEBASE_DEFAULTS{};
extern TablebaseSettings tablebaseSettings;

// Read by the evaluation before it probes TripleBases (probeTripleBases).
struct TablebaseFlags {
    // Set once TripleBase files are in memory (loadTripleBases), never cleared.
    bool tripleBasesLoaded = false;
    // The evaluation may use TripleBase values. Written only by the search's
    // root step (search/triple_root.h): off for a search whose root the
    // TripleBases resolve, on otherwise and between searches.
    bool tablebaseEvalEnabled = true;
};

extern TablebaseFlags tablebaseFlags;

}  // namespace tarvesk
