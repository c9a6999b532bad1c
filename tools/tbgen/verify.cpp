/*
 * Checks a directory of table files and prints a verdict for each one. The file names tell which
 * endings to look at; for each of these the tables it depends on are loaded, and every stored byte
 * is compared with what the legal moves and the bytes they lead to imply. TripleBase files are
 * judged last, against the TotalBase bytes just checked. One set of tables is shared by all
 * endings and trimmed between them, while the sets of failed files and bad tables grow through the
 * run, so that a table found bad is not used to judge others afterwards.
 */
#include "tbgen/verify.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "tablebase/triplebase.h"
#include "tbgen/block_encoder.h"
#include "tbgen/ending_files.h"
#include "tbgen/generator.h"
#include "tbgen/parallel.h"
#include "tbgen/table_set.h"
#include "tbgen/triple_writer.h"
#include "tbgen/win_levels.h"

namespace tarvesk::tbgen {

namespace {

// A table position as its pieces and squares ("Kc3 Qd4 ka1, White to move"),
// its side to move playing as White.
std::string piecesOf(const Board& b) {
    std::string text;
    const auto add = [&](char letter, Square s) {
        if (!text.empty()) text += ' ';
        text += letter;
        text += char('a' + fileOf(s));
        text += char('1' + rankOf(s));
    };
    for (const Color side : {WHITE, BLACK}) {
        add(side == WHITE ? 'K' : 'k', b.king[side]);
        // The unit's kind indexes the letter string, in which 4 and 5 both give a B.
        for (int u = 0; u < b.unitCount; ++u)
            if (b.unit[u].color == side) add((side == WHITE ? " PN BBRQ" : " pn bbrq")[b.unit[u].kind], b.unit[u].square);
    }
    return text + ", White to move";
}

// How fast the side to move of a won child wins, with the en-passant
// captures a double step to pushedTo allows; NO_LEVEL when it does not.
int winDistance(const TableSet& tables, const Board& child, Color mover, Square pushedTo) {
    // The byte is tested first because winLevel may abort on a board that is not won. A child that
    // is drawn or lost by its byte can still be won through the captures below.
    int best = tables.finalByte(child, mover) == WON ? tables.winLevel(child, mover) : NO_LEVEL;
    if (pushedTo == NO_SQUARE) return best;
    GenMove captures[2];
    const int count = enPassantCaptures(child, mover, pushedTo, captures);
    for (int i = 0; i < count; ++i) {
        // NO_SQUARE, since a capture is no double step and allows no en passant in return.
        const int n = tables.lostDistance(afterMove(child, captures[i], mover), opposite(mover), NO_SQUARE);
        // The capture counts as a move, so a loss in 3 behind it is a win in 4.
        if (n >= 0) best = std::min(best, n + 1);
    }
    return best;
}

// The moves a won position needs to mate: one more than its shortest loss
// to move into; 0 when it has none.
uint8_t ownWinLevel(const TableSet& tables, const Board& b) {
    // Takes the children from the loaded tables, so the bytes of both sides' tables have to be in
    // memory. It does not abort when there is no winning move, unlike TableSet::winLevel, because
    // the bytes are still unproven here.
    GenMove moves[GEN_MOVES_MAX];
    const int count = legalMoves<WHITE>(b, moves);
    int best = NO_LEVEL;
    for (int i = 0; i < count; ++i) {
        const Board child = afterMove(b, moves[i], WHITE);
        const int n = tables.lostDistance(child, BLACK, moves[i].doublePush ? moves[i].to : NO_SQUARE);
        if (n >= 0) best = std::min(best, n);
    }
    // Levels are kept in one byte, with 0 free to mean none: a shortest loss of 4 gives 5, and one
    // of 300 is capped at 255.
    return best == NO_LEVEL ? 0 : uint8_t(std::min(best + 1, 255));
}

// What is wrong with one number of a table against its moves, or null.
const char* positionFault(const TableSet& tables, const Table& table, uint64_t number) {
    // The tests go from the cheapest to the full one: legality of the number, then positions
    // without moves, then the values of all children. Only the stored bytes one move away are
    // consulted, so a table is proven as a whole by running this over every number.
    const uint8_t byte = table.bytes[number];
    Board b;
    if (!decodeBoard(table, number, b)) return byte == 0 ? nullptr : "a number that is no legal position holds a value";
    if (byte == 0 || byte > BLOCK_BYTE_MAX) return "a legal position without a value";
    GenMove moves[GEN_MOVES_MAX];
    const int count = legalMoves<WHITE>(b, moves);
    // Without a legal move the check alone decides: a mate is a loss in 0 moves, stored as
    // LOST_BASE itself, and a stalemate is a draw.
    if (count == 0) {
        if (inCheck(b, WHITE)) return byte == LOST_BASE ? nullptr : "a mate not stored as lost";
        return byte == DRAWN ? nullptr : "a stalemate not stored as drawn";
    }
    if (byte == LOST_BASE) return "mated with a legal move";
    bool anyLost = false, anyDrawn = false;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        const Board child = afterMove(b, moves[i], WHITE);
        // The stored bytes know nothing of en passant, so the square of a double step is handed on
        // for the child's value to be corrected.
        const Square pushedTo = moves[i].doublePush ? Square(moves[i].to) : Square(NO_SQUARE);
        // A child lost for Black is a win for White. Its distance is not needed, because a won
        // byte carries none.
        if (tables.lostDistance(child, BLACK, pushedTo) >= 0) {
            anyLost = true;
            continue;
        }
        // The child is not lost here, so NO_LEVEL leaves only a draw.
        const int distance = winDistance(tables, child, BLACK, pushedTo);
        if (distance == NO_LEVEL) anyDrawn = true;
        else longest = std::max(longest, distance);
    }
    if (byte == WON) return anyLost ? nullptr : "won without a move into a lost position";
    if (byte == DRAWN) {
        if (anyLost) return "drawn with a move into a lost position";
        return anyDrawn ? nullptr : "drawn with every move losing";
    }
    if (anyLost || anyDrawn) return "lost with a move that does not lose";
    // Distances count the winner's moves, so the loser's reply adds nothing: if Black needs 3, 7
    // and 5 moves after the three replies, the byte has to be LOST_BASE + 7.
    return longest == byte - LOST_BASE ? nullptr : "lost in more or fewer moves than its best defence";
}

// Runs check(number) over [0, count) on the threads; the first number with
// a fault and the fault, or count.
template <typename Check>
uint64_t firstFault(uint64_t count, int threads, Check&& check, const char*& fault) {
    // Starts at count, which stays the result when no check finds a fault.
    std::atomic<uint64_t> first{count};
    std::atomic<const char*> firstText{nullptr};
    parallelFor(count, threads, [&](uint64_t begin, uint64_t end, int) {
        // Numbers at or above the lowest fault so far cannot change the result and are skipped. A
        // stale relaxed read only costs a few extra checks. The checks run on several threads at
        // once, so they must not change shared data.
        for (uint64_t i = begin; i < end && i < first.load(std::memory_order_relaxed); ++i) {
            const char* text = check(i);
            if (!text) continue;
            uint64_t seen = first.load();
            // Lowers first to i unless another thread has already gone lower. A failed exchange
            // reloads seen, so the comparison is made again with the newer value.
            while (i < seen && !first.compare_exchange_weak(seen, i)) {
            }
            if (first.load() == i) firstText = text;
            break;
        }
    });
    fault = firstText.load();
    return first.load();
}

// Holds the state of one run. failed_ speaks of files and decides the exit code; badTables_ speaks
// of tables, including those without any file, and keeps them from being loaded or used as
// evidence.
class Verifier {
public:
    Verifier(std::string directory, int threads) : directory_(std::move(directory)), threads_(threads) {}

