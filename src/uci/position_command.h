// The "position" command: the start position or a FEN text, then a list of
// moves in coordinate notation; and the checks every position loaded from a
// board must pass. Every failure prints its message and ends the process
// with exit code 1.
#pragma once

#include "core/position.h"

namespace tarvesk {

constexpr const char* START_POSITION_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// `text` is the command line after "position ".
void positionCommand(Position& root, const char* text);

// Reads the six FEN fields (the two counters may be missing) and rebuilds the
// position; the current record becomes element 0 of the ply stack. Returns
// the text after the sixth field and the blanks that follow it.
const char* loadFen(Position& position, const char* text);

// Reads the placement field onto a cleared board.
void parseBoard(Position& position, const char* boardText);

// Plays blank- or tab-separated moves until the end of the text; a word that
// is not one of the generated moves ends the process.
void playMoves(Position& position, const char* text);

// The board checks that need no attack information: piece counts, pawns on
// the first or last rank and castling rights against the board. Run by the
// rebuild once the bitboards and king squares are set.
void checkPosition(const Position& position);

// The last checks: the side not to move must not be in check. Needs the
// attack sets of the current record.
void checkKingNotCapturable(const Position& position);

// Moves the last records of a long game to the bottom of the ply stack when
// it is about to fill, keeping every record back to the last irreversible
// move (see the definition for the rule).
void rebasePlyStack(Position& position);

}  // namespace tarvesk
