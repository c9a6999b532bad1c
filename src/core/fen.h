// Forsyth-Edwards Notation: reading a FEN text into a position and writing a
// position back as one. A FEN that cannot be read ends the process with its
// message ("*** FEN ERR ***"); whether the position it gives is legal is
// checked by the position command.
#pragma once

#include "core/position.h"

namespace tarvesk {

constexpr const char* START_POSITION_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The longest text writeFen produces, its terminating zero included.
constexpr int FEN_TEXT_SIZE = 100;

// Reads the six FEN fields (the two counters may be missing), sets up the
// root convention (clearPlyStack: the position in ply record 1) and rebuilds
// the derived fields. Returns the text after the sixth field and the blanks
// that follow it.
const char* loadFen(Position& position, const char* text);

// Reads the placement field onto a cleared board.
void parseBoard(Position& position, const char* boardText);

// Writes the position's six fields into text (FEN_TEXT_SIZE bytes): the
// en-passant field names the square only when a capture there is possible,
// as the record keeps it, and the fullmove number is always 1 (the record
// does not count moves). Returns text.
char* writeFen(const Position& position, char* text);

}  // namespace tarvesk
