// The retrograde analysis of one ending, both sides to move at once.
//
// The analysis keeps one byte per position: while it runs, undecided
// positions hold 255 (253 when a capture or promotion holds the draw, so
// that they are never lost), positions won at the current step 254, and
// undecided positions that a capture or promotion already wins at a later
// step hold 3 + that step, above every loss found so far. Step by step, the
// predecessors of the positions lost at the step before become won, and
// those predecessors of the new wins whose every move now loses become lost:
// each undecided position keeps a count of its moves into children not yet
// won, and is looked at once, when that count reaches zero.
#include "tbgen/solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tbgen/parallel.h"

namespace tarvesk::tbgen {

namespace {

// Working values of the analysis besides the final ones.
constexpr uint8_t CANDIDATE = 252;  // undecided, and a move of it has just become a loss
// Undecided, and never lost: a capture or promotion holds the draw. Such a
// position is not looked at again when one of its moves becomes a loss.
constexpr uint8_t HOLDS_DRAW = 253;
constexpr uint8_t NEW_WIN = 254;    // won at the step now running
constexpr uint8_t UNKNOWN = 255;
constexpr int MARKER_LEVEL_MAX = 248;  // a pending win at level j is held as 3 + j <= 251

// Beside its byte, an undecided position keeps the count of its moves the
// win scans have still to meet, and it is looked at only when that count
// reaches zero. A position with a double step that an en-passant capture
// punishes keeps this value instead: it is looked at whenever a move of it
// becomes a loss, since such a move loses whether or not its child is won.
constexpr uint8_t LOOK_EVERY_TIME = 255;

inline uint8_t loadByte(const uint8_t& b) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(b)).load(std::memory_order_relaxed);
}
inline void storeByte(uint8_t& b, uint8_t value) {
    std::atomic_ref<uint8_t>(b).store(value, std::memory_order_relaxed);
}
inline bool exchangeByte(uint8_t& b, uint8_t& expected, uint8_t desired) {
    return std::atomic_ref<uint8_t>(b).compare_exchange_strong(expected, desired, std::memory_order_relaxed);
}

