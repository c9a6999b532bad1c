/*
 * Referees one game between two UCI engines, keeping the board and both clocks itself. A loop asks
 * for the end of the game, gets a move from the side to move by "go" or "ponderhit", charges its
 * time, checks and plays the move, and may set that engine pondering on the reply it expects.
 * Every way out of the loop goes through lose or finish, which set the result before wrapUp stops
 * leftover searches and writes the PGN. Engine processes and their search state live in the worker
 * and outlast the game.
 */
#include "match/game_player.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/fen.h"
#include "match/engine_link.h"

namespace tarvesk::match {

namespace {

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
    // Kept in the engine because the next move's plan starts from the period this one returns.
    engine.period = plan.period;
    use.moves += 1;
    use.usedMicros += elapsed;
    use.desiredMicros += plan.limits.desiredTime;
    use.longestMicros = std::max(use.longestMicros, elapsed);
    // A move of 3 s against a hard limit of 4 s gives 0.75; above 1 the engine overran the limit.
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
        // The two engines have indices 0 and 1, so 1 minus White's index is Black's.
        byColor[BLACK] = &worker_.engines[1 - result_.whiteEngine];
        for (Color side : {WHITE, BLACK}) {
            Engine& engine = *byColor[side];
            // An engine still running from the last game is kept. Once a step fails, the later
            // ones are skipped and the first trouble is reported.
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
            // A ponder hit: the search already running becomes the real one. startPondering has
            // set searching and counted the search, so neither is done again here.
            if (mover.pondering && mover.ponderMove == lastMove) {
                result_.timeUse[engineIndex(side)].ponderhits += 1;
                // Must run while pondering is still set, since checkPonderer returns at once
                // without it. A "bestmove" printed too early is caught here and not taken as the
                // answer to "ponderhit".
                if (Trouble t = checkPonderer(&mover)) return lose(side, t);
                mover.pondering = false;
                if (Trouble t = send(mover, "ponderhit")) return lose(side, t);
                // Taken after the send, so the driver's own work before it is not charged to the
                // mover.
                start = monotonicMicros();
            } else {
                if (mover.pondering) result_.timeUse[engineIndex(side)].ponderMisses += 1;
                // Returns at once when no search is out; after a ponder miss it uses up the old
                // "bestmove", which would otherwise be read as the answer to the new "go".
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
            // Tested first: when the other engine fails, awaitBestMove returns no trouble for the
            // mover and leaves the answer empty.
            if (otherTrouble) return lose(opposite(side), otherTrouble);
            if (t) return lose(side, t);
            // Comes before the deduction below, because the plan needs the clock as it stood when
            // the move began.
            countTime(result_.timeUse[engineIndex(side)], mover, clocks, side, config_.incrementMicros,
                      firstSearch[side], answer.elapsed);
            firstSearch[side] = false;
            clocks[side] -= answer.elapsed;
            // Exactly zero is still in time. With 500 ms left and a margin of 1000 ms, an answer
            // after 700 ms leaves -200 ms and forfeits on time; no answer by 1500 ms is a stall
            // instead.
            if (clocks[side] < 0)
                return lose(side, trouble(Fault::TIME_FORFEIT, formatMillis(answer.elapsed) + " used with " +
                                                                 formatMillis(clocks[side] + answer.elapsed) +
                                                                 " on the clock"));
            // Added after the test above, so the increment cannot rescue a clock that has run out.
            clocks[side] += config_.incrementMicros;
            const uint32_t move = legalMoveOf(game_, answer.move);
            if (!move) return lose(side, trouble(Fault::ILLEGAL_MOVE, "\"" + answer.move + "\""));
            // Off the clock. A second "bestmove" from the mover turns up here as a protocol error,
            // before it can be mistaken for a later answer.
            if (Trouble s = synchronize(mover)) return lose(side, s);
            playMove(game_, move);
            lastMove = answer.move;
            // Checked after playMove, since the ponder move is the opponent's reply. An illegal
            // one only means no pondering; it is not a fault.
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

    // The engine searches the position after the expected reply, which game_ itself does not yet
    // contain. The flags are set only once both lines are sent.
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
                // With its process gone, the engine is started anew by the next game's play.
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
        // Comes after the kill, so that wrapUp passes over a dead engine and does not wait for its
        // "bestmove".
        wrapUp();
    }

    void finish(GameEnd end) {
        // In a checkmate the side to move is the one mated, so it loses; the other endings are
        // draws.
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
        // The start position is left implicit; a game from any other position needs both tags to
        // be replayed.
        if (game_.startFen != START_POSITION_FEN)
            pgn += "[SetUp \"1\"]\n[FEN \"" + tagValue(game_.startFen) + "\"]\n";
        pgn += "[TimeControl \"" + tagValue(config_.clockText) + "\"]\n";
        // Crashes and stalls fall through to "abandoned".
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
            // True at a line's 80th character. If the last blank is at index 75 of the line, it
            // becomes the line break and the 4 characters after it open the next line. A word
            // longer than 79 characters has no blank to break at and stays whole.
            if (out.size() - lineStart > 79 && lastBlank != std::string::npos && lastBlank > lineStart) {
                out[lastBlank] = '\n';
                lineStart = lastBlank + 1;
                lastBlank = std::string::npos;
            }
        }
        return out;
    }
};

}  // namespace

void playGame(const MatchConfig& config, Worker& worker, GameResult& result, const std::string& fen) {
    // The player holds only references and lives for this call; the caller reads the outcome from
    // result.
    GamePlayer(config, worker, result).play(fen);
}

}  // namespace tarvesk::match
