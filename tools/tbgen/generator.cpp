#include "tbgen/generator.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "tablebase/totalbase.h"
#include "tablebase/totalbase_blocks.h"
#include "tbgen/block_encoder.h"
#include "tbgen/triple_writer.h"

namespace tarvesk::tbgen {

namespace {

// Working values of the analysis besides the final ones.
constexpr uint8_t WON = 1;
constexpr uint8_t DRAWN = 2;
constexpr uint8_t LOST_BASE = 3;
constexpr uint8_t CANDIDATE = 252;  // undecided, and a move of it has just become a loss
constexpr uint8_t NEW_WIN = 254;    // won at the step now running
constexpr uint8_t UNKNOWN = 255;
constexpr int MARKER_LEVEL_MAX = 248;  // a pending win at level j is held as 3 + j <= 251
constexpr int NO_LEVEL = 1 << 20;

constexpr const char* KIND_ORDER = "QRBNP";  // the order of pieces in a name

uint8_t kindOfLetter(char letter) {
    switch (letter) {
        case 'Q': return TB_QUEEN;
        case 'R': return TB_ROOK;
        case 'B': return TB_BISHOP;
        case 'N': return TB_KNIGHT;
        default: return TB_PAWN;
    }
}

// Q 0, R 1, B 2, N 3, P 4: the place of a kind in a name.
int kindRank(uint8_t kind) {
    switch (kind) {
        case TB_QUEEN: return 0;
        case TB_ROOK: return 1;
        case TB_BISHOP: return 2;
        case TB_KNIGHT: return 3;
        default: return 4;
    }
}

std::string tableName(const std::string& toMove, const std::string& other) { return "K" + toMove + "K" + other; }

// A side's pieces as one number below 216: the ranks in name order, base 6.
constexpr int SIDE_CODES = 216;

int sideCode(const std::string& pieces) {
    int code = 0;
    for (char c : pieces) code = code * 6 + kindRank(kindOfLetter(c)) + 1;
    return code;
}

inline uint8_t loadByte(const uint8_t& b) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(b)).load(std::memory_order_relaxed);
}
inline void storeByte(uint8_t& b, uint8_t value) {
    std::atomic_ref<uint8_t>(b).store(value, std::memory_order_relaxed);
}
inline bool exchangeByte(uint8_t& b, uint8_t& expected, uint8_t desired) {
    return std::atomic_ref<uint8_t>(b).compare_exchange_weak(expected, desired, std::memory_order_relaxed);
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

// Runs work(begin, end, worker) over [0, count) in chunks on the threads.
void parallelFor(uint64_t count, int threads, const std::function<void(uint64_t, uint64_t, int)>& work) {
    constexpr uint64_t CHUNK = 1 << 14;
    std::atomic<uint64_t> next{0};
    const auto run = [&](int worker) {
        for (;;) {
            const uint64_t begin = next.fetch_add(CHUNK);
            if (begin >= count) return;
            work(begin, std::min(count, begin + CHUNK), worker);
        }
    };
    if (threads <= 1 || count <= CHUNK) {
        run(0);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
    run(0);
    for (std::thread& thread : pool) thread.join();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The slot squares of a board for a table whose units stand in the board's
// order within each colour: the side to move's units first.
int64_t numberInOrder(const TotalBaseLayout& layout, const Board& b, Color sideToMove) {
    SlotPlacement placement{sideToMove, b.king[WHITE], b.king[BLACK], {}};
    int slot = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int u = 0; u < b.unitCount; ++u)
            if ((b.unit[u].color == sideToMove) == (pass == 0)) placement.slotSquare[slot++] = b.unit[u].square;
    return positionNumber(layout, placement);
}

// The numbers under which a board stands in a table: one, or for a board
// without pawns whose kings end up on the long diagonal also the number of
// its mirror image in that diagonal (the same position, numbered twice).
int numbersOf(const TotalBaseLayout& layout, const Board& b, Color sideToMove, int64_t numbers[2]) {
    numbers[0] = numberInOrder(layout, b, sideToMove);
    if (numbers[0] < 0) return 0;
    if (layout.hasPawns) return 1;
    const Square own = b.king[sideToMove], other = b.king[opposite(sideToMove)];
    const int t = transformFor[own][other];
    const Square ownStandard = transformSquare(t, own), otherStandard = transformSquare(t, other);
    if (fileOf(ownStandard) != rankOf(ownStandard) || fileOf(otherStandard) != rankOf(otherStandard)) return 1;
    Board mirrored = b;
    mirrored.king[WHITE] = uint8_t(transpose(transformSquare(t, b.king[WHITE])));
    mirrored.king[BLACK] = uint8_t(transpose(transformSquare(t, b.king[BLACK])));
    for (int u = 0; u < b.unitCount; ++u)
        mirrored.unit[u].square = uint8_t(transpose(transformSquare(t, b.unit[u].square)));
    numbers[1] = numberInOrder(layout, mirrored, sideToMove);
    return numbers[1] == numbers[0] ? 1 : 2;
}

struct PendingLoss {
    int table;
    uint64_t number;
    int level;
};

}  // namespace

bool parseMaterial(const std::string& text, std::string& first, std::string& second) {
    first.clear();
    second.clear();
    if (text.empty() || (text[0] | 0x20) != 'k') return false;
    int side = 0, pieces = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = char(text[i] & ~0x20);
        if (c == 'K') {
            if (side++) return false;
            continue;
        }
        if (!std::strchr(KIND_ORDER, c) || c == 0 || ++pieces > UNITS_MAX) return false;
        (side ? second : first) += c;
    }
    if (side != 1 || pieces == 0) return false;
    const auto byOrder = [](char a, char b) { return std::strchr(KIND_ORDER, a) < std::strchr(KIND_ORDER, b); };
    std::sort(first.begin(), first.end(), byOrder);
    std::sort(second.begin(), second.end(), byOrder);
    return true;
}

