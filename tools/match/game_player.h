// One game of a match: both engines started (or kept from the last game)
// and told "ucinewgame", then move by move under the driver's clocks, with
// every move checked, the end of the game adjudicated, faults counted as
// losses, and the game's record written as PGN.
#pragma once

#include <string>

#include "match/match_records.h"

namespace tarvesk::match {

// Plays the game from the position of the FEN text with the worker's
// engines (result.whiteEngine plays White) and fills in the result.
void playGame(const MatchConfig& config, Worker& worker, GameResult& result, const std::string& fen);

}  // namespace tarvesk::match
