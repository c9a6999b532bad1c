// Match driver: plays two UCI engines against each other under a clock of
// base time plus increment, from a list of start positions, each position
// once with each colour, several games at a time if asked.
//
// The driver keeps the clocks itself, from the wall time between sending
// "go" (or "ponderhit") and reading "bestmove". It checks every move with
// the engine's own move generator, adjudicates mate, stalemate, threefold
// repetition, the fifty-move rule and insufficient material, and counts as a
// loss: a time forfeit, an illegal move, a crash (the engine's output ends),
// a stall (no "bestmove" within the clock plus a margin) and a protocol
// error (a "bestmove" while pondering before "ponderhit" or "stop", or a
// second "bestmove" for one "go"). After every "bestmove" it sends "isready"
// and waits for "readyok", so a second "bestmove" is caught before the next
// move is asked for.
//
// It prints one result line per game and a summary, and writes the games as
// PGN when asked. The exit code is 0 only when no game had a forfeit, an
// illegal move, a crash, a stall or a protocol error; 2 on a usage error.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/game_rules.h"
#include "core/fen.h"
#include "match/game_player.h"
#include "match/match_records.h"
#include "search/settings.h"
#include "uci/startup.h"

using namespace tarvesk;
using namespace tarvesk::match;

namespace {

constexpr const char* USAGE =
    "usage: tarvesk-match --engine1 COMMAND --engine2 COMMAND --tc BASE+INC [options]\n"
    "  --engine1 COMMAND, --engine2 COMMAND\n"
    "                       the command line of each engine (run by /bin/sh)\n"
    "  --name1 NAME, --name2 NAME\n"
    "                       names in the result lines and the game record (default engine1, engine2)\n"
    "  --option1 NAME=VALUE, --option2 NAME=VALUE\n"
    "                       a UCI option sent to that engine after \"uci\"; may be repeated\n"
    "  --ponder1, --ponder2 that engine ponders: its option Ponder is set to true and after each of\n"
    "                       its moves it gets \"go ponder\" on its predicted reply, then \"ponderhit\" or \"stop\"\n"
    "  --tc BASE+INC        the clock: seconds per game plus seconds added after each move (e.g. 2+0.02)\n"
    "  --openings FILE      start positions, one FEN a line (text after ';' ignored, '#' lines skipped);\n"
    "                       default: the start position\n"
    "  --games N            games to play (default: two per position, one with each colour)\n"
    "  --concurrency N      games played at the same time, each with its own pair of engines (default 1)\n"
    "  --margin MS          how long past its clock an engine may stay silent before it counts as\n"
    "                       stalled and is ended (default 1000)\n"
    "  --pgn FILE           appends every game to FILE as PGN\n"
    "Game 2k is position k with engine1 as White, game 2k+1 the same position with colours swapped.\n"
    "Exit code 0 when no game had a time forfeit, an illegal move, a crash, a stall or a protocol\n"
    "error; 1 otherwise; 2 on a usage error.\n";

// ---------------------------------------------------------------------------
// The match.

struct Tally {
    // Wins, draws, losses and time use are indexed by engine, 0 for engine1 and 1 for engine2,
    // whichever colour it had.
    int wins[2] = {0, 0};
    int draws[2] = {0, 0};
    int losses[2] = {0, 0};
    // Indexed by the value of Fault and shared by both engines; countResult leaves out
    // Fault::NONE, and printSummary adds up from index 1.
    int faults[FAULT_KINDS] = {};
    TimeUse timeUse[2];
};

// Takes no lock of its own: runMatch calls it from several threads and must hold reportLock around
// it.
void countResult(Tally& tally, const GameResult& game) {
    // whiteEngine is 0 or 1, so 1 - white is the other engine. With whiteEngine 1, a result of
    // "1-0" is a win for index 1 and a loss for index 0.
    const int white = game.whiteEngine, black = 1 - white;
    if (game.result == "1-0") {
        tally.wins[white] += 1;
        tally.losses[black] += 1;
    } else if (game.result == "0-1") {
        tally.wins[black] += 1;
        tally.losses[white] += 1;
    } else {
        // Any text other than "1-0" and "0-1" ends up here and counts as a draw for both engines.
        tally.draws[white] += 1;
        tally.draws[black] += 1;
    }
    // The fault that decided the game and those noted after the result are added separately, so
    // one game can raise the fault counts more than once while it adds only one result.
    if (game.fault != Fault::NONE) tally.faults[int(game.fault)] += 1;
    for (int index = 0; index < 2; ++index) {
        for (Fault fault : game.laterFaults[index]) tally.faults[int(fault)] += 1;
        tally.timeUse[index].add(game.timeUse[index]);
    }
}

void printResultLine(const MatchConfig& config, const GameResult& game) {
    // The game number is already counted from 1 by runMatch, while the opening is still an index
    // from 0, hence the + 1 here alone.
    std::printf("game %d opening %d: %s (white) - %s (black) %s, %s\n", game.number, game.opening + 1,
                config.engines[game.whiteEngine].name.c_str(), config.engines[1 - game.whiteEngine].name.c_str(),
                game.result.c_str(), game.reason.c_str());
    for (int index = 0; index < 2; ++index)
        for (Fault fault : game.laterFaults[index])
            std::printf("game %d: %s by %s after the result\n", game.number, faultText(fault),
                        config.engines[index].name.c_str());
    // Shows each result as its game ends, also when stdout is a pipe or a file and would otherwise
    // be held in a buffer.
    std::fflush(stdout);
}

// Also makes the exit code: 0 when the fault counts add up to zero, else 1. It reads the tally and
// the workers without a lock, so the worker threads must have been joined before.
int printSummary(const MatchConfig& config, const Tally& tally, const Worker* workers, int workerCount) {
    std::printf("summary:\n");
    for (int index = 0; index < 2; ++index) {
        std::string id;
        // Each worker has its own pair of engines, so the first one with a non-empty idName
        // supplies it; if none has one, the label is the configured name alone.
        for (int w = 0; w < workerCount && id.empty(); ++w) id = workers[w].engines[index].idName;
        const std::string label = config.engines[index].name + (id.empty() ? "" : " (" + id + ")");
        std::printf("  %s: %d wins, %d draws, %d losses\n", label.c_str(), tally.wins[index], tally.draws[index],
                    tally.losses[index]);
    }
    std::printf("  time forfeits %d, illegal moves %d, crashes %d, stalls %d, protocol errors %d\n",
                tally.faults[int(Fault::TIME_FORFEIT)], tally.faults[int(Fault::ILLEGAL_MOVE)],
                tally.faults[int(Fault::CRASH)], tally.faults[int(Fault::STALL)], tally.faults[int(Fault::PROTOCOL)]);
    for (int index = 0; index < 2; ++index) {
        const TimeUse& use = tally.timeUse[index];
        // An engine without a counted move has no average, and the divisions below would be by
        // zero.
        if (use.moves == 0) continue;
        // The sums are in microseconds: 1500000 used over 10 moves prints as 150.0 ms.
        // mostOfHardLimit is a fraction, so 0.85 prints as 85%.
        std::printf("  %s time per move: %" PRId64 " moves, %.1f ms used on average, %.1f ms desired by the "
                    "standard allocation for the same clocks, longest %.1f ms, at most %.0f%% of a hard limit\n",
                    config.engines[index].name.c_str(), use.moves, double(use.usedMicros) / double(use.moves) / 1000,
                    double(use.desiredMicros) / double(use.moves) / 1000, double(use.longestMicros) / 1000,
                    use.mostOfHardLimit * 100);
        if (use.ponderhits + use.ponderMisses > 0)
            std::printf("  %s pondering: %" PRId64 " ponderhits, %" PRId64 " ponder searches stopped\n",
                        config.engines[index].name.c_str(), use.ponderhits, use.ponderMisses);
    }
    int faults = 0;
    for (int kind = 1; kind < FAULT_KINDS; ++kind) faults += tally.faults[kind];
    return faults == 0 ? 0 : 1;
}

int runMatch(const MatchConfig& config) {
    // More workers than games would have nothing to play: concurrency 8 with 2 games gives 2
    // workers. At least one is kept because workers[0] is used unconditionally below.
    const int workerCount = std::max(1, std::min(config.concurrency, config.games));
    std::unique_ptr<Worker[]> workers(new Worker[static_cast<size_t>(workerCount)]);
    // The engines hold pointers into config, which therefore has to outlive the workers.
    for (int w = 0; w < workerCount; ++w)
        for (int index = 0; index < 2; ++index) workers[w].engines[index].setup = &config.engines[index];
    std::atomic<int> nextGame{0};
    std::mutex reportLock;
    Tally tally;
    std::ofstream pgn;
    // Opened before the first game, so that a path that can't be written ends the run with code 2
    // at once and not after the games are played.
    if (!config.pgnPath.empty()) {
        pgn.open(config.pgnPath, std::ios::app);
        if (!pgn) {
            std::fprintf(stderr, "tarvesk-match: cannot write %s\n", config.pgnPath.c_str());
            return 2;
        }
    }
    auto work = [&](Worker& worker) {
        // The atomic counter hands each game number to exactly one worker, and a worker stops when
        // its number reaches config.games. Number 5 is opening index 2 with engine 1 as White;
        // with only two positions, 2 % 2 starts the list again at index 0.
        for (int number; (number = nextGame.fetch_add(1)) < config.games;) {
            GameResult result;
            result.number = number + 1;
            result.opening = (number / 2) % int(config.openings.size());
            result.whiteEngine = number % 2;
            playGame(config, worker, result, config.openings[size_t(result.opening)]);
            // Taken after playGame, so games still run side by side; it guards the tally, the
            // output lines and the PGN stream together until the end of this pass. Results thus
            // appear in the order the games finish, not by number.
            std::lock_guard<std::mutex> guard(reportLock);
            countResult(tally, result);
            printResultLine(config, result);
            // Flushed after each game, so that the games already finished are in the file if the
            // run is cut short.
            if (pgn.is_open()) pgn << result.pgn << std::flush;
        }
        // Reached once no game numbers are left, since a worker keeps its Engine objects from game
        // to game. An engine may have ended by then, so "quit" goes only to a running process,
        // while finish is called for both.
        for (Engine& engine : worker.engines) {
            if (engine.process.running()) engine.process.writeLine("quit");
            engine.process.finish(1000);
        }
    };
    std::vector<std::thread> threads;
    // Worker 0 plays on the calling thread, so concurrency 1 starts no thread. std::ref is needed
    // because std::thread copies its arguments and work takes a Worker&.
    for (int w = 1; w < workerCount; ++w) threads.emplace_back(work, std::ref(workers[w]));
    work(workers[0]);
    // The lambda refers to locals of this function, so each thread must end before they go away
    // and before the summary reads them.
    for (std::thread& thread : threads) thread.join();
    return printSummary(config, tally, workers.get(), workerCount);
}

// ---------------------------------------------------------------------------
// Arguments.

bool parseSeconds(const std::string& text, int64_t& micros) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod accepts an empty text as 0, so that is refused by hand. !(seconds >= 0) also catches
    // NaN, and the upper limit shuts out infinity and keeps the microseconds far inside int64_t.
    if (text.empty() || *end != 0 || !(seconds >= 0) || seconds > 1e7) return false;
    // Adding 0.5 rounds to the nearest microsecond, so a decimal fraction with no exact binary
    // form isn't cut to one less: "0.02" gives 20000.
    micros = int64_t(seconds * 1e6 + 0.5);
    return true;
}

