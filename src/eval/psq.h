// The values of the piece-square table (the table itself is core data, see
// core/piece_tables.h), built once at start-up.
#pragma once

#include "core/piece_tables.h"

namespace tarvesk {

// Fills all sixteen rows.
void initPieceSquareTables();

}  // namespace tarvesk