// Calls f(i, value) for every i in [begin, end) whose byte is a or b,
// testing eight bytes at a time. The words are read while other threads may
// change single bytes of them: every byte found is read again on its own,
// and the scans only look for values no other thread writes meanwhile.
template <typename F>
void forEachByteOf(const uint8_t* bytes, uint64_t begin, uint64_t end, uint8_t a, uint8_t b, F&& f) {
    constexpr uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
    const auto hasByte = [](uint64_t word, uint64_t pattern) {
        const uint64_t x = word ^ pattern;
        return (x - ONES) & ~x & HIGHS;
    };
    const uint64_t patternA = ONES * a, patternB = ONES * b;
    uint64_t i = begin;
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (!(hasByte(word, patternA) | hasByte(word, patternB))) continue;
        for (uint64_t j = i; j < i + 8; ++j) {
            const uint8_t v = loadByte(bytes[j]);
            if (v == a || v == b) f(j, v);
        }
    }
    for (; i < end; ++i) {
        const uint8_t v = loadByte(bytes[i]);
        if (v == a || v == b) f(i, v);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The symmetry that brings a board without pawns into its table's standard
// frame when both kings end up on the long diagonal there, or -1. Such a
// board and its mirror image in that diagonal are numbered apart.
int diagonalKingsTransform(const Board& b, Color sideToMove) {
    const Square own = b.king[sideToMove], other = b.king[opposite(sideToMove)];
    const int t = transformFor[own][other];
    const Square ownStandard = transformSquare(t, own), otherStandard = transformSquare(t, other);
    return fileOf(ownStandard) == rankOf(ownStandard) && fileOf(otherStandard) == rankOf(otherStandard) ? t : -1;
}

// The numbers under which a board stands in a table: one, or for a board
// without pawns whose kings end up on the long diagonal also the number of
// its mirror image in that diagonal (the same position, numbered twice).
// The board brought into the standard frame by symmetry t, then mirrored in the long diagonal.
Board diagonalImage(const Board& b, int t) {
    Board mirrored = b;
    mirrored.king[WHITE] = uint8_t(transpose(transformSquare(t, b.king[WHITE])));
    mirrored.king[BLACK] = uint8_t(transpose(transformSquare(t, b.king[BLACK])));
    for (int u = 0; u < b.unitCount; ++u)
        mirrored.unit[u].square = uint8_t(transpose(transformSquare(t, b.unit[u].square)));
    return mirrored;
}

int numbersOf(const TotalBaseLayout& layout, const Board& b, Color sideToMove, int64_t numbers[2]) {
    numbers[0] = TableSet::numberInOrder(layout, b, sideToMove);
    if (numbers[0] < 0) return 0;
    if (layout.hasPawns) return 1;
    const int t = diagonalKingsTransform(b, sideToMove);
    if (t < 0) return 1;
    numbers[1] = TableSet::numberInOrder(layout, diagonalImage(b, t), sideToMove);
    return numbers[1] == numbers[0] ? 1 : 2;
}

// numbersOf for the boards one unit's step away from a base board: the kings
// stay, and with them the symmetries into the standard frame and the king
// number, so only the moved unit's slot value changes. Tables with identical
// pieces (numbered as one combination) and king steps take numbersOf.
class StepNumbers {
public:
    StepNumbers(const TotalBaseLayout& layout, const Board& base, Color sideToMove)
        : layout_(layout), sideToMove_(sideToMove) {
        for (int s = 0; s < TOTALBASE_SLOTS; ++s)
            if (layout.slotRun[s] != 1 || layout.slotCode[s] == TB_PAIR) return;
        const int t = layout.hasPawns ? -1 : diagonalKingsTransform(base, sideToMove);
        if (!enterFrame(base, 0, squareTransforms[0])) return;
        frames_ = 1;
        if (t < 0) return;
        std::array<uint8_t, 64> toImage;
        for (Square sq = 0; sq < 64; ++sq) toImage[sq] = uint8_t(transpose(transformSquare(t, sq)));
        if (enterFrame(diagonalImage(base, t), 1, toImage)) frames_ = 2;
        else frames_ = 0;
    }

    // The number of the board in its table: TableSet::numberInOrder.
    int64_t first(const Board& before, int mover) const {
        if (mover < 0 || frames_ == 0) return TableSet::numberInOrder(layout_, before, sideToMove_);
        return inFrame(0, mover, before.unit[mover].square);
    }

    int numbers(const Board& before, int mover, int64_t numbers[2]) const {
        if (mover < 0 || frames_ == 0) return numbersOf(layout_, before, sideToMove_, numbers);
        for (int f = 0; f < frames_; ++f) {
            numbers[f] = inFrame(f, mover, before.unit[mover].square);
            if (numbers[f] < 0) return 0;
        }
        return frames_ == 2 && numbers[1] != numbers[0] ? 2 : 1;
    }

private:
    const TotalBaseLayout& layout_;
    Color sideToMove_;
    int frames_ = 0;  // 0: every board takes numbersOf
    int64_t base_[2];
    std::array<uint8_t, 64> map_[2];  // a board square to its standard square in each frame
    int value_[2][UNITS_MAX];
    int64_t stride_[UNITS_MAX];
    uint8_t code_[UNITS_MAX];

    // The number in frame f of the base board with the mover on square `to`, or -1.
    int64_t inFrame(int f, int mover, Square to) const {
        const int value = slotValue(code_[mover], map_[f][to]);
        return value < 0 ? -1 : base_[f] + (value - value_[f][mover]) * stride_[mover];
    }

    // The base board numbered in frame f, whose squares `toBoard` takes to the board numbered.
    bool enterFrame(const Board& board, int f, const std::array<uint8_t, 64>& toBoard) {
        int slotOfUnit[UNITS_MAX];
        const SlotPlacement placement = TableSet::placementInOrder(board, sideToMove_, slotOfUnit);
        int values[TOTALBASE_SLOTS];
        const int kingNumber = standardSlotValues(layout_, placement, slotValue, values);
        if (kingNumber < 0) return false;
        const auto& standard = squareTransforms[standardTransform(layout_, placement)];
        for (Square sq = 0; sq < 64; ++sq) map_[f][sq] = standard[toBoard[sq]];
        int64_t stride[TOTALBASE_SLOTS];
        int64_t number = 0;
        for (int s = TOTALBASE_SLOTS - 1, below = 1; s >= 0; --s) {
            stride[s] = below;
            number += values[s] * stride[s];
            below *= layout_.slotSize[s];
        }
        base_[f] = kingNumber * int64_t(layout_.product) + number;
        for (int u = 0; u < board.unitCount; ++u) {
            value_[f][u] = values[slotOfUnit[u]];
            stride_[u] = stride[slotOfUnit[u]];
            code_[u] = layout_.slotCode[slotOfUnit[u]];
        }
        return true;
    }
};

// Whether both kings stand on one of the two long diagonals: the same as
// both on a1-h8 in the standard frame, since every symmetry keeps the pair of
// long diagonals and the triangle the other king goes to meets only a1-h8.
bool kingsOnOneLongDiagonal(const Board& b) {
    constexpr Bitboard LONG_DIAGONALS[2] = {0x8040201008040201ULL, 0x0102040810204080ULL};
    const Bitboard kings = bitOf(b.king[WHITE]) | bitOf(b.king[BLACK]);
    return (kings & LONG_DIAGONALS[0]) == kings || (kings & LONG_DIAGONALS[1]) == kings;
}

// Whether a board without pawns in its standard frame is its own mirror
// image in the long diagonal: both kings on it, every unit matched.
bool ownDiagonalImage(const Board& b) {
    if (fileOf(b.king[WHITE]) != rankOf(b.king[WHITE]) || fileOf(b.king[BLACK]) != rankOf(b.king[BLACK])) return false;
    for (int u = 0; u < b.unitCount; ++u) {
        const int v = b.unitOn(transpose(b.unit[u].square));
        if (v < 0 || b.unit[v].kind != b.unit[u].kind || b.unit[v].color != b.unit[u].color) return false;
    }
    return true;
}

// The numbers of one position's predecessors, gathered before any is
// touched: each byte is asked for as its number is found, so that the waits
// for memory overlap. A board has fewer un-moves than GEN_MOVES_MAX, and
// each has at most two numbers.
struct Predecessors {
    static constexpr int MAX = 2 * GEN_MOVES_MAX;
    uint64_t number[MAX];
    int level[MAX];
    int count = 0;

    void add(const int64_t* numbers, int found, int atLevel, const uint8_t* bytes, const uint8_t* counts) {
        for (int i = 0; i < found; ++i) {
            __builtin_prefetch(bytes + numbers[i], 1);
            if (counts) __builtin_prefetch(counts + numbers[i], 1);
            number[count] = uint64_t(numbers[i]);
            level[count++] = atLevel;
        }
    }
};

struct PendingLoss {
    int table;
    uint64_t number;
    int level;
};


// The analysis of one ending: table[0] has the first side to move,
// table[1] the second (the same table when both sides have the same pieces).
class Solver {
public:
    Solver(const TableSet& generator, Table* first, Table* second, int threads, bool report)
        : gen_(generator), threads_(std::max(1, threads)), report_(report) {
        table_[0] = first;
        table_[1] = second;
        symmetric_ = first == second;
        pending_.resize(MARKER_LEVEL_MAX + 2);
        perThreadPending_.resize(size_t(threads_));
    }

    bool run(std::string& error);
    double seconds() const { return seconds_; }
    // The most moves a side to move of table t needs to mate from a won position.
    int longestWin(int t) const { return longestWin_[symmetric_ ? 0 : t]; }

private:
    const TableSet& gen_;
    Table* table_[2];
    bool symmetric_;
    int threads_;
    bool report_;
    double seconds_ = 0;
    int longestWin_[2] = {0, 0};
    std::vector<uint8_t> movesLeft_[2];  // by table: the counts of the moves not yet met, or LOOK_EVERY_TIME
    std::vector<std::vector<PendingLoss>> pending_;  // by level
    std::vector<std::vector<PendingLoss>> perThreadPending_;
    std::atomic<int> maxScheduled_{0};
    std::atomic<bool> overflow_{false};
    std::chrono::steady_clock::time_point start_;

    int other(int t) const { return symmetric_ ? t : t ^ 1; }
    int tableCount() const { return symmetric_ ? 1 : 2; }

    void schedule(int level) {
        if (level > MARKER_LEVEL_MAX) {
            overflow_ = true;
            return;
        }
        int seen = maxScheduled_.load(std::memory_order_relaxed);
        while (level > seen && !maxScheduled_.compare_exchange_weak(seen, level)) {
        }
    }

    void addPending(int worker, int t, uint64_t number, int level) {
        schedule(level);
        perThreadPending_[size_t(worker)].push_back({t, number, level});
    }

    void gatherPending() {
        for (auto& list : perThreadPending_) {
            for (const PendingLoss& p : list)
                if (p.level <= MARKER_LEVEL_MAX) pending_[size_t(p.level)].push_back(p);
            list.clear();
        }
    }

    uint8_t initialByte(int t, uint64_t number, int worker);
    void markWin(int t, uint64_t number, int level, int step);
    void propagateLoss(int t, uint64_t number, int step);
    void propagateWin(int t, uint64_t number);
    int lossLevel(int t, uint64_t number, int step);

    static bool undecidedBefore(uint8_t v, int step) {  // while wins of this step are found
        return v == UNKNOWN || v == HOLDS_DRAW || (v >= LOST_BASE + step && v <= LOST_BASE + MARKER_LEVEL_MAX);
    }
    static bool undecidedAfter(uint8_t v, int step) {  // once they are
        return v == UNKNOWN || v == HOLDS_DRAW || (v > LOST_BASE + step && v <= LOST_BASE + MARKER_LEVEL_MAX);
    }
};

uint8_t Solver::initialByte(int t, uint64_t number, int worker) {
    Board b;
    if (!decodeBoard(*table_[t], number, b)) return 0;
    GenMove moves[GEN_MOVES_MAX];
    const int count = legalMoves<WHITE>(b, moves);
    if (count == 0) return inCheck(b, WHITE) ? LOST_BASE : DRAWN;
    int marker = NO_LEVEL;
    bool allDecided = true;  // every move already known to lose, with its level
    bool lookEveryTime = false;
    // The scans meet a position once for each move into a child off the long
    // diagonal and twice for one into a child on it (the child is numbered
    // twice, or its one board meets the position's mirror image too); a
    // position that is its own mirror image is met half as often.
    int movesToMeet = 0;
    const bool diagonalChildren = !table_[t]->layout.hasPawns;
    int decidedLevel = 0;
    Board wonChildren[GEN_MOVES_MAX];
    int wonCount = 0;
    bool drawHeld = false;
    for (int i = 0; i < count; ++i) {
        const GenMove& m = moves[i];
        const Board child = afterMove(b, m, WHITE);
        if (m.external()) {
            const uint8_t v = gen_.finalByte(child, BLACK);
            if (v >= LOST_BASE) marker = std::min(marker, 1 + v - LOST_BASE);
            else if (v == WON) wonChildren[wonCount++] = child;
            else drawHeld = true;
        } else if (m.doublePush && gen_.hasEnPassant(child, BLACK, m.to)) {
            int level;
            if (gen_.enPassantWin(child, BLACK, m.to, level)) {
                decidedLevel = std::max(decidedLevel, level);
                lookEveryTime = true;
            } else {
                allDecided = false;
                ++movesToMeet;
            }
        } else {
            allDecided = false;
            movesToMeet += diagonalChildren && kingsOnOneLongDiagonal(child) ? 2 : 1;
        }
    }
    if (diagonalChildren && ownDiagonalImage(b)) movesToMeet /= 2;
    movesLeft_[t][number] = lookEveryTime || movesToMeet >= LOOK_EVERY_TIME ? LOOK_EVERY_TIME : uint8_t(movesToMeet);
    if (marker != NO_LEVEL) {
        schedule(marker);
        return marker > MARKER_LEVEL_MAX ? UNKNOWN : uint8_t(LOST_BASE + marker);
    }
    if (drawHeld) return HOLDS_DRAW;
    if (allDecided) {
        for (int i = 0; i < wonCount; ++i) decidedLevel = std::max(decidedLevel, gen_.winLevel(wonChildren[i], BLACK));
        addPending(worker, t, number, decidedLevel);
    }
    return UNKNOWN;
}

// A predecessor of a position lost at step - 1 wins at `level` (the step,
// or later when an en-passant capture delays the loss).
void Solver::markWin(int t, uint64_t number, int level, int step) {
    uint8_t& cell = table_[t]->bytes[number];
    uint8_t seen = loadByte(cell);
    for (;;) {
        if (!undecidedBefore(seen, step)) return;
        uint8_t wanted;
        if (level == step) wanted = NEW_WIN;
        else {
            if (seen != UNKNOWN && seen != HOLDS_DRAW && seen <= LOST_BASE + level) return;  // an earlier win is pending
            if (level > MARKER_LEVEL_MAX) {
                overflow_ = true;
                return;
            }
            wanted = uint8_t(LOST_BASE + level);
        }
        if (exchangeByte(cell, seen, wanted)) {
            if (level != step) schedule(level);
            return;
        }
    }
}

void Solver::propagateLoss(int t, uint64_t number, int step) {
    Board c;
    decodeBoard(*table_[t], number, c);
    const int p = other(t);
    const StepNumbers steps(table_[p]->layout, c, BLACK);
    Predecessors found;
    forEachUnmove<BLACK>(c, [&](const Board& before, int mover, bool doublePush, Square pushedTo) {
        int level = step;
        if (doublePush) {
            GenMove captures[2];
            const int count = enPassantCaptures<WHITE>(c, pushedTo, captures);
            for (int i = 0; i < count; ++i) {
                const Board taken = afterMove(c, captures[i], WHITE);
                if (gen_.finalByte(taken, BLACK) != WON) return;  // the capture saves the side that lost
                level = std::max(level, 1 + gen_.winLevel(taken, BLACK));
            }
        }
        int64_t numbers[2];
        found.add(numbers, steps.numbers(before, mover, numbers), level, table_[p]->bytes.data(), nullptr);
    });
    for (int i = 0; i < found.count; ++i) markWin(p, found.number[i], found.level[i], step);
}

// The step at which a position whose moves may all lose now is lost: this
// one, a later one (a capture, promotion or en-passant reply that mates
// more slowly), or 0 when a move does not lose.
int Solver::lossLevel(int t, uint64_t number, int step) {
    Board d;
    decodeBoard(*table_[t], number, d);
    const Table& children = *table_[other(t)];
    const StepNumbers steps(children.layout, d, BLACK);
    Board later[GEN_MOVES_MAX];
    int laterCount = 0;
    // The children in this ending, their bytes asked for as they are found
    // and looked at once all are; captures and promotions at once, stopping
    // at the first that does not lose.
    GenMove inner[GEN_MOVES_MAX];
    int64_t at[GEN_MOVES_MAX];
    int innerCount = 0;
    const bool capturesLose = forEachLegalMove<WHITE>(d, [&](const GenMove& m) {
        const Board child = afterMove(d, m, WHITE);
        if (m.external()) {
            if (gen_.finalByte(child, BLACK) != WON) return false;
            later[laterCount++] = child;
            return true;
        }
        at[innerCount] = steps.first(child, m.mover);
        __builtin_prefetch(children.bytes.data() + at[innerCount]);
        inner[innerCount++] = m;
        return true;
    });
    if (!capturesLose) return 0;
    int level = step;
    for (int i = 0; i < innerCount; ++i) {
        const uint8_t v = loadByte(children.bytes[size_t(at[i])]);
        if (v == WON || v == NEW_WIN) continue;
        int epLevel;
        if (!inner[i].doublePush || !gen_.enPassantWin(afterMove(d, inner[i], WHITE), BLACK, inner[i].to, epLevel))
            return 0;
        level = std::max(level, epLevel);
    }
    for (int i = 0; i < laterCount; ++i) level = std::max(level, gen_.winLevel(later[i], BLACK));
    return level;
}

// Counts a move of each undecided predecessor of a position won at this
// step as met, and marks those with no move left for a look at their moves;
// those a capture or promotion already wins are not.
void Solver::propagateWin(int t, uint64_t number) {
    Board c;
    decodeBoard(*table_[t], number, c);
    const int p = other(t);
    const StepNumbers steps(table_[p]->layout, c, BLACK);
    Predecessors found;
    forEachUnmove<BLACK>(c, [&](const Board& before, int mover, bool, Square) {
        int64_t numbers[2];
        found.add(numbers, steps.numbers(before, mover, numbers), 0, table_[p]->bytes.data(), movesLeft_[p].data());
    });
    for (int i = 0; i < found.count; ++i) {
        // Only an undecided byte becomes a candidate, and in this phase
        // nothing else changes one: a plain look first spares the rest for
        // the many that are decided.
        uint8_t& cell = table_[p]->bytes[found.number[i]];
        if (loadByte(cell) != UNKNOWN) continue;
        uint8_t& left = movesLeft_[p][found.number[i]];
        if (loadByte(left) == LOOK_EVERY_TIME) {
            uint8_t expected = UNKNOWN;
            exchangeByte(cell, expected, CANDIDATE);
        } else if (std::atomic_ref<uint8_t>(left).fetch_sub(1, std::memory_order_relaxed) == 1) {
            storeByte(cell, CANDIDATE);
        }
    }
}

bool Solver::run(std::string& error) {
    start_ = std::chrono::steady_clock::now();
    auto lastReport = start_;
    const auto progress = [&](const char* format, auto... values) {
        if (!report_ || secondsSince(lastReport) < 2) return;
        lastReport = std::chrono::steady_clock::now();
        std::printf("  %s: ", table_[0]->name.c_str());
        std::printf(format, values...);
        std::printf(" (%.0f s)\n", secondsSince(start_));
        std::fflush(stdout);
    };
    uint64_t total = 0;
    for (int t = 0; t < tableCount(); ++t) total += table_[t]->layout.positionCount;

    // Every position: illegal, mated, stalemated, won or lost through a
    // capture or promotion, or not known yet.
    uint64_t done = 0;
    for (int t = 0; t < tableCount(); ++t) {
        Table& table = *table_[t];
        table.bytes.assign(table.layout.positionCount, 0);
        movesLeft_[t].assign(table.layout.positionCount, 0);
        std::atomic<uint64_t> finished{0};
        parallelFor(table.layout.positionCount, threads_, [&](uint64_t begin, uint64_t end, int worker) {
            for (uint64_t i = begin; i < end; ++i) table.bytes[i] = initialByte(t, i, worker);
            finished += end - begin;
            if (worker == 0)
                progress("first pass %.1f%%, %.2f M positions per second", 100.0 * double(done + finished) / double(total),
                         double(done + finished) / secondsSince(start_) / 1e6);
        });
        done += table.layout.positionCount;
    }
    gatherPending();

    uint64_t wonSoFar = 0, lostSoFar = 0;
    for (int step = 1;; ++step) {
        // Wins: positions with a move into a loss of the step before, and the
        // pending wins of this step.
        std::atomic<uint64_t> lostBefore{0}, newWins{0};
        for (int t = 0; t < tableCount(); ++t) {
            uint8_t* bytes = table_[t]->bytes.data();
            parallelFor(table_[t]->layout.positionCount, threads_, [&](uint64_t begin, uint64_t end, int) {
                uint64_t lost = 0, wins = 0;
                const uint8_t lostBeforeByte = uint8_t(LOST_BASE + step - 1), pendingWinByte = uint8_t(LOST_BASE + step);
                forEachByteOf(bytes, begin, end, lostBeforeByte, pendingWinByte, [&](uint64_t i, uint8_t v) {
                    if (v == lostBeforeByte) {
                        ++lost;
                        propagateLoss(t, i, step);
                    } else {
                        ++wins;
                        storeByte(bytes[i], NEW_WIN);
                    }
                });
                lostBefore += lost;
                newWins += wins;
            });
        }
        if (lostBefore == 0 && newWins == 0 && step > maxScheduled_) break;
        if (step > LOSS_DISTANCE_MAX) {
            error = "a loss longer than 247 moves, more than the files can hold";
            return false;
        }
        // Losses: predecessors of this step's wins whose every move now
        // loses, each looked at once.
        for (int t = 0; t < tableCount(); ++t) {
            uint8_t* bytes = table_[t]->bytes.data();
            std::atomic<uint64_t> won{0};
            parallelFor(table_[t]->layout.positionCount, threads_, [&](uint64_t begin, uint64_t end, int) {
                uint64_t count = 0;
                forEachByteOf(bytes, begin, end, NEW_WIN, NEW_WIN, [&](uint64_t i, uint8_t) {
                    storeByte(bytes[i], WON);
                    ++count;
                    propagateWin(t, i);
                });
                won += count;
            });
            if (won) longestWin_[t] = step;
            wonSoFar += won;
        }
        for (int t = 0; t < tableCount(); ++t) {
            uint8_t* bytes = table_[t]->bytes.data();
            parallelFor(table_[t]->layout.positionCount, threads_, [&](uint64_t begin, uint64_t end, int worker) {
                forEachByteOf(bytes, begin, end, CANDIDATE, CANDIDATE, [&](uint64_t i, uint8_t) {
                    const int level = lossLevel(t, i, step);
                    if (level > step) addPending(worker, t, i, level);
                    storeByte(bytes[i], level == step ? uint8_t(LOST_BASE + step) : UNKNOWN);
                });
            });
        }
        gatherPending();
        for (const PendingLoss& p : pending_[size_t(step)]) {
            uint8_t& cell = table_[p.table]->bytes[p.number];
            if (undecidedAfter(cell, step)) cell = uint8_t(LOST_BASE + step);
        }
        pending_[size_t(step)].clear();
        progress("step %d: %.1f%% of the positions won and %.1f%% lost so far", step,
                 100.0 * double(wonSoFar) / double(total), 100.0 * double(lostSoFar + lostBefore) / double(total));
        lostSoFar += lostBefore;
    }
    if (overflow_) {
        error = "a distance beyond what the files can hold";
        return false;
    }
    for (int t = 0; t < tableCount(); ++t)
        for (uint8_t& v : table_[t]->bytes)
            if (v == UNKNOWN || v == HOLDS_DRAW) v = DRAWN;
    seconds_ = secondsSince(start_);
    return true;
}

}  // namespace

bool solveEnding(const TableSet& tables, Table* first, Table* second, int threads, bool report, SolveOutcome& outcome,
                 std::string& error) {
    Solver solver(tables, first, second, threads, report);
    if (!solver.run(error)) return false;
    outcome.seconds = solver.seconds();
    outcome.longestWin[0] = solver.longestWin(0);
    outcome.longestWin[1] = solver.longestWin(1);
    return true;
}

}  // namespace tarvesk::tbgen
