// The records of the match driver: how an engine is started, the match's
// settings, what can go wrong with an engine, its time use, the state of an
// engine in a game, a game's result, and the pair of engines a game thread
// plays with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/child_process.h"
#include "common/game_rules.h"
#include "search/settings.h"
#include "search/time_allocation.h"

namespace tarvesk::match {

// How one of the two engines is started and set up.
struct EngineSetup {
    std::string command;
    std::string name;
    std::vector<std::pair<std::string, std::string>> options;
    bool ponder = false;
    SearchSettings timeSettings = SEARCH_DEFAULTS;  // what this engine would plan with, were it Tarvesk
};

struct MatchConfig {
    EngineSetup engines[2];
    std::string clockText;
    int64_t baseMicros = -1;
    int64_t incrementMicros = 0;
    std::vector<std::string> openings;
    int games = 0;
    int concurrency = 1;
    int64_t marginMicros = 1'000'000;
    std::string pgnPath;
};

enum class Fault { NONE, TIME_FORFEIT, ILLEGAL_MOVE, CRASH, STALL, PROTOCOL };
constexpr int FAULT_KINDS = 6;

inline const char* faultText(Fault fault) {
    switch (fault) {
        case Fault::TIME_FORFEIT: return "time forfeit";
        case Fault::ILLEGAL_MOVE: return "illegal move";
        case Fault::CRASH: return "crash";
        case Fault::STALL: return "stall";
        case Fault::PROTOCOL: return "protocol error";
        case Fault::NONE: break;
    }
    return "none";
}

// What went wrong talking to one engine, if anything.
struct Trouble {
    Fault fault = Fault::NONE;
    std::string detail;
    explicit operator bool() const { return fault != Fault::NONE; }
};

inline Trouble trouble(Fault fault, std::string detail) { return {fault, std::move(detail)}; }

// Time use of one engine, measured against the standard allocation for the
// same clocks.
struct TimeUse {
    int64_t moves = 0;
    int64_t usedMicros = 0;
    int64_t desiredMicros = 0;
    int64_t longestMicros = 0;
    double mostOfHardLimit = 0;  // the largest share of its hard limit one move took
    int64_t ponderhits = 0;      // ponder searches on the move played
    int64_t ponderMisses = 0;    // ponder searches stopped for another move

    void add(const TimeUse& other) {
        moves += other.moves;
        ponderhits += other.ponderhits;
        ponderMisses += other.ponderMisses;
        usedMicros += other.usedMicros;
        desiredMicros += other.desiredMicros;
        longestMicros = std::max(longestMicros, other.longestMicros);
        mostOfHardLimit = std::max(mostOfHardLimit, other.mostOfHardLimit);
    }
};

struct Engine {
    const EngineSetup* setup = nullptr;
    ChildProcess process;
    std::string idName;
    bool searching = false;  // a "go" is out that has had no "bestmove" yet
    bool pondering = false;  // that "go" is a ponder search not yet told "ponderhit"
    std::string ponderMove;
    TimePeriod period;  // for the allocation the driver compares with
    int searches = 0;
};

struct GameResult {
    int number = 0;
    int opening = 0;
    int whiteEngine = 0;  // index of the engine playing White
    std::string result;   // "1-0", "0-1", "1/2-1/2"
    std::string reason;
    Fault fault = Fault::NONE;
    int faultEngine = -1;
    std::vector<Fault> laterFaults[2];  // faults after the game was decided (a ponder search that would not stop)
    TimeUse timeUse[2];
    std::string pgn;
};

struct Worker {
    Engine engines[2];
    ChessGame game;
};

}  // namespace tarvesk::match
