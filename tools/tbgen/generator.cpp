/*
 * Brings the tables of an ending into memory and its files onto disk, by reading files that are
 * whole or by solving. Generator hands a request to Impl::obtain, which reads the ending's tables
 * or gets its children, calling itself for them, and then solves. The steps share one store,
 * Impl::tables: the solver looks up smaller endings there, so they have to be loaded before it
 * runs. A top ending may use its children with their win levels instead of everything it reaches,
 * and prepareWinLevels has to make those first because it may empty the store.
 */
#include "tbgen/generator.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "tbgen/ending_files.h"
#include "tbgen/solver.h"
#include "tbgen/table_set.h"
#include "tbgen/triple_writer.h"
#include "tbgen/win_levels.h"

namespace tarvesk::tbgen {

struct Generator::Impl {
    GeneratorOptions options;
    TableSet tables;
    // A name enters only after solveEnding has written the files asked for, so obtain can drop a
    // forced solve of it.
    std::set<std::string> solvedThisRun;
    uint64_t positionsSolved = 0;
    double secondsSolving = 0;

    // Only with the TotalBases on disk: the children are read back from them.
    bool throughWinLevels(const Ending& ending) const {
        return options.writeTotalBases && (options.alwaysThroughWinLevels || solvedThroughWinLevels(ending));
    }

    FileKinds kinds() const { return FileKinds{options.writeTotalBases, options.writeTripleBases}; }

    // Both TotalBase files of a table, whole.
    bool totalBasesWhole(const std::string& name) const { return fileWhole(options.directory, "zUROD." + name); }

    // The files of one solved or read table that the options ask for.
    bool writeFiles(const Table& table, bool totalBases, std::string& error) const {
        // Callers pass totalBases as false for a table just read from its TotalBase files, which
        // then gets only its TripleBase.
        if (totalBases && !writeTable(table, options.directory, options.entrySpan, options.threads, error))
            return false;
        if (!options.writeTripleBases) return true;
        // The lookup goes through the whole store, so it can answer for boards of smaller endings
        // too, as long as those are in memory when writeFiles runs.
        const ByteOf byteOf = [this](const Board& b, Color sideToMove) {
            return int(tables.finalByte(b, sideToMove));
        };
        if (!writeTripleBase(table, options.directory, options.threads, byteOf, error)) return false;
        report("  %s: %s written\n", table.name.c_str(), tripleFileName(table.name).c_str());
        return true;
    }

    bool bareKingsFile(std::string& error) const {
        // True without writing when no TripleBases are asked for or the file is whole already, so
        // solve and complete can call this each time.
        return !options.writeTripleBases || fileWhole(options.directory, "TRIPLE.K") ||
               writeBareKingsTripleBase(options.directory, error);
    }