    int run();

private:
    std::string directory_;
    int threads_;
    // Trimmed by loadFor to what the current ending needs; tables that the next ending shares stay
    // and are not read again.
    TableSet tables_;
    std::set<std::string> files_;          // in the directory
    std::map<std::string, std::string> failed_;  // file name: what is wrong
    std::set<std::string> passed_;
    std::set<std::string> badTables_;      // tables whose TotalBase failed or is missing

    bool present(const std::string& file) const { return files_.count(file) > 0; }
    // The first reason is kept, and files not in the directory are passed over so that they do not
    // count as failures.
    void fail(const std::string& file, const std::string& why) {
        if (present(file) && !failed_.count(file)) failed_[file] = why;
    }
    // The two files of a TotalBase stand or fall together. The table is marked bad even when
    // neither of them is present.
    void failTable(const std::string& name, const std::string& why) {
        badTables_.insert(name);
        fail("zUROD." + name, why);
        fail("COMP." + name, why);
    }
    // Prints the verdict as it stands, so it has to come after every check that could still fail
    // the file. The flush makes each line appear at once, even through a pipe.
    void report(const std::string& file) {
        const auto bad = failed_.find(file);
        if (bad == failed_.end()) {
            passed_.insert(file);
            std::printf("ok %s\n", file.c_str());
        } else {
            std::printf("FAILED %s: %s\n", file.c_str(), bad->second.c_str());
        }
        std::fflush(stdout);
    }

