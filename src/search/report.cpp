#include "search/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/make.h"
#include "core/move.h"
#include "core/perft.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "platform/output.h"
#include "search/move_picker.h"
#include "search/root.h"
#include "search/search_nodes.h"
#include "search/settings.h"
#include "search/syzygy_search.h"
#include "search/time_control.h"
#include "search/pv_hash.h"
#include "search/tt.h"
#include "search/values.h"
#include "smp/pool.h"
#include "smp/thread_records.h"

namespace tarvesk {

SearchReport searchReport;

char* scoreText(int value, char* buffer) {
    if (value > MATE_TEXT_BOUND)
        std::snprintf(buffer, SCORE_TEXT_SIZE, "mate %d", matingMoves(value));
    else if (value < -MATE_TEXT_BOUND)
        std::snprintf(buffer, SCORE_TEXT_SIZE, "mate %d", (-VALUE_INFINITE - value) / 2);
    else
        std::snprintf(buffer, SCORE_TEXT_SIZE, "cp %d", value);
    return buffer;
}

char* boundText(int alpha, int value, int beta, char* buffer) {
    const char* text = value <= alpha ? " upperbound" : value >= beta ? " lowerbound" : "";
    std::strcpy(buffer, text);
    return buffer;
}

uint64_t searchNodes(const Position& position) {
    return timeControl.parallelSearch ? threadRecordNodes() : uint64_t(position.nodes);
}

uint64_t searchTbHits(const Position& position) {
    return timeControl.parallelSearch ? threadRecordTbHits() : uint64_t(position.tbHits);
}

namespace {

bool outputDelayed(int64_t elapsed) { return elapsed < int64_t(searchSettings.outputDelay) * 1000; }

// Nodes per second from nodes and whole milliseconds, the division first.
int64_t nodesPerSecond(uint64_t nodes, int64_t milliseconds) {
    return milliseconds > 0 ? int64_t(nodes / uint64_t(milliseconds)) * 1000 : 0;
}

// Whether the move, read from a table, can be played here: pseudo-legal, and
// among the legal moves (the mover's king not left attacked, no castling out
// of check), which the pseudo-legality test alone does not promise.
bool isPlayable(Position& position, uint32_t move) {
    if (!isPseudoLegal(position, move)) return false;
    uint32_t list[MAX_MOVES];
    legalMoves(position, list);
    for (const uint32_t* m = list; *m; ++m)
        if (moveId(*m) == moveId(move)) return true;
    return false;
}

void makeAndEvaluate(Position& position, uint32_t move) {
    makeMove(position, move);
    evaluate(position, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, move);
}

// The move the tables give for the position: the PV hash first, then the
// first matching entry of the main table.
uint32_t tableMove(uint64_t key) {
    const uint32_t move = pvHashMove(key);
    return move ? move : bucketMove(key);
}

// Appends " move" (or "move" at the start) to the text at its end.
char* appendMove(char* end, uint32_t move, bool first) {
    if (!first) *end++ = ' ';
    moveToText(move, end);
    return end + std::strlen(end);
}

int occurrences(const uint64_t* keys, int count, uint64_t key) {
    int found = 0;
    for (int i = 0; i < count; ++i) found += keys[i] == key;
    return found;
}

// The fifty-move count after a move: a capture or a pawn move resets it.
// The record's own count is reset by castling as well, so only that says
// nothing: castling counts on.
int fiftyMoveCountAfter(const Position& position, uint32_t move, int before) {
    const bool reset = position.current->reversible == 0 && moveKind(move) != KIND_CASTLING;
    return reset ? 0 : before + 1;
}

// Whether the game is over in the position the line has reached: the third
// occurrence of the position with the two before the root or the fifty-move
// rule. The first repetition within the line ends the line as well.
bool lineEndsHere(const uint64_t* lineKeys, int lineKeyCount, uint64_t key, int fiftyMoveCount) {
    const GameHistory& game = searchReport.game;
    return occurrences(lineKeys, lineKeyCount, key) > 0 || occurrences(game.keys, game.keyCount, key) >= 2 ||
           fiftyMoveCount >= FIFTY_MOVE_PLIES;
}

// Builds the principal variation that starts with the first move: walks the
// tables from the root, making each move, until the tables give no playable
// move, the game would end (lineEndsHere) or the line is 250 moves long;
// then takes every move back.
void buildPvText(Position& position, uint32_t first, char* text) {
    uint64_t keys[PV_LENGTH_MAX + 1];
    uint32_t made[PV_LENGTH_MAX];
    int keyCount = 0, length = 0;
    keys[keyCount++] = position.current->key;
    char* end = appendMove(text, first, true);
    makeAndEvaluate(position, first);
    made[length++] = first;
    int fiftyMoveCount = fiftyMoveCountAfter(position, first, searchReport.game.fiftyMoveCount);
    for (;;) {
        const uint64_t key = position.current->key;
        if (lineEndsHere(keys, keyCount, key, fiftyMoveCount)) break;
        keys[keyCount++] = key;
        const uint32_t next = tableMove(key);
        // The key history of the record holds 256 keys; the line never makes it overflow.
        if (!next || length >= PV_LENGTH_MAX || position.keyHistoryCount >= KEY_HISTORY_SIZE - 1 ||
            !isPlayable(position, next))
            break;
        end = appendMove(end, next, false);
        makeAndEvaluate(position, next);
        made[length++] = next;
        fiftyMoveCount = fiftyMoveCountAfter(position, next, fiftyMoveCount);
    }
    while (length > 0) unmakeMove(position, made[--length]);
}

// The count of the rules at the record: its own count back to the last reset,
// and past a reset by castling on to the reset before, as far as the records
// go (the set-up record holds the count of the FEN). Stops at the draw.
int gameFiftyMoveCount(const Position& root) {
    const PlyState* state = root.current;
    int count = 0;
    for (;;) {
        count += state->reversible;
        const ptrdiff_t recordsBefore = state - (root.plyStates + 1);
        if (count >= FIFTY_MOVE_PLIES || state->reversible >= recordsBefore) return count;
        const PlyState* reset = state - state->reversible;
        if (moveKind(reset->move) != KIND_CASTLING) return count;
        count += 1;
        state = reset - 1;
    }
}

void sendPvLine(Position& position, int index, const PvLine& line, int64_t milliseconds, uint64_t nodes,
                uint64_t tbHits) {
    ReportText& texts = threadRecords.thread[position.threadIndex].reportText;
    buildPvText(position, line.move, searchReport.pvText);
    char hits[40] = "";
    if (tbHits) std::snprintf(hits, sizeof hits, " tbhits %" PRId64, int64_t(tbHits));
    send("info multipv %d time %" PRId64 " nodes %" PRId64 " nps %" PRId64 "%s score %s%s depth %d pv %s\n", index + 1,
         milliseconds, int64_t(nodes), nodesPerSecond(nodes, milliseconds), hits, scoreText(line.value, texts.score),
         boundText(line.alpha, line.value, line.beta, texts.bound), line.depth / 2, searchReport.pvText);
}

// The ponder search: the PV search of the side to move after the best move,
// a few iterations deep, leaves its best move in the next ply's record.
template <Color Us>
uint32_t ponderSearch(Position& position) {
    const bool inCheck = position.current->checkersOf<Us>() != 0;
    for (int depth = 2; depth <= 10; depth += 2)
        searchPv<Us>(position, VALUE_NO_MOVE_YET, -VALUE_NO_MOVE_YET, depth, inCheck);
    return position.current[1].move;
}

}  // namespace

void recordGameHistory(const Position& root) {
    GameHistory& game = searchReport.game;
    const PlyState* state = root.current;
    const ptrdiff_t recordsBefore = state - (root.plyStates + 1);
    const int count = int(std::min<ptrdiff_t>({state->reversible, recordsBefore, KEY_HISTORY_SIZE}));
    for (int i = 0; i < count; ++i) game.keys[i] = state[i - count].key;
    game.keyCount = count;
    game.fiftyMoveCount = gameFiftyMoveCount(root);
}

void sendPv(Position& position, int64_t elapsed, int alpha, int value, int beta) {
    if (outputDelayed(elapsed)) return;
    searchReport.outputStarted = true;
    const uint64_t nodes = searchNodes(position), tbHits = searchTbHits(position);
    const int64_t milliseconds = elapsed / 1000;
    if (searchSettings.multiPv == 1)
        searchReport.pvLines[0] = {rootSearch.rootBestMove, value, alpha, beta, rootSearch.rootDepth};
    // The lines end at the first entry without a move. While an iteration
    // runs, the entries after its new lines still hold the last iteration's,
    // which may repeat a move that has a new line already: it is shown once.
    const PvLine* lines = searchReport.pvLines;
    int shown = 0;
    for (int i = 0; i < PV_LINES_MAX && shown < searchSettings.multiPv && lines[i].move; ++i) {
        bool repeated = false;
        for (int j = 0; j < i; ++j) repeated |= moveId(lines[j].move) == moveId(lines[i].move);
        if (!repeated) sendPvLine(position, shown++, syzygyShownLine(lines[i]), milliseconds, nodes, tbHits);
    }
}

void sendStatus(const Position& position, int64_t elapsed) {
    if (outputDelayed(elapsed)) return;
    searchReport.outputStarted = true;
    const uint64_t nodes = searchNodes(position), tbHits = searchTbHits(position);
    const int64_t milliseconds = elapsed / 1000;
    const int64_t cpuMilliseconds = processCpuMillis() - timeControl.searchStartCpu;
    const int hashfull = searchSettings.doHashFull
                             ? hashfullPermille(nodes + uint64_t(processCpuMillis()) + uint64_t(elapsed))
                             : 0;
    timeControl.lastInfoTime = elapsed;
    char full[24] = "", hits[40] = "";
    if (hashfull) std::snprintf(full, sizeof full, " hashfull %d", hashfull);
    if (tbHits) std::snprintf(hits, sizeof hits, " tbhits %" PRId64, int64_t(tbHits));
    const int cpuLoad = milliseconds > 0 ? int(cpuMilliseconds * 1000 / milliseconds) : 0;
    send("info time %" PRId64 " nodes %" PRId64 " nps %" PRId64 "%s%s cpuload %d\n", milliseconds, int64_t(nodes),
         nodesPerSecond(nodes, milliseconds), full, hits, cpuLoad);
}

void sendBestMove(Position& position) {
    const uint32_t best = rootSearch.rootBestMove;
    if (!best) {
        send("bestmove NULL\n");
        return;
    }
    makeAndEvaluate(position, best);
    send("hash %lld\n", static_cast<long long>(position.current->key));
    uint32_t ponder = pvHashMove(position.current->key);
    if (!ponder && searchSettings.ponder)
        ponder = position.sideToMove == WHITE ? ponderSearch<WHITE>(position) : ponderSearch<BLACK>(position);
    if (ponder && !isPlayable(position, ponder)) ponder = 0;
    unmakeMove(position, best);
    ReportText& texts = threadRecords.thread[position.threadIndex].reportText;
    char ponderText[MOVE_TEXT_SIZE];
    send("bestmove %s ponder %s\n", moveToText(best, texts.move), moveToText(ponder, ponderText));
}

}  // namespace tarvesk
