#include "match/engine_link.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace tarvesk::match {

namespace {

constexpr int64_t HANDSHAKE_MICROS = 10'000'000;  // "uciok" and "readyok" outside a game's clock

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

bool hasOption(const EngineSetup& setup, const char* name) {
    for (const auto& option : setup.options)
        if (option.first == name) return true;
    return false;
}

}  // namespace

Trouble send(Engine& engine, const std::string& line) {
    if (!engine.process.writeLine(line)) return trouble(Fault::CRASH, "stopped reading its input");
    return {};
}

Trouble synchronize(Engine& engine) {
    if (Trouble t = send(engine, "isready")) return t;
    return waitFor(engine, "readyok", monotonicMicros() + HANDSHAKE_MICROS);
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

}  // namespace tarvesk::match