    bool load(const std::string& name, bool withWinLevels);
    bool loadFor(const Ending& ending, std::string& missing);
    void checkEnding(const Ending& ending);
    void computeWinLevels(Table& table);
    void checkTripleBase(const std::string& name);
};

// Makes one table available, reading it only if it is not held yet. False when the table is known
// to be bad, when its file is not whole, or when the bytes or the wanted win levels cannot be
// read.
bool Verifier::load(const std::string& name, bool withWinLevels) {
    if (badTables_.count(name)) return false;
    Table* table = tables_.find(name);
    if (!table) {
        if (!fileWhole(directory_, "zUROD." + name)) return false;
        std::string first, second, error;
        parseMaterial(name, first, second);
        auto fresh = TableSet::newTable(first, second);
        if (!Generator::readTable(*fresh, directory_, error)) return false;
        // Entered only after its bytes were read, so a table that failed halfway is never found by
        // a lookup.
        table = tables_.enter(std::move(fresh), first, second);
    }
    // A table may have been held without levels for an earlier ending, so they are read
    // separately. Levels that computeWinLevels left in a retained table are used as they are.
    if (withWinLevels && table->winLevels.empty()) {
        std::string error;
        return readWinLevels(*table, directory_, error);
    }
    return true;
}

// The tables an ending's check needs besides its own: everything it reaches,
// or its children with their win levels where their files are there.
bool Verifier::loadFor(const Ending& ending, std::string& missing) {
    // One table without a whole level file is enough to turn to the longer list, since winLevel
    // then searches on through the moves and needs the tables those lead to.
    bool winLevels = solvedThroughWinLevels(ending);
    for (const std::string& name : tablesHeldFor(ending, true))
        winLevels = winLevels && winLevelsWhole(directory_, name);
    const std::vector<std::string> needed = tablesHeldFor(ending, winLevels);
    // The ending's own tables are kept as well, as they may already be in memory. Trimming comes
    // before loading, so that old and new tables are not held together.
    std::vector<std::string> keep = needed;
    for (const std::string& name : tableNamesOf(ending)) keep.push_back(name);
    tables_.retainOnly(keep);
    for (const std::string& name : needed)
        if (!load(name, winLevels)) {
            missing = name;
            return false;
        }
    return true;
}

// The win levels of a table's won positions, for the longest defences.
void Verifier::computeWinLevels(Table& table) {
    // The levels are filled aside and moved in at the end, so no lookup sees a half-filled list
    // while the threads run. Each thread writes only the entries of its own range, and positions
    // that are not won keep 0.
    std::vector<uint8_t> levels(table.bytes.size(), 0);
    parallelFor(levels.size(), threads_, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) {
            Board b;
            if (table.bytes[i] == WON && decodeBoard(table, i, b)) levels[i] = ownWinLevel(tables_, b);
        }
    });
    table.winLevels = std::move(levels);
}

