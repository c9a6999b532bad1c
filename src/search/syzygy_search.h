// Syzygy tablebases in the search: the win/draw/loss probe of the positions
// a capture or a pawn move reaches, the filter of the root moves by the
// distance tables, and the score the reports show for a root the tables
// decide.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"
#include "search/report.h"
#include "tablebase/settings.h"
#include "tablebase/syzygy.h"

namespace tarvesk {

// valueFinal of a position whose value came from a Syzygy probe (a TripleBase
// value is 1): every search routine takes it as final, and the root search
// takes it instead of searching the move.
constexpr uint8_t VALUE_FINAL_SYZYGY = 2;

// "SyzygyProbeDepth" counts plies, the search half-plies.
constexpr int SYZYGY_PLY = 2;

// The position just reached by a legal move, with `depth` half-plies left
// for it: when the move captured or moved a pawn, no castling right is left,
// the men are at most probeMen, the depth at least "SyzygyProbeDepth" plies
// and the engine's own tables have not answered (the value is not final
// yet), the win/draw/loss probe gives its value as a TripleBase value would
// be given (tablebaseValue), final (VALUE_FINAL_SYZYGY), stored in the table
// at that depth and counted as a tablebase hit. True when it did.
bool probeSyzygyChild(Position& position, int depth);

// The probe of a child in the search: no more than a test or two while no
// tables are loaded, the men are too many or the depth too small.
inline void probeSyzygyAfterMove(Position& position, int depth) {
    const int men = syzygyTables.probeMen;
    if (men != 0 && popCount(position.occupied) <= men && depth >= SYZYGY_PLY * tablebaseSettings.syzygyProbeDepth)
        [[unlikely]] probeSyzygyChild(position, depth);
}

// For a child of the root: whether its value is a Syzygy value, probed now
// or before for this move.
inline bool syzygyDecidesRootChild(Position& position, int depth) {
    if (position.current->valueFinal == VALUE_FINAL_SYZYGY) return true;
    return syzygyTables.probeMen != 0 && probeSyzygyChild(position, depth);
}

// A root the Syzygy tables decide, for the reports.
struct SyzygyRoot {
    bool decided = false;
    int result = 0;  // +1 won, 0 drawn, -1 lost for the side to move
    int value = 0;   // the root's tablebaseValue
};

extern SyzygyRoot syzygyRoot;

// On the root list of an evaluated root without castling rights and with at
// most probeMen men: keeps only the moves that hold the best result the
// distance tables give the list's moves (read under "Syzygy50MoveRule"), in
// the order of their distance: winning moves the quickest to a capture,
// pawn move or mate first, losing ones the slowest first, and ahead of the
// others of one result the moves the tables rate better (a win before a
// cursed win, that before a draw, that before a blessed loss). With the
// fifty-move rule on, a win keeps only the moves that still win under it at
// the root's count, so that play makes progress. Sets syzygyRoot; leaves the
// list as it was (and syzygyRoot undecided) when the tables cannot answer
// for every move.
void filterRootMovesBySyzygy(Position& root);

// The line as the reports show it: in a root the tables decide, a won root
// shows the root's tablebase value unless the line's own value is already a
// tablebase win or a mate, a lost root the same the other way, a drawn one
// 0; a value so replaced is shown without a bound.
PvLine syzygyShownLine(const PvLine& line);

}  // namespace tarvesk