bool parseClock(MatchConfig& config, const std::string& text) {
    // "2+0.02" gives a base of 2000000 and an increment of 20000 microseconds. Without a plus the
    // increment keeps its earlier value; "2+" and "+0.02" fail because parseSeconds refuses the
    // empty half.
    const size_t plus = text.find('+');
    config.clockText = text;
    if (plus == std::string::npos) return parseSeconds(text, config.baseMicros) && config.baseMicros > 0;
    return parseSeconds(text.substr(0, plus), config.baseMicros) && config.baseMicros > 0 &&
           parseSeconds(text.substr(plus + 1), config.incrementMicros);
}

bool parseCount(const char* text, int& value, int most) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX and fails the test against
    // most. On failure value is left as it was.
    if (*text == 0 || *end != 0 || number < 1 || number > most) return false;
    value = int(number);
    return true;
}

// The time options the driver's comparison with the allocation follows.
void applyTimeOption(SearchSettings& settings, const std::string& name, const std::string& value) {
    // Only the exact text "true" turns a switch on.
    const bool on = value == "true";
    const int number = std::atoi(value.c_str());
    if (name == "Ponder") settings.ponder = on;
    if (name == "AlternativeTimeUsage") settings.alternativeTimeUsage = on;
    if (name == "BufferTime") settings.bufferTime = number;
    if (name == "TimeEasyFactor") settings.timeEasyFactor = number;
    if (name == "TimeEasyFactorPonder") settings.timeEasyFactorPonder = number;
    if (name == "TimeBattleFactor") settings.timeBattleFactor = number;
    if (name == "TimeOrdinaryFactor") settings.timeOrdinaryFactor = number;
    if (name == "TimeAbsolutePercent") settings.timeAbsolutePercent = number;
    if (name == "TimeDesiredMillis") settings.timeDesiredMillis = number;
    if (name == "TimeBookExitMoves") settings.timeBookExitMoves = number;
}