// Uses the TotalBase table as the reference, so it must run after that table's own check; a bad or
// absent one leaves the file unverifiable, which counts as a failure.
void Verifier::checkTripleBase(const std::string& name) {
    const std::string file = tripleFileName(name);
    if (!present(file)) return;
    const Table* table = tables_.find(name);
    if (!table || badTables_.count(name)) {
        fail(file, "cannot be checked: zUROD." + name + " is missing or failed");
        return;
    }
    char tripleName[TRIPLEBASE_NAME_SIZE];
    TripleBaseRecord record{};
    // The 7 skips the prefix "TRIPLE.". The result is null when the record was read, else the
    // reason it was not.
    const char* fault = tripleBaseName(file.c_str() + 7, tripleName)
                            ? readTripleBaseRecord((directory_ + "/" + file).c_str(), tripleName, record)
                            : "not a material name";
    if (fault) {
        fail(file, fault);
        return;
    }
    const ByteOf byteOf = [this](const Board& b, Color sideToMove) { return int(tables_.finalByte(b, sideToMove)); };
    const uint64_t count = table->layout.positionCount;
    const uint64_t at = firstFault(
        count, threads_,
        [&](uint64_t number) -> const char* {
            const uint8_t code = tripleLookup(record, uint32_t(number));
            const uint8_t allowed = allowedValues(*table, number, byteOf);
            // The range test comes first because code 0 would shift by -1. With allowed values 6
            // (drawn or lost), code 2 tests 6 >> 1 & 1 = 1 and passes, while code 1 tests 6 & 1 =
            // 0 and is a fault.
            return code >= TRIPLE_WON && code <= TRIPLE_LOST && (allowed >> (code - 1) & 1)
                       ? nullptr
                       : "a stored value that its TotalBase does not allow";
        },
        fault);
    // Released only after the search is over, as the lookups read from the record. The fault text
    // is a literal and outlives it.
    releaseTripleBaseRecord(record);
    if (at < count) fail(file, "position " + std::to_string(at) + ": " + fault);
}

// Works in fixed steps: are the files there and whole, load what the ending reaches, load its own
// tables, compute their win levels, check each position, check the TripleBase files, report. A
// failure in the early steps clears checkable, which skips the later TotalBase steps but not the
// reports, so each present file still gets its verdict.
void Verifier::checkEnding(const Ending& ending) {
    const std::vector<std::string> names = tableNamesOf(ending);
    bool checkable = true;
    for (const std::string& name : names) {
        // A table with neither file has nothing to report itself, but it is marked bad and takes
        // the ending's other table with it.
        if (!present("zUROD." + name) && !present("COMP." + name)) {
            badTables_.insert(name);
            for (const std::string& other : names)
                if (other != name) failTable(other, "cannot be checked: zUROD." + name + " is missing");
            checkable = false;
        } else if (!fileWhole(directory_, "zUROD." + name)) {
            failTable(name, "its index or data file is damaged or missing");
            checkable = false;
        }
    }
    std::string missing;
    if (checkable && !loadFor(ending, missing)) {
        for (const std::string& name : names)
            failTable(name, "cannot be checked: " + missing + " is missing or failed");
        checkable = false;
    }
    for (const std::string& name : names) {
        if (!checkable || badTables_.count(name)) continue;
        std::string first, second, error;
        parseMaterial(name, first, second);
        // The table may still be held from an earlier ending, where it was loaded as one that
        // ending needed.
        if (!tables_.find(name)) {
            auto table = TableSet::newTable(first, second);
            if (!Generator::readTable(*table, directory_, error)) {
                failTable(name, "a block cannot be read");
                continue;
            }
            tables_.enter(std::move(table), first, second);
        }
    }
    // Each side's positions move into the other's: one table lacking leaves both unchecked.
    for (const std::string& name : names)
        if (checkable && badTables_.count(name)) {
            for (const std::string& other : names)
                if (other != name) failTable(other, "cannot be checked: " + name + " failed");
            checkable = false;
        }
    // All levels have to be there before the first position is checked. Otherwise winLevel would
    // search the moves of these unproven tables and abort on a byte wrongly stored as won; with
    // stored levels it reads 0 there.
    if (checkable)
        for (const std::string& name : names)
            if (Table* table = tables_.find(name); table && !badTables_.count(name)) computeWinLevels(*table);
    for (const std::string& name : names) {
        Table* table = tables_.find(name);
        // Only the table's own failure matters at this point: a fault found in the first table
        // does not stop the second from being checked.
        if (!checkable || !table || badTables_.count(name)) continue;
        const char* fault = nullptr;
        const uint64_t at = firstFault(
            table->bytes.size(), threads_, [&](uint64_t n) { return positionFault(tables_, *table, n); }, fault);
        // An index equal to the size means no fault. The pieces are added only when the number
        // decodes to a legal board.
        if (at < table->bytes.size()) {
            Board b;
            const std::string where = decodeBoard(*table, at, b) ? " (" + piecesOf(b) + ")" : "";
            failTable(name, "position " + std::to_string(at) + where + ": " + fault);
        }
    }
    for (const std::string& name : names) checkTripleBase(name);
    for (const std::string& name : names)
        for (const std::string& file : {"zUROD." + name, "COMP." + name, tripleFileName(name)})
            if (present(file)) report(file);
}

