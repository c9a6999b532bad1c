/*
 * Defines the single piece-square table that the whole program shares.
 */
#include "core/piece_tables.h"

namespace tarvesk {

PieceSquareTables pieceSquareTables;

}  // namespace tarvesk