bool decodeBoard(const Table& table, uint64_t number, Board& b) {
    SlotPlacement placement;
    return placementOf(table.layout, number, placement) && boardOfPlacement(table, placement, b);
}

bool boardOfPlacement(const Table& table, const SlotPlacement& placement, Board& b) {
    b.king[WHITE] = uint8_t(placement.whiteKing);
    b.king[BLACK] = uint8_t(placement.blackKing);
    b.unitCount = table.unitCount;
    b.occupied = bitOf(b.king[WHITE]) | bitOf(b.king[BLACK]);
    for (int u = 0; u < table.unitCount; ++u) {
        const uint8_t code = table.layout.slotCode[u];
        const Square s = placement.slotSquare[u];
        if (b.occupied & bitOf(s)) return false;
        b.occupied |= bitOf(s);
        b.unit[u] = Unit{uint8_t(s), uint8_t(code & 7), uint8_t(code & TB_OTHER_SIDE ? BLACK : WHITE)};
    }
    return !inCheck(b, BLACK);
}

TableSummary Generator::summarize(const Table& table) {
    TableSummary s;
    for (uint64_t i = 0; i < table.bytes.size(); ++i) {
        const uint8_t v = table.bytes[i];
        if (v == 0) continue;
        ++s.positions;
        if (v == WON) ++s.won;
        else if (v == DRAWN) ++s.drawn;
        else {
            ++s.lost;
            if (v - LOST_BASE > s.longestLoss) {
                s.longestLoss = v - LOST_BASE;
                s.longestNumber = i;
            }
        }
    }
    return s;
}

struct Generator::Impl {
    GeneratorOptions options;
    std::map<std::string, std::unique_ptr<Table>> tables;
    std::vector<Table*> byMaterial = std::vector<Table*>(SIDE_CODES * SIDE_CODES, nullptr);
    std::set<std::string> solvedThisRun;

    // ---- the tables in memory, looked up by the pieces on a board ----

    void enter(std::unique_ptr<Table> table, const std::string& toMove, const std::string& other) {
        byMaterial[sideCode(toMove) * SIDE_CODES + sideCode(other)] = table.get();
        tables[table->name] = std::move(table);
    }

