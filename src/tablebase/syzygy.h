// Syzygy tablebases, read through Debian's Fathom library: loading the
// tables of a list of directories, the win/draw/loss probe the search makes
// and the distance-to-zeroing probe of the root's moves.
//
// The library keeps one set of tables for the whole process and, as Debian
// builds it, no lock of its own (its first probe of a table maps the file):
// every probe here holds SyzygyTables::probeLock, so that any search thread
// may probe. A build without the library keeps this interface; nothing
// loads and every probe fails.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "platform/threads.h"

namespace tarvesk {

// The most men a Syzygy table has.
constexpr int SYZYGY_MEN_MAX = 7;

// The library's results, in its own order: a win or a loss the fifty-move
// rule turns into a draw is "cursed" or "blessed".
enum class SyzygyWdl : uint8_t { LOSS, BLESSED_LOSS, DRAW, CURSED_WIN, WIN };

struct SyzygyTables {
    int largestMen = 0;  // the most men of a loaded table; 0: nothing loaded
    int wdlCount = 0;    // distinct table names loaded
    int dtzCount = 0;
    int probeMen = 0;    // the most men a position may have to be probed: 0 turns every probe off
    Lock probeLock;
};

extern SyzygyTables syzygyTables;

// Whether this build has the library.
bool syzygyAvailable();

// Loads the tables of the directories of `path` (separated by ':'), replacing
// the set loaded before; an empty path unloads it. Every table name in a
// directory is checked before the library sees the directory: a file that is
// no regular file, cannot be read, has no table's size or lacks its kind's
// header leaves the whole directory out (the library would open it), with
// one "info string" line for the file and one for the directory; so do a
// directory that cannot be read and one without tables. Then one line: the
// tables found and the most men, or that there are none. Returns the number
// of tables (WDL and DTZ files) loaded.
int loadSyzygyTables(const char* path);

// Recomputes probeMen from the loaded set and the "SyzygyProbeLimit" setting.
void updateSyzygyProbeMen();

// +1 won, 0 drawn, -1 lost under the "Syzygy50MoveRule" setting: with it a
// cursed win and a blessed loss are draws, without it a win and a loss.
int syzygyResult(SyzygyWdl wdl);

// The win/draw/loss probe of a legal position without castling rights, for
// the side to move, read as syzygyResult. False when no loaded table answers.
bool probeSyzygyWdl(const Position& position, int& result);

// One legal move of a root and what the tables say of it: the result for the
// side that plays it, and the plies to the next capture, pawn move or mate
// with both sides keeping their results (the move counted).
struct SyzygyMove {
    uint32_t move;  // low 15 bits of the move word
    SyzygyWdl wdl;
    int dtz;
};

// Every legal move of a root without castling rights, into moves (room for
// MAX_MOVES), with the root's fifty-move count taken into the results.
// Returns the number of moves, 0 when the side to move is mated or
// stalemated, -1 when the tables cannot answer (a distance table missing).
int probeSyzygyRoot(const Position& root, SyzygyMove* moves);

}  // namespace tarvesk