    bool obtain(const std::string& first, const std::string& second, bool force, std::string& error,
                bool top = false);
    bool childrenOf(const Ending& ending, bool top, std::string& error);
    bool prepareWinLevels(const Ending& ending, std::string& error);
    bool childrenWithWinLevels(const Ending& ending, std::string& error);
    bool readEndingTable(const std::string& toMove, const std::string& other, bool withWinLevels, std::string& error);
    bool solveEnding(const std::string& first, const std::string& second, std::string& error);
    bool childEndings(const std::string& first, const std::string& second, std::string& error);
    void printSummary(const Table& table) const;
    void report(const char* format, ...) const;
};

void Generator::Impl::report(const char* format, ...) const {
    if (!options.report) return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    // Flushed line by line, so that progress shows at once when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

void Generator::Impl::printSummary(const Table& table) const {
    const TableSummary s = summarize(table);
    report("  %s: %llu positions, won %llu, drawn %llu, lost %llu", table.name.c_str(),
           static_cast<unsigned long long>(s.positions), static_cast<unsigned long long>(s.won),
           static_cast<unsigned long long>(s.drawn), static_cast<unsigned long long>(s.lost));
    // A side already mated has distance 0 and the byte LOST_BASE, which is 3, so a longest loss of
    // 10 moves shows as byte 13. A negative distance leaves this part out.
    if (s.longestLoss >= 0) report(", longest loss %d moves (byte %d)", s.longestLoss, s.longestLoss + LOST_BASE);
    report("\n");
}

bool Generator::Impl::childEndings(const std::string& first, const std::string& second, std::string& error) {
    // obtain comes back here for the children's own children, so everything the ending reaches
    // gathers in memory. The recursion ends because a capture takes a man, a promotion uses up a
    // pawn, and bare kings are left out.
    for (const auto& [a, b] : childMaterials(first, second))
        if (!obtain(a, b, false, error)) return false;
    return true;
}

bool Generator::Impl::readEndingTable(const std::string& toMove, const std::string& other, bool withWinLevels,
                                      std::string& error) {
    auto table = TableSet::newTable(toMove, other);
    if (!readTable(*table, options.directory, error)) {
        error = table->name + ": " + error;
        return false;
    }
    if (withWinLevels && !readWinLevels(*table, options.directory, error)) return false;
    // The table enters the store only after its reads have succeeded, so a failed read leaves the
    // store as it was.
    tables.enter(std::move(table), toMove, other);
    return true;
}

// The win levels of every child, each made (when its file is missing) with
// everything that child reaches in memory and nothing else.
bool Generator::Impl::prepareWinLevels(const Ending& ending, std::string& error) {
    bool made = false;
    for (const auto& [a, b] : childMaterials(ending.first, ending.second)) {
        const Ending child = endingOf(a, b);
        // A child is ready only with its files of the kinds asked for and the win levels for both
        // sides to move: for KQKR, those of KQKR and of KRKQ.
        bool ready = endingOnDisk(options.directory, child, kinds());
        for (const std::string& name : tableNamesOf(child)) ready = ready && winLevelsWhole(options.directory, name);
        if (ready) continue;
        tables.clear();
        made = true;
        if (!obtain(child.first, child.second, false, error)) return false;
        // obtain returns true only with both tables of the ending in the store, so find gives a
        // table here and not null.
        for (const std::string& name : tableNamesOf(child))
            if (!writeWinLevels(*tables.find(name), tables, options.directory, options.threads, error)) return false;
        report("%s: win levels written\n", child.name().c_str());
    }
    // Without this the last child's smaller endings would stay in memory through the solve that
    // follows. When nothing had to be made, tables kept from before remain for
    // childrenWithWinLevels to use.
    if (made) tables.clear();
    return true;
}

bool Generator::Impl::childrenWithWinLevels(const Ending& ending, std::string& error) {
    for (const auto& [a, b] : childMaterials(ending.first, ending.second)) {
        const Ending child = endingOf(a, b);
        // The solve looks up children with either side to move. For a symmetric child such as KQKQ
        // both pairs name one table, which the second round finds loaded.
        for (const auto& [toMove, other] : {std::pair{child.first, child.second}, std::pair{child.second, child.first}}) {
            Table* table = tables.find(tableName(toMove, other));
            // A table left in memory by an earlier step may have its bytes but no win levels; then
            // only the win levels are read.
            if (table && table->winLevels.empty() && !readWinLevels(*table, options.directory, error)) return false;
            if (!table && !readEndingTable(toMove, other, true, error)) return false;
        }
    }
    return true;
}

// The children an ending's solve needs in memory: everything it reaches,
// or for the top ending of a solve that is best solved so, its children
// with their win levels.
bool Generator::Impl::childrenOf(const Ending& ending, bool top, std::string& error) {
    // Endings reached by recursion come with top false, so they load everything they reach even
    // when the top ending does not.
    if (top && throughWinLevels(ending)) return childrenWithWinLevels(ending, error);
    return childEndings(ending.first, ending.second, error);
}

// On success both tables of the ending are in the store. force passes over the tables and files of
// this one ending but not those of its children, which are asked for with force false. top marks
// the ending the caller named, the one that may be solved through win levels.
bool Generator::Impl::obtain(const std::string& first, const std::string& second, bool force, std::string& error,
                             bool top) {
    const std::string nameA = tableName(first, second), nameB = tableName(second, first);
    const Ending ending{first, second};
    // So KQKR named a second time, or named after being solved as a child of a larger ending, is
    // not solved again.
    if (solvedThisRun.count(nameA)) force = false;  // solved and written already: in memory or in the files
    if (!force && tables.contains(nameA) && tables.contains(nameB)) return true;
    // This has to come before the ending's own tables are read, because it may clear the store and
    // they would be lost with it.
    if (top && throughWinLevels(ending) && !prepareWinLevels(ending, error)) return false;
    if (!force && totalBasesWhole(nameA) && totalBasesWhole(nameB)) {
        // Loaded from the directory; its own smaller endings come along, for
        // the distances of the positions it reaches.
        bool loaded = true;
        // A symmetric ending has the same name twice, and the second round skips the table the
        // first one entered.
        for (const std::string* name : {&nameA, &nameB}) {
            if (tables.contains(*name)) continue;
            const bool firstToMove = name == &nameA;
            std::string readError;
            if (!readEndingTable(firstToMove ? first : second, firstToMove ? second : first, false, readError)) {
                // A file that passed the check for being whole but cannot be read does not fail
                // the call: control leaves this block and goes on to the solve below.
                report("%s; solving it again\n", readError.c_str());
                loaded = false;
                break;
            }
        }
        if (loaded) {
            report("%s: read from %s\n", nameA.c_str(), options.directory.c_str());
            // TotalBases written without their TripleBases get them now.
            const auto tripleMissing = [&](const std::string& name) {
                return options.writeTripleBases && !fileWhole(options.directory, tripleFileName(name));
            };
            // With no TripleBase to write, a top ending is finished here, while a child still has
            // to bring its own children for the solve above it.
            if (!tripleMissing(nameA) && !tripleMissing(nameB)) return top || childEndings(first, second, error);
            if (!childrenOf(ending, top, error)) return false;
            for (const std::string* name : {&nameA, &nameB})
                if (tripleMissing(*name) && !writeFiles(*tables.find(*name), false, error)) return false;
            return true;
        }
    }
    if (!childrenOf(ending, top, error)) return false;
    return solveEnding(first, second, error);
}

bool Generator::Impl::solveEnding(const std::string& first, const std::string& second, std::string& error) {
    const std::string nameA = tableName(first, second), nameB = tableName(second, first);
    report("%s: solving\n", nameA.c_str());
    // Both tables are entered before the solve, since a move from a position in one leads into the
    // other. When both sides have the same pieces, a and b are one table, which is then counted,
    // summarized and written once.
    Table* a = tables.enter(TableSet::newTable(first, second), first, second);
    Table* b = nameB == nameA ? a : tables.enter(TableSet::newTable(second, first), second, first);
    SolveOutcome outcome;
    if (!tbgen::solveEnding(tables, a, b, options.threads, options.report, outcome, error)) {
        error = nameA + ": " + error;
        return false;
    }
    const uint64_t positions = a->layout.positionCount + (b == a ? 0 : b->layout.positionCount);
    positionsSolved += positions;
    secondsSolving += outcome.seconds;
    report("%s: solved %llu positions in %.2f s (%.0f positions per second)\n", nameA.c_str(),
           static_cast<unsigned long long>(positions), outcome.seconds,
           outcome.seconds > 0 ? double(positions) / outcome.seconds : 0.0);
    printSummary(*a);
    if (b != a) printSummary(*b);
    for (int t = 0; t < (b == a ? 1 : 2); ++t)
        if (outcome.longestWin[t] > 0)
            report("  %s: longest win: mate in %d\n", (t ? b : a)->name.c_str(), outcome.longestWin[t]);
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

// Defined here because the unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
Generator::~Generator() = default;

bool Generator::solve(const std::string& material, std::string& error) {
    std::string first, second;
    if (!parseMaterial(material, first, second)) {
        error = "not an ending of up to three pieces besides the kings: " + material;
        return false;
    }
    if (!impl_->bareKingsFile(error)) return false;
    // Forced: the named ending is solved even when its files are whole, unless this Generator has
    // solved it before. Smaller endings are still taken from memory or disk.
    const bool solved = impl_->obtain(first, second, true, error, true);
    // Runs after a failure too, so without keepTables no table outlasts the call.
    if (!impl_->options.keepTables) impl_->tables.clear();
    return solved;
}

bool Generator::complete(const Ending& ending, bool& solved, std::string& error) {
    solved = false;
    if (!impl_->bareKingsFile(error)) return false;
    if (endingOnDisk(impl_->options.directory, ending, impl_->kinds())) return true;
    // Tables this ending does not use leave memory first.
    impl_->tables.retainOnly(tablesHeldFor(ending, impl_->throughWinLevels(ending)));
    // With its names removed first, finding the ending in the set afterwards means that this very
    // call solved it. An ending that was only read back and given its missing TripleBases leaves
    // `solved` false.
    impl_->solvedThisRun.erase(ending.name());
    impl_->solvedThisRun.erase(ending.otherName());
    const bool done = impl_->obtain(ending.first, ending.second, false, error, true);
    solved = impl_->solvedThisRun.count(ending.name()) > 0;
    if (!impl_->options.keepTables) impl_->tables.clear();
    return done;
}

uint64_t Generator::positionsSolved() const { return impl_->positionsSolved; }
double Generator::secondsSolving() const { return impl_->secondsSolving; }

const Table* Generator::table(const std::string& name) const { return impl_->tables.find(name); }

int Generator::byteOf(const Board& board, Color sideToMove) const {
    // Bare kings have no table, so they are answered before the lookup.
    if (board.unitCount == 0) return DRAWN;
    int64_t number = -1;
    const Table* table = impl_->tables.locate(board, sideToMove, number);
    // -1 also covers a board that gets no number in its table and a table whose bytes are not
    // filled in.
    if (!table || number < 0 || table->bytes.empty()) return -1;
    return table->bytes[size_t(number)];
}

}  // namespace tarvesk::tbgen