    static std::unique_ptr<Table> newTable(const std::string& toMove, const std::string& other) {
        auto table = std::make_unique<Table>();
        table->name = tableName(toMove, other);
        uint8_t codes[TOTALBASE_SLOTS] = {};
        int slot = 0;
        for (char c : toMove) codes[slot++] = kindOfLetter(c);
        for (char c : other) codes[slot++] = uint8_t(kindOfLetter(c) + TB_OTHER_SIDE);
        table->layout = layoutOf(codes);
        table->unitCount = slot;
        return table;
    }

    // The table and number of any legal board: units sorted into name order.
    const Table* locate(const Board& b, Color sideToMove, int64_t& number) const {
        Board sorted = b;
        std::stable_sort(sorted.unit, sorted.unit + sorted.unitCount,
                         [](const Unit& x, const Unit& y) { return kindRank(x.kind) < kindRank(y.kind); });
        int codes[2] = {0, 0};
        for (int u = 0; u < sorted.unitCount; ++u) {
            int& code = codes[sorted.unit[u].color == sideToMove ? 0 : 1];
            code = code * 6 + kindRank(sorted.unit[u].kind) + 1;
        }
        const Table* table = byMaterial[codes[0] * SIDE_CODES + codes[1]];
        if (table) number = numberInOrder(table->layout, sorted, sideToMove);
        return table;
    }

    // The final byte of a legal board in a solved ending.
    uint8_t finalByte(const Board& b, Color sideToMove) const {
        if (b.unitCount == 0) return DRAWN;
        int64_t number = -1;
        const Table* table = locate(b, sideToMove, number);
        if (!table || number < 0) {
            std::fprintf(stderr, "internal error: no table for a position after a capture or promotion\n");
            std::abort();
        }
        return table->bytes[size_t(number)];
    }

    // Moves the side to move of a won board (no en passant) needs to mate:
    // one more than the shortest loss it can move into.
    int winLevel(const Board& b, Color sideToMove) const {
        GenMove moves[GEN_MOVES_MAX];
        const int count = legalMoves(b, sideToMove, moves);
        int best = NO_LEVEL;
        for (int i = 0; i < count; ++i) {
            const Board child = afterMove(b, moves[i], sideToMove);
            const int n = lostDistance(child, opposite(sideToMove), moves[i].doublePush ? moves[i].to : NO_SQUARE);
            if (n >= 0) best = std::min(best, n);
        }
        if (best == NO_LEVEL) {
            std::fprintf(stderr, "internal error: a won position without a move into a lost one\n");
            std::abort();
        }
        return best + 1;
    }

    // The moves left before mate of a board lost for its side to move, with
    // the en-passant captures after a double step to pushedTo; -1 when the
    // board is not lost.
    int lostDistance(const Board& b, Color sideToMove, Square pushedTo) const {
        const uint8_t byte = finalByte(b, sideToMove);
        if (byte < LOST_BASE) return -1;
        int n = byte - LOST_BASE;
        if (pushedTo == NO_SQUARE) return n;
        GenMove captures[2];
        const int count = enPassantCaptures(b, sideToMove, pushedTo, captures);
        for (int i = 0; i < count; ++i) {
            const Board child = afterMove(b, captures[i], sideToMove);
            const uint8_t reply = finalByte(child, opposite(sideToMove));
            if (reply != WON) return -1;  // the capture draws or wins
            n = std::max(n, winLevel(child, opposite(sideToMove)));
        }
        return n;
    }

    // Whether an en-passant capture wins for the side to move after a double
    // step to pushedTo, and then how fast the quickest of them mates.
    bool enPassantWin(const Board& b, Color sideToMove, Square pushedTo, int& level) const {
        GenMove captures[2];
        const int count = enPassantCaptures(b, sideToMove, pushedTo, captures);
        level = NO_LEVEL;
        for (int i = 0; i < count; ++i) {
            const uint8_t reply = finalByte(afterMove(b, captures[i], sideToMove), opposite(sideToMove));
            if (reply >= LOST_BASE) level = std::min(level, 1 + reply - LOST_BASE);
        }
        return level != NO_LEVEL;
    }

    bool hasEnPassant(const Board& b, Color sideToMove, Square pushedTo) const {
        GenMove captures[2];
        return enPassantCaptures(b, sideToMove, pushedTo, captures) > 0;
    }

    // ---- files ----

