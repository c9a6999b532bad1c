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

#include "common/child_process.h"
#include "common/game_rules.h"
#include "core/fen.h"
#include "search/settings.h"
#include "search/time_allocation.h"
#include "uci/startup.h"

using namespace tarvesk;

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

constexpr int64_t HANDSHAKE_MICROS = 10'000'000;  // "uciok" and "readyok" outside a game's clock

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

const char* faultText(Fault fault) {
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

Trouble trouble(Fault fault, std::string detail) { return {fault, std::move(detail)}; }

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

// ---------------------------------------------------------------------------
// Talking to an engine.

std::string firstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

// The word after `key` in the line, or "".
std::string wordAfter(const std::string& line, const std::string& key) {
    size_t at = 0;
    while ((at = line.find(key, at)) != std::string::npos) {
        const size_t end = at + key.size();
        if ((at == 0 || line[at - 1] == ' ') && end < line.size() && line[end] == ' ') {
            const size_t start = end + 1;
            return line.substr(start, line.find(' ', start) - start);
        }
        at = end;
    }
    return "";
}

Trouble readStatusTrouble(ReadStatus status, const std::string& waitingFor) {
    if (status == ReadStatus::CLOSED) return trouble(Fault::CRASH, "output ended while waiting for " + waitingFor);
    return trouble(Fault::STALL, "no " + waitingFor + " in time");
}

Trouble send(Engine& engine, const std::string& line) {
    if (!engine.process.writeLine(line)) return trouble(Fault::CRASH, "stopped reading its input");
    return {};
}

// Reads until a line whose first word is `token`; "bestmove" on the way
// is a protocol error unless it is the token.
Trouble waitFor(Engine& engine, const std::string& token, int64_t deadline, std::string* found = nullptr) {
    std::string line;
    for (;;) {
        const ReadStatus status = engine.process.readLine(line, deadline);
        if (status != ReadStatus::LINE) return readStatusTrouble(status, "\"" + token + "\"");
        const std::string word = firstWord(line);
        if (word == token) {
            if (found) *found = line;
            return {};
        }
        if (word == "bestmove") return trouble(Fault::PROTOCOL, "\"" + line + "\" while waiting for \"" + token + "\"");
        if (word == "id" && line.rfind("id name ", 0) == 0) engine.idName = line.substr(8);
    }
}

Trouble synchronize(Engine& engine) {
    if (Trouble t = send(engine, "isready")) return t;
    return waitFor(engine, "readyok", monotonicMicros() + HANDSHAKE_MICROS);
}

bool hasOption(const EngineSetup& setup, const char* name) {
    for (const auto& option : setup.options)
        if (option.first == name) return true;
    return false;
}

Trouble startEngine(Engine& engine) {
    engine.searching = engine.pondering = false;
    if (!engine.process.start(engine.setup->command)) return trouble(Fault::CRASH, "could not be started");
    if (Trouble t = send(engine, "uci")) return t;
    if (Trouble t = waitFor(engine, "uciok", monotonicMicros() + HANDSHAKE_MICROS)) return t;
    for (const auto& [name, value] : engine.setup->options)
        if (Trouble t = send(engine, "setoption name " + name + " value " + value)) return t;
    if (engine.setup->ponder && !hasOption(*engine.setup, "Ponder"))
        if (Trouble t = send(engine, "setoption name Ponder value true")) return t;
    return synchronize(engine);
}

// The clocks as a "go" command gives them, in milliseconds.
std::string clockWords(const int64_t clocks[2], int64_t increment) {
    char text[160];
    std::snprintf(text, sizeof text, "wtime %" PRId64 " btime %" PRId64 " winc %" PRId64 " binc %" PRId64,
                  clocks[WHITE] / 1000, clocks[BLACK] / 1000, increment / 1000, increment / 1000);
    return text;
}

// Ends a search that is not wanted (a ponder search on the wrong move, or
// any search when the game is over): "stop", then its "bestmove", which is
// dropped.
Trouble stopSearching(Engine& engine, int64_t margin) {
    if (!engine.searching) return {};
    engine.searching = engine.pondering = false;
    if (Trouble t = send(engine, "stop")) return t;
    if (Trouble t = waitFor(engine, "bestmove", monotonicMicros() + margin)) return t;
    return synchronize(engine);
}

// Takes what a pondering engine printed so far; a "bestmove" before it was
// told "ponderhit" or "stop" breaks the protocol.
Trouble checkPonderer(Engine* ponderer) {
    if (!ponderer || !ponderer->pondering) return {};
    std::string line;
    ReadStatus status;
    while ((status = ponderer->process.readLine(line, 0)) == ReadStatus::LINE)
        if (firstWord(line) == "bestmove")
            return trouble(Fault::PROTOCOL, "\"" + line + "\" while pondering, before \"ponderhit\" or \"stop\"");
    if (status == ReadStatus::CLOSED) return trouble(Fault::CRASH, "output ended while pondering");
    return {};
}

struct Answer {
    std::string move;
    std::string ponder;
    int64_t elapsed = 0;
};

// Waits for the mover's "bestmove" until its clock plus the margin, watching
// the other engine's ponder search meanwhile. A fault of the other engine
// comes back in otherTrouble.
Trouble awaitBestMove(Engine& mover, Engine& other, int64_t start, int64_t clock, int64_t margin, Answer& answer,
                      Trouble& otherTrouble) {
    const int64_t deadline = start + clock + margin;
    std::string line;
    for (;;) {
        const int64_t slice = std::min(deadline, monotonicMicros() + 20'000);
        const ReadStatus status = mover.process.readLine(line, slice);
        if (status == ReadStatus::LINE) {
            if (firstWord(line) != "bestmove") continue;
            answer.elapsed = monotonicMicros() - start;
            mover.searching = false;
            answer.move = wordAfter(line, "bestmove");
            answer.ponder = wordAfter(line, "ponder");
            return {};
        }
        if (status == ReadStatus::CLOSED || monotonicMicros() >= deadline)
            return readStatusTrouble(status, "\"bestmove\"");
        if (!otherTrouble) otherTrouble = checkPonderer(&other);
        if (otherTrouble) return {};
    }
}

// ---------------------------------------------------------------------------
// One game.

struct Worker {
    Engine engines[2];
    ChessGame game;
};

std::string formatMillis(int64_t micros) {
    char text[40];
    std::snprintf(text, sizeof text, "%.1f ms", double(micros) / 1000.0);
    return text;
}

// Records the time a move took against the allocation for its clocks.
void countTime(TimeUse& use, Engine& engine, const int64_t clocks[2], Color side, int64_t increment,
               bool newGame, int64_t elapsed) {
    GoClocks go;
    go.time[WHITE] = clocks[WHITE];
    go.time[BLACK] = clocks[BLACK];
    go.timeGiven[WHITE] = go.timeGiven[BLACK] = true;
    go.increment[WHITE] = go.increment[BLACK] = increment;
    // The search being counted is already in engine.searches.
    const TimePlan plan =
        planTime(go, side, engine.period, newGame, engine.searches - 1, engine.setup->timeSettings);
    engine.period = plan.period;
    use.moves += 1;
    use.usedMicros += elapsed;
    use.desiredMicros += plan.limits.desiredTime;
    use.longestMicros = std::max(use.longestMicros, elapsed);
    use.mostOfHardLimit = std::max(use.mostOfHardLimit, double(elapsed) / double(plan.limits.absoluteTime));
}

class GamePlayer {
public:
    GamePlayer(const MatchConfig& config, Worker& worker, GameResult& result)
        : config_(config), worker_(worker), result_(result), game_(worker.game) {}

    void play(const std::string& fen) {
        startGame(game_, fen);
        Engine* byColor[2];
        byColor[WHITE] = &worker_.engines[result_.whiteEngine];
        byColor[BLACK] = &worker_.engines[1 - result_.whiteEngine];
        for (Color side : {WHITE, BLACK}) {
            Engine& engine = *byColor[side];
            Trouble t = engine.process.running() ? Trouble{} : startEngine(engine);
            if (!t) t = send(engine, "ucinewgame");
            if (!t) t = synchronize(engine);
            if (t) return lose(side, t);
            engine.searches = 0;
        }
        int64_t clocks[2] = {config_.baseMicros, config_.baseMicros};
        std::string lastMove;
        bool firstSearch[2] = {true, true};
        for (;;) {
            const GameEnd end = gameEnd(game_);
            if (end != GameEnd::NONE) return finish(end);
            const Color side = sideToMove(game_);
            Engine& mover = *byColor[side];
            Engine& other = *byColor[opposite(side)];
            Trouble otherTrouble;
            int64_t start;
            if (mover.pondering && mover.ponderMove == lastMove) {
                result_.timeUse[engineIndex(side)].ponderhits += 1;
                if (Trouble t = checkPonderer(&mover)) return lose(side, t);
                mover.pondering = false;
                if (Trouble t = send(mover, "ponderhit")) return lose(side, t);
                start = monotonicMicros();
            } else {
                if (mover.pondering) result_.timeUse[engineIndex(side)].ponderMisses += 1;
                if (Trouble t = stopSearching(mover, config_.marginMicros)) return lose(side, t);
                if (Trouble t = send(mover, positionLine(game_))) return lose(side, t);
                if (Trouble t = send(mover, "go " + clockWords(clocks, config_.incrementMicros)))
                    return lose(side, t);
                start = monotonicMicros();
                mover.searching = true;
                mover.searches += 1;
            }
            Answer answer;
            Trouble t = awaitBestMove(mover, other, start, clocks[side], config_.marginMicros, answer, otherTrouble);
            if (otherTrouble) return lose(opposite(side), otherTrouble);
            if (t) return lose(side, t);
            countTime(result_.timeUse[engineIndex(side)], mover, clocks, side, config_.incrementMicros,
                      firstSearch[side], answer.elapsed);
            firstSearch[side] = false;
            clocks[side] -= answer.elapsed;
            if (clocks[side] < 0)
                return lose(side, trouble(Fault::TIME_FORFEIT, formatMillis(answer.elapsed) + " used with " +
                                                                 formatMillis(clocks[side] + answer.elapsed) +
                                                                 " on the clock"));
            clocks[side] += config_.incrementMicros;
            const uint32_t move = legalMoveOf(game_, answer.move);
            if (!move) return lose(side, trouble(Fault::ILLEGAL_MOVE, "\"" + answer.move + "\""));
            if (Trouble s = synchronize(mover)) return lose(side, s);
            playMove(game_, move);
            lastMove = answer.move;
            if (mover.setup->ponder && !answer.ponder.empty() && legalMoveOf(game_, answer.ponder))
                if (Trouble s = startPondering(mover, answer.ponder, clocks)) return lose(side, s);
        }
    }

private:
    const MatchConfig& config_;
    Worker& worker_;
    GameResult& result_;
    ChessGame& game_;

    int engineIndex(Color side) const { return side == WHITE ? result_.whiteEngine : 1 - result_.whiteEngine; }

    Trouble startPondering(Engine& engine, const std::string& ponderMove, const int64_t clocks[2]) {
        if (Trouble t = send(engine, positionLine(game_, ponderMove))) return t;
        if (Trouble t = send(engine, "go ponder " + clockWords(clocks, config_.incrementMicros))) return t;
        engine.searching = engine.pondering = true;
        engine.ponderMove = ponderMove;
        engine.searches += 1;
        return {};
    }

    // After the result: searches still running (a ponder search, or the
    // mover's when the other engine failed) are stopped; one that does not
    // stop is a fault of its own, though the game stands.
    void wrapUp() {
        for (int index = 0; index < 2; ++index) {
            Engine& engine = worker_.engines[index];
            if (!engine.process.running()) continue;
            if (Trouble t = stopSearching(engine, config_.marginMicros)) {
                result_.laterFaults[index].push_back(t.fault);
                engine.process.kill();
            }
        }
        writePgn();
    }

    void lose(Color side, const Trouble& t) {
        const int index = engineIndex(side);
        result_.result = side == WHITE ? "0-1" : "1-0";
        result_.fault = t.fault;
        result_.faultEngine = index;
        result_.reason = std::string(faultText(t.fault)) + " by " + config_.engines[index].name +
                         (side == WHITE ? " (white)" : " (black)") + ": " + t.detail;
        // An engine in an unknown state starts afresh for the next game.
        if (t.fault == Fault::CRASH || t.fault == Fault::STALL || t.fault == Fault::PROTOCOL)
            worker_.engines[index].process.kill();
        wrapUp();
    }

    void finish(GameEnd end) {
        if (end == GameEnd::CHECKMATE)
            result_.result = sideToMove(game_) == WHITE ? "0-1" : "1-0";
        else
            result_.result = "1/2-1/2";
        result_.reason = gameEndText(end);
        wrapUp();
    }

    // A tag value with its quotes and backslashes escaped.
    static std::string tagValue(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }

    void writePgn() {
        char date[16];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%Y.%m.%d", &local);
        const std::string white = tagValue(config_.engines[result_.whiteEngine].name);
        const std::string black = tagValue(config_.engines[1 - result_.whiteEngine].name);
        std::string pgn = "[Event \"tarvesk-match\"]\n[Site \"local\"]\n[Date \"" + std::string(date) +
                          "\"]\n[Round \"" + std::to_string(result_.number) + "\"]\n[White \"" + white +
                          "\"]\n[Black \"" + black + "\"]\n[Result \"" + result_.result + "\"]\n";
        if (game_.startFen != START_POSITION_FEN)
            pgn += "[SetUp \"1\"]\n[FEN \"" + tagValue(game_.startFen) + "\"]\n";
        pgn += "[TimeControl \"" + tagValue(config_.clockText) + "\"]\n";
        pgn += std::string("[Termination \"") +
               (result_.fault == Fault::NONE           ? "normal"
                : result_.fault == Fault::TIME_FORFEIT ? "time forfeit"
                : result_.fault == Fault::ILLEGAL_MOVE || result_.fault == Fault::PROTOCOL ? "rules infraction"
                                                                                            : "abandoned") +
               "\"]\n[PlyCount \"" + std::to_string(game_.sanMoves.size()) + "\"]\n\n";
        // A comment ends at the first closing brace: none may come from an engine's text.
        std::string comment = result_.reason;
        std::replace(comment.begin(), comment.end(), '}', ')');
        result_.pgn = pgn + wrapped(movetext(game_) + " {" + comment + "} " + result_.result) + "\n\n";
    }

    // Lines of at most 79 characters, broken at blanks.
    static std::string wrapped(const std::string& text) {
        std::string out;
        size_t lineStart = 0;
        size_t lastBlank = std::string::npos;
        for (size_t i = 0; i < text.size(); ++i) {
            out += text[i];
            if (text[i] == ' ') lastBlank = out.size() - 1;
            if (out.size() - lineStart > 79 && lastBlank != std::string::npos && lastBlank > lineStart) {
                out[lastBlank] = '\n';
                lineStart = lastBlank + 1;
                lastBlank = std::string::npos;
            }
        }
        return out;
    }
};

// ---------------------------------------------------------------------------
// The match.

struct Tally {
    int wins[2] = {0, 0};
    int draws[2] = {0, 0};
    int losses[2] = {0, 0};
    int faults[FAULT_KINDS] = {};
    TimeUse timeUse[2];
};

void countResult(Tally& tally, const GameResult& game) {
    const int white = game.whiteEngine, black = 1 - white;
    if (game.result == "1-0") {
        tally.wins[white] += 1;
        tally.losses[black] += 1;
    } else if (game.result == "0-1") {
        tally.wins[black] += 1;
        tally.losses[white] += 1;
    } else {
        tally.draws[white] += 1;
        tally.draws[black] += 1;
    }
    if (game.fault != Fault::NONE) tally.faults[int(game.fault)] += 1;
    for (int index = 0; index < 2; ++index) {
        for (Fault fault : game.laterFaults[index]) tally.faults[int(fault)] += 1;
        tally.timeUse[index].add(game.timeUse[index]);
    }
}

void printResultLine(const MatchConfig& config, const GameResult& game) {
    std::printf("game %d opening %d: %s (white) - %s (black) %s, %s\n", game.number, game.opening + 1,
                config.engines[game.whiteEngine].name.c_str(), config.engines[1 - game.whiteEngine].name.c_str(),
                game.result.c_str(), game.reason.c_str());
    for (int index = 0; index < 2; ++index)
        for (Fault fault : game.laterFaults[index])
            std::printf("game %d: %s by %s after the result\n", game.number, faultText(fault),
                        config.engines[index].name.c_str());
    std::fflush(stdout);
}

int printSummary(const MatchConfig& config, const Tally& tally, const Worker* workers, int workerCount) {
    std::printf("summary:\n");
    for (int index = 0; index < 2; ++index) {
        std::string id;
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
        if (use.moves == 0) continue;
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
    const int workerCount = std::max(1, std::min(config.concurrency, config.games));
    std::unique_ptr<Worker[]> workers(new Worker[static_cast<size_t>(workerCount)]);
    for (int w = 0; w < workerCount; ++w)
        for (int index = 0; index < 2; ++index) workers[w].engines[index].setup = &config.engines[index];
    std::atomic<int> nextGame{0};
    std::mutex reportLock;
    Tally tally;
    std::ofstream pgn;
    if (!config.pgnPath.empty()) {
        pgn.open(config.pgnPath, std::ios::app);
        if (!pgn) {
            std::fprintf(stderr, "tarvesk-match: cannot write %s\n", config.pgnPath.c_str());
            return 2;
        }
    }
    auto work = [&](Worker& worker) {
        for (int number; (number = nextGame.fetch_add(1)) < config.games;) {
            GameResult result;
            result.number = number + 1;
            result.opening = (number / 2) % int(config.openings.size());
            result.whiteEngine = number % 2;
            GamePlayer(config, worker, result).play(config.openings[size_t(result.opening)]);
            std::lock_guard<std::mutex> guard(reportLock);
            countResult(tally, result);
            printResultLine(config, result);
            if (pgn.is_open()) pgn << result.pgn << std::flush;
        }
        for (Engine& engine : worker.engines) {
            if (engine.process.running()) engine.process.writeLine("quit");
            engine.process.finish(1000);
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workerCount; ++w) threads.emplace_back(work, std::ref(workers[w]));
    work(workers[0]);
    for (std::thread& thread : threads) thread.join();
    return printSummary(config, tally, workers.get(), workerCount);
}

// ---------------------------------------------------------------------------
// Arguments.

bool parseSeconds(const std::string& text, int64_t& micros) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !(seconds >= 0) || seconds > 1e7) return false;
    micros = int64_t(seconds * 1e6 + 0.5);
    return true;
}

bool parseClock(MatchConfig& config, const std::string& text) {
    const size_t plus = text.find('+');
    config.clockText = text;
    if (plus == std::string::npos) return parseSeconds(text, config.baseMicros) && config.baseMicros > 0;
    return parseSeconds(text.substr(0, plus), config.baseMicros) && config.baseMicros > 0 &&
           parseSeconds(text.substr(plus + 1), config.incrementMicros);
}

bool parseCount(const char* text, int& value, int most) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || number < 1 || number > most) return false;
    value = int(number);
    return true;
}

// The time options the driver's comparison with the allocation follows.
void applyTimeOption(SearchSettings& settings, const std::string& name, const std::string& value) {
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
        line = line.substr(0, line.find(';'));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (!isPlayablePosition(line)) {
            std::fprintf(stderr, "tarvesk-match: %s line %d is not a playable position: %s\n", path.c_str(), number,
                         line.c_str());
            return false;
        }
        openings.push_back(line);
    }
    if (openings.empty()) std::fprintf(stderr, "tarvesk-match: no positions in %s\n", path.c_str());
    return !openings.empty();
}

bool parseArguments(int argc, char** argv, MatchConfig& config) {
    std::string openingsPath;
    config.engines[0].name = "engine1";
    config.engines[1].name = "engine2";
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--ponder1" || flag == "--ponder2") {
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
    if (config.games == 0) config.games = 2 * int(config.openings.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    initializeEngine();
    MatchConfig config;
    if (!parseArguments(argc, argv, config)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return runMatch(config);
}
