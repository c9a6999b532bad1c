// The "position" command: the start position or a FEN text, then a list of
// moves in coordinate notation; and the checks every position loaded from a
// board must pass. Every failure prints its message and ends the process
// with exit code 1.
//
// Setting up a position takes three steps in this order: the core builds the
// board and its derived fields (loadFen, placeStartPosition), the position
// command checks it (checkPosition), and the evaluation fills its attack
// sets, after which the last check runs (checkAndEvaluate does the last two).
#pragma once

#include "core/fen.h"
#include "core/position.h"

namespace tarvesk {

// `text` is the command line after "position ".
void positionCommand(Position& root, const char* text);

// Sets the start position and resets what the search driver carries from one
// search to the next; with clearTables also clears the search tables.
void resetToStartPosition(Position& position, bool clearTables);

// The move word a coordinate text names in the position ("e2e4", "e1g1" for
// castling, "e7e8q"), or 0 when the text cannot name a move. The word is not
// checked against the position's moves.
uint32_t moveWordOf(const Position& position, const char* word);

// The checks and the evaluation after a board is built: checkPosition, one
// full-window evaluation (which fills the attack sets), then
// checkKingNotCapturable; the position is valid for "go" afterwards.
void checkAndEvaluate(Position& position);

// Plays blank- or tab-separated moves until the end of the text; a word that
// is not one of the generated moves ends the process.
void playMoves(Position& position, const char* text);

// The board checks that need no attack information: piece counts, pawns on
// the first or last rank and castling rights against the board.
void checkPosition(const Position& position);

// The last checks: the side not to move must not be in check. Needs the
// attack sets of the current record.
void checkKingNotCapturable(const Position& position);

// Moves the last records of a long game to the bottom of the ply stack when
// it is about to fill, keeping every record back to the last irreversible
// move (see the definition for the rule).
void rebasePlyStack(Position& position);

}  // namespace tarvesk