    bool filePresent(const std::string& fileName) const {
        const std::string path = options.directory + "/" + fileName;
        const FileHandle file = openFileForReading(path.c_str());
        closeFile(file);
        return file != NO_FILE;
    }

    bool filesPresent(const std::string& name) const {
        return filePresent("zUROD." + name) && filePresent("COMP." + name);
    }

    // The files of one solved or read table that the options ask for.
    bool writeFiles(const Table& table, bool totalBases, std::string& error) const {
        if (totalBases && !writeTable(table, options.directory, options.entrySpan, options.threads, error))
            return false;
        if (!options.writeTripleBases) return true;
        const ByteOf byteOf = [this](const Board& b, Color sideToMove) { return int(finalByte(b, sideToMove)); };
        if (!writeTripleBase(table, options.directory, options.threads, byteOf, error)) return false;
        report("  %s: %s written\n", table.name.c_str(), tripleFileName(table.name).c_str());
        return true;
    }

    // ---- endings ----

    bool obtain(const std::string& first, const std::string& second, bool force, std::string& error);
    bool solveEnding(const std::string& first, const std::string& second, std::string& error);
    bool childEndings(const std::string& first, const std::string& second, std::string& error);
    void report(const char* format, ...) const;
};

void Generator::Impl::report(const char* format, ...) const {
    if (!options.report) return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

namespace {

// Every material one capture or promotion leads to from (first, second).
std::vector<std::pair<std::string, std::string>> childMaterials(const std::string& first, const std::string& second) {
    std::vector<std::pair<std::string, std::string>> children;
    const auto add = [&](std::string a, std::string b) {
        std::string x, y;
        if (a.empty() && b.empty()) return;  // bare kings need no table
        if (!parseMaterial("K" + a + "K" + b, x, y)) return;
        for (const auto& child : children)
            if (child == std::make_pair(x, y) || child == std::make_pair(y, x)) return;
        children.emplace_back(x, y);
    };
    for (int side = 0; side < 2; ++side) {
        const std::string& own = side ? second : first;
        const std::string& other = side ? first : second;
        for (size_t i = 0; i < other.size(); ++i) {
            std::string left = other;
            left.erase(i, 1);
            add(side ? left : own, side ? own : left);
        }
        for (size_t i = 0; i < own.size(); ++i) {
            if (own[i] != 'P') continue;
            for (char promoted : std::string("QRBN")) {
                std::string promotedSide = own;
                promotedSide[i] = promoted;
                add(side ? other : promotedSide, side ? promotedSide : other);
                for (size_t j = 0; j < other.size(); ++j) {
                    std::string left = other;
                    left.erase(j, 1);
                    add(side ? left : promotedSide, side ? promotedSide : left);
                }
            }
        }
    }
    return children;
}

}  // namespace

bool Generator::Impl::childEndings(const std::string& first, const std::string& second, std::string& error) {
    for (const auto& [a, b] : childMaterials(first, second))
        if (!obtain(a, b, false, error)) return false;
    return true;
}

bool Generator::Impl::obtain(const std::string& first, const std::string& second, bool force, std::string& error) {
    const std::string nameA = tableName(first, second), nameB = tableName(second, first);
    if (solvedThisRun.count(nameA)) force = false;  // solved and written already: in memory or in the files
    if (!force && tables.count(nameA) && tables.count(nameB)) return true;
    if (!force && filesPresent(nameA) && filesPresent(nameB)) {
        // Loaded from the directory; its own smaller endings come along, for
        // the distances of the positions it reaches.
        bool loaded = true;
        for (const std::string* name : {&nameA, &nameB}) {
            if (tables.count(*name)) continue;
            const bool firstToMove = name == &nameA;
            auto table = newTable(firstToMove ? first : second, firstToMove ? second : first);
            std::string readError;
            if (!readTable(*table, options.directory, readError)) {
                report("%s: %s; solving it again\n", name->c_str(), readError.c_str());
                loaded = false;
                break;
            }
            enter(std::move(table), firstToMove ? first : second, firstToMove ? second : first);
        }
        if (loaded) {
            report("%s: read from %s\n", nameA.c_str(), options.directory.c_str());
            if (!childEndings(first, second, error)) return false;
            // TotalBases written without their TripleBases get them now.
            for (const std::string* name : {&nameA, &nameB})
                if (options.writeTripleBases && !filePresent(tripleFileName(*name)) &&
                    !writeFiles(*tables.at(*name), false, error))
                    return false;
            return true;
        }
    }
    if (!childEndings(first, second, error)) return false;
    return solveEnding(first, second, error);
}

namespace {

// The analysis of one ending: table[0] has the first side to move,
// table[1] the second (the same table when both sides have the same pieces).
class Solver {
public:
    Solver(const Generator::Impl& generator, Table* first, Table* second, int threads, bool report)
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
    const Generator::Impl& gen_;
    Table* table_[2];
    bool symmetric_;
    int threads_;
    bool report_;
    double seconds_ = 0;
    int longestWin_[2] = {0, 0};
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
        return v == UNKNOWN || (v >= LOST_BASE + step && v <= LOST_BASE + MARKER_LEVEL_MAX);
    }
    static bool undecidedAfter(uint8_t v, int step) {  // once they are
        return v == UNKNOWN || (v > LOST_BASE + step && v <= LOST_BASE + MARKER_LEVEL_MAX);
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
    int decidedLevel = 0;
    Board wonChildren[GEN_MOVES_MAX];
    int wonCount = 0;
    for (int i = 0; i < count; ++i) {
        const GenMove& m = moves[i];
        const Board child = afterMove(b, m, WHITE);
        if (m.external()) {
            const uint8_t v = gen_.finalByte(child, BLACK);
            if (v >= LOST_BASE) marker = std::min(marker, 1 + v - LOST_BASE);
            else if (v == WON) wonChildren[wonCount++] = child;
            else allDecided = false;
        } else if (m.doublePush && gen_.hasEnPassant(child, BLACK, m.to)) {
            int level;
            if (gen_.enPassantWin(child, BLACK, m.to, level)) decidedLevel = std::max(decidedLevel, level);
            else allDecided = false;
        } else {
            allDecided = false;
        }
    }
    if (marker != NO_LEVEL) {
        schedule(marker);
        return marker > MARKER_LEVEL_MAX ? UNKNOWN : uint8_t(LOST_BASE + marker);
    }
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
            if (seen != UNKNOWN && seen <= LOST_BASE + level) return;  // an earlier win is already pending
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
    forEachUnmove<BLACK>(c, [&](const Board& before, bool doublePush, Square pushedTo) {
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
        const int found = numbersOf(table_[p]->layout, before, BLACK, numbers);
        for (int i = 0; i < found; ++i) markWin(p, uint64_t(numbers[i]), level, step);
    });
}

// The step at which a position whose moves may all lose now is lost: this
// one, a later one (a capture, promotion or en-passant reply that mates
// more slowly), or 0 when a move does not lose.
int Solver::lossLevel(int t, uint64_t number, int step) {
    Board d;
    decodeBoard(*table_[t], number, d);
    const Table& children = *table_[other(t)];
    GenMove moves[GEN_MOVES_MAX];
    const int count = legalMoves<WHITE>(d, moves);
    Board later[GEN_MOVES_MAX];
    int laterCount = 0;
    int level = step;
    for (int i = 0; i < count; ++i) {
        const GenMove& m = moves[i];
        if (m.external()) continue;
        const Board child = afterMove(d, m, WHITE);
        const int64_t at = numberInOrder(children.layout, child, BLACK);
        const uint8_t v = loadByte(children.bytes[size_t(at)]);
        if (v == WON || v == NEW_WIN) continue;
        int epLevel;
        if (m.doublePush && gen_.enPassantWin(child, BLACK, m.to, epLevel)) {
            level = std::max(level, epLevel);
            continue;
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (!moves[i].external()) continue;
        const Board child = afterMove(d, moves[i], WHITE);
        if (gen_.finalByte(child, BLACK) != WON) return 0;
        later[laterCount++] = child;
    }
    for (int i = 0; i < laterCount; ++i) level = std::max(level, gen_.winLevel(later[i], BLACK));
    return level;
}

// Marks the undecided predecessors of a position won at this step for a
// look at their moves; those a capture or promotion already wins are not.
void Solver::propagateWin(int t, uint64_t number) {
    Board c;
    decodeBoard(*table_[t], number, c);
    const int p = other(t);
    forEachUnmove<BLACK>(c, [&](const Board& before, bool, Square) {
        int64_t numbers[2];
        const int found = numbersOf(table_[p]->layout, before, BLACK, numbers);
        for (int i = 0; i < found; ++i) {
            uint8_t expected = UNKNOWN;
            exchangeByte(table_[p]->bytes[size_t(numbers[i])], expected, CANDIDATE);
        }
    });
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
            if (v == UNKNOWN) v = DRAWN;
    seconds_ = secondsSince(start_);
    return true;
}

void printSummary(const Generator::Impl& gen, const Table& table) {
    const TableSummary s = Generator::summarize(table);
    gen.report("  %s: %llu positions, won %llu, drawn %llu, lost %llu", table.name.c_str(),
               static_cast<unsigned long long>(s.positions), static_cast<unsigned long long>(s.won),
               static_cast<unsigned long long>(s.drawn), static_cast<unsigned long long>(s.lost));
    if (s.longestLoss >= 0) gen.report(", longest loss %d moves (byte %d)", s.longestLoss, s.longestLoss + LOST_BASE);
    gen.report("\n");
}

}  // namespace

bool Generator::Impl::solveEnding(const std::string& first, const std::string& second, std::string& error) {
    const std::string nameA = tableName(first, second), nameB = tableName(second, first);
    report("%s: solving\n", nameA.c_str());
    auto tableA = newTable(first, second);
    Table* a = tableA.get();
    enter(std::move(tableA), first, second);
    Table* b = a;
    if (nameB != nameA) {
        auto tableB = newTable(second, first);
        b = tableB.get();
        enter(std::move(tableB), second, first);
    }
    Solver solver(*this, a, b, options.threads, options.report);
    if (!solver.run(error)) {
        error = nameA + ": " + error;
        return false;
    }
    const uint64_t positions = a->layout.positionCount + (b == a ? 0 : b->layout.positionCount);
    report("%s: solved %llu positions in %.2f s (%.0f positions per second)\n", nameA.c_str(),
           static_cast<unsigned long long>(positions), solver.seconds(),
           solver.seconds() > 0 ? double(positions) / solver.seconds() : 0.0);
    printSummary(*this, *a);
    if (b != a) printSummary(*this, *b);
    for (int t = 0; t < (b == a ? 1 : 2); ++t)
        if (solver.longestWin(t) > 0)
            report("  %s: longest win: mate in %d\n", (t ? b : a)->name.c_str(), solver.longestWin(t));
    for (const Table* table : {a, b}) {
        if (!writeFiles(*table, options.writeTotalBases, error)) return false;
        if (b == a) break;
    }
    solvedThisRun.insert(nameA);
    solvedThisRun.insert(nameB);
    return true;
}

Generator::Generator(GeneratorOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

Generator::~Generator() = default;

bool Generator::solve(const std::string& material, std::string& error) {
    std::string first, second;
    if (!parseMaterial(material, first, second)) {
        error = "not an ending of up to three pieces besides the kings: " + material;
        return false;
    }
    if (impl_->options.writeTripleBases && !impl_->filePresent("TRIPLE.K") &&
        !writeBareKingsTripleBase(impl_->options.directory, error))
        return false;
    const bool solved = impl_->obtain(first, second, true, error);
    if (!impl_->options.keepTables) {
        impl_->tables.clear();
        std::fill(impl_->byMaterial.begin(), impl_->byMaterial.end(), nullptr);
    }
    return solved;
}

const Table* Generator::table(const std::string& name) const {
    const auto found = impl_->tables.find(name);
    return found == impl_->tables.end() ? nullptr : found->second.get();
}

int Generator::byteOf(const Board& board, Color sideToMove) const {
    if (board.unitCount == 0) return DRAWN;
    int64_t number = -1;
    const Table* table = impl_->locate(board, sideToMove, number);
    if (!table || number < 0 || table->bytes.empty()) return -1;
    return table->bytes[size_t(number)];
}

}  // namespace tarvesk::tbgen
