/*
 * Defines the program's shared piece-square table, zeroed at start by static storage.
 */
#include "eval/psq_standin.h"

namespace tarvesk {

PieceSquareTables pieceSquareTables;

}  // namespace tarvesk