bool addOption(EngineSetup& setup, const std::string& text) {
    // Splits at the first '=', so the value may contain further ones or be empty, but the name may
    // not be empty. "BufferTime=50" is both stored for the engine and copied to timeSettings.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    setup.options.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    applyTimeOption(setup.timeSettings, text.substr(0, equals), text.substr(equals + 1));
    return true;
}

bool readOpenings(const std::string& path, std::vector<std::string>& openings) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "tarvesk-match: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // Without a ';' find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find(';'));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        // Trimming '\r' as well lets files with Windows line ends through. The line has a
        // non-blank character here, so find_last_not_of can't fail.
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        // One bad line rejects the whole file. The number counts skipped lines too, so it matches
        // the line in the file.
        if (!isPlayablePosition(line)) {
            std::fprintf(stderr, "tarvesk-match: %s line %d is not a playable position: %s\n", path.c_str(), number,
                         line.c_str());
            return false;
        }
        openings.push_back(line);
    }
    if (openings.empty()) std::fprintf(stderr, "tarvesk-match: no positions in %s\n", path.c_str());
    // An empty list must fail, because runMatch takes the game number modulo its size.
    return !openings.empty();
}

bool parseArguments(int argc, char** argv, MatchConfig& config) {
    std::string openingsPath;
    config.engines[0].name = "engine1";
    config.engines[1].name = "engine2";
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // These two flags take no value, so they are handled before the next argument is consumed.
        if (flag == "--ponder1" || flag == "--ponder2") {
            // The last character picks the engine: '1' gives index 0, '2' index 1.
            EngineSetup& setup = config.engines[flag.back() - '1'];
            setup.ponder = true;
            setup.timeSettings.ponder = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (flag == "--engine1" || flag == "--engine2")
            config.engines[flag.back() - '1'].command = value;
        else if (flag == "--name1" || flag == "--name2")
            config.engines[flag.back() - '1'].name = value;
        else if (flag == "--option1" || flag == "--option2") {
            if (!addOption(config.engines[flag.back() - '1'], value)) return false;
        } else if (flag == "--tc") {
            if (!parseClock(config, value)) return false;
        } else if (flag == "--openings")
            openingsPath = value;
        else if (flag == "--games") {
            if (!parseCount(value.c_str(), config.games, 1000000)) return false;
        } else if (flag == "--concurrency") {
            if (!parseCount(value.c_str(), config.concurrency, 256)) return false;
        } else if (flag == "--margin") {
            int millis = 0;
            if (!parseCount(value.c_str(), millis, 3600000)) return false;
            // The widening comes before the multiplication: the largest margin, 3600000 ms, is
            // 3600000000 microseconds and would overflow a 32-bit int.
            config.marginMicros = int64_t(millis) * 1000;
        } else if (flag == "--pgn")
            config.pgnPath = value;
        else
            return false;
    }
    if (config.engines[0].command.empty() || config.engines[1].command.empty() || config.baseMicros <= 0)
        return false;
    if (openingsPath.empty())
        config.openings.push_back(START_POSITION_FEN);
    else if (!readOpenings(openingsPath, config.openings))
        return false;
    // parseCount refuses 0, so a 0 here can't come from --games; three positions then give six
    // games.
    if (config.games == 0) config.games = 2 * int(config.openings.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the arguments are parsed, because reading the openings already tests positions
    // with the engine's code.
    initializeEngine();
    MatchConfig config;
    if (!parseArguments(argc, argv, config)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return runMatch(config);
}