// Returns 0 when no file failed, and 1 when one did or the directory cannot be listed. Files with
// other prefixes are ignored.
int Verifier::run() {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, failed))
        if (entry.is_regular_file()) files_.insert(entry.path().filename().string());
    if (failed) {
        std::fprintf(stderr, "tarvesk-tbgen: cannot list %s\n", directory_.c_str());
        return 1;
    }
    // Every table a file names, and the endings they belong to.
    std::set<std::string> named;
    for (const std::string& file : files_) {
        const bool total = file.rfind("zUROD.", 0) == 0 || file.rfind("COMP.", 0) == 0;
        // TRIPLE.K is left out here because the bare kings have no TotalBase to compare with; it
        // is tested on its own below.
        const bool triple = file.rfind("TRIPLE.", 0) == 0 && file != "TRIPLE.K";
        if (!total && !triple) continue;
        std::string table = total ? file.substr(file.find('.') + 1) : "";
        if (triple) {
            char tripleName[TRIPLEBASE_NAME_SIZE];
            if (tripleBaseName(file.c_str() + 7, tripleName)) {
                std::string toMove, other;
                // Lower-case letters belong to the side not to move; clearing bit 0x20 turns 'q'
                // into 'Q'.
                for (const char* c = tripleName; *c; ++c) (*c >= 'a' ? other : toMove) += char(*c & ~0x20);
                table = tableName(toMove, other);
            }
        }
        std::string first, second;
        // A name has to survive the way to its pieces and back, as KQKR does with TRIPLE.Kwqbr, so
        // other spellings of the same material are refused. A TripleBase name that could not be
        // read left table empty and fails here too.
        if (table.empty() || !parseMaterial(table, first, second) || tableName(first, second) != table ||
            (triple && tripleFileName(table) != file)) {
            failed_[file] = "not a table this generator writes";
            report(file);
            continue;
        }
        named.insert(table);
    }
    if (present("TRIPLE.K")) {
        if (!fileWhole(directory_, "TRIPLE.K")) failed_["TRIPLE.K"] = "the bare kings are not drawn everywhere";
        report("TRIPLE.K");
    }
    initAttackTables();
    for (const Ending& ending : endingsUpTo(MEN_MAX)) {
        bool any = false;
        // One named table is enough to check the whole ending, because its tables refer to each
        // other.
        for (const std::string& name : tableNamesOf(ending)) any = any || named.count(name);
        if (any) checkEnding(ending);
    }
    std::printf("%zu passed, %zu failed\n", passed_.size(), failed_.size());
    return failed_.empty() ? 0 : 1;
}

}  // namespace

// Each call builds its own Verifier, so no tables or verdicts carry over from one directory to the
// next.
int verifyDirectory(const std::string& directory, int threads) { return Verifier(directory, threads).run(); }

}  // namespace tarvesk::tbgen
