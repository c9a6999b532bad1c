// Talking to an engine in a match: starting it, sending lines, waiting for
// the answers under deadlines, stopping a search that is not wanted, and
// watching a ponder search. Every step returns what went wrong, if
// anything, as a Trouble.
#pragma once

#include <cstdint>
#include <string>

#include "match/match_records.h"

namespace tarvesk::match {

// A line to the engine.
Trouble send(Engine& engine, const std::string& line);

// "isready", then its "readyok".
Trouble synchronize(Engine& engine);

// Starts the engine's process, "uci", its options (Ponder set when it
// ponders) and "isready".
Trouble startEngine(Engine& engine);

// The clocks as a "go" command gives them, in milliseconds.
std::string clockWords(const int64_t clocks[2], int64_t increment);

// Ends a search that is not wanted: "stop", then its "bestmove", dropped.
Trouble stopSearching(Engine& engine, int64_t margin);

// A pondering engine's output so far: a "bestmove" before "ponderhit" or
// "stop" breaks the protocol.
Trouble checkPonderer(Engine* ponderer);

// The mover's answer to a "go".
struct Answer {
    std::string move;
    std::string ponder;
    int64_t elapsed = 0;
};

// Waits for the mover's "bestmove" until its clock plus the margin, watching
// the other engine's ponder search meanwhile; a fault of the other engine
// comes back in otherTrouble.
Trouble awaitBestMove(Engine& mover, Engine& other, int64_t start, int64_t clock, int64_t margin, Answer& answer,
                      Trouble& otherTrouble);

}  // namespace tarvesk::match
