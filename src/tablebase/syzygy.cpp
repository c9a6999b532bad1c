#include "tablebase/syzygy.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/move.h"
#include "platform/files.h"
#include "platform/output.h"
#include "tablebase/settings.h"

#if TARVESK_SYZYGY
#include <tbprobe.h>
#endif

namespace tarvesk {

SyzygyTables syzygyTables;

int syzygyResult(SyzygyWdl wdl) {
    const bool fiftyMoves = tablebaseSettings.syzygyFiftyMoveRule;
    switch (wdl) {
        case SyzygyWdl::WIN: return 1;
        case SyzygyWdl::CURSED_WIN: return fiftyMoves ? 0 : 1;
        case SyzygyWdl::DRAW: return 0;
        case SyzygyWdl::BLESSED_LOSS: return fiftyMoves ? 0 : -1;
        case SyzygyWdl::LOSS: return -1;
    }
    return 0;
}

void updateSyzygyProbeMen() {
    SyzygyTables& tables = syzygyTables;
    tables.probeMen = std::min<int>(tables.largestMen, tablebaseSettings.syzygyProbeLimit);
}

#if TARVESK_SYZYGY

static_assert(int(SyzygyWdl::LOSS) == TB_LOSS && int(SyzygyWdl::BLESSED_LOSS) == TB_BLESSED_LOSS &&
              int(SyzygyWdl::DRAW) == TB_DRAW && int(SyzygyWdl::CURSED_WIN) == TB_CURSED_WIN &&
              int(SyzygyWdl::WIN) == TB_WIN);

namespace {

using Guard = std::lock_guard<Lock>;

constexpr int TABLE_MEN_MIN = 3;
// A table file is whole blocks of 64 bytes and a 16-byte checksum after
// them; the smallest has one block.
constexpr int64_t TABLE_BLOCK_BYTES = 64;
constexpr int64_t TABLE_CHECKSUM_BYTES = 16;
constexpr uint8_t WDL_HEADER[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr uint8_t DTZ_HEADER[4] = {0xD7, 0x66, 0x0C, 0xA5};

enum class TableKind { NONE, WDL, DTZ };

bool isPieceLetter(char c) { return c != 0 && std::strchr("QRBNP", c) != nullptr; }

// The kind of table a file name names, as the library spells them: "K",
// the pieces of one side, "vK", the other side's, ".rtbw" or ".rtbz", three
// to seven men. Any other name is no table of the library's.
TableKind tableKindOf(const char* name) {
    const char* c = name;
    int men = 0;
    for (int side = 0; side < 2; ++side) {
        if (side == 1 && *c++ != 'v') return TableKind::NONE;
        if (*c++ != 'K') return TableKind::NONE;
        ++men;
        while (isPieceLetter(*c)) ++c, ++men;
    }
    if (men < TABLE_MEN_MIN || men > SYZYGY_MEN_MAX) return TableKind::NONE;
    if (std::strcmp(c, ".rtbw") == 0) return TableKind::WDL;
    if (std::strcmp(c, ".rtbz") == 0) return TableKind::DTZ;
    return TableKind::NONE;
}

// Why the library could not use the table file, or null when it looks whole.
// What can be told without reading it all: that it is a regular file (a
// named pipe would hold the library's open for ever), its size and the four
// bytes of its kind's header.
const char* tableFault(const std::string& path, const DirectoryEntry& entry, TableKind kind) {
    if (entry.kind != EntryKind::FILE) return "not a regular file";
    const FileHandle file = openFileForReading(path.c_str());
    if (file == NO_FILE) return "cannot be opened";
    const int64_t size = fileSize(file);
    uint8_t header[4];
    const bool read = size >= 4 && readFileAt(file, 0, header, sizeof header);
    closeFile(file);
    if (size < TABLE_BLOCK_BYTES + TABLE_CHECKSUM_BYTES || (size - TABLE_CHECKSUM_BYTES) % TABLE_BLOCK_BYTES != 0)
        return "cut short or padded: its size is no table's";
    if (!read) return "cannot be read";
    const uint8_t* expected = kind == TableKind::WDL ? WDL_HEADER : DTZ_HEADER;
    if (std::memcmp(header, expected, sizeof header) != 0)
        return kind == TableKind::WDL ? "damaged: no WDL table header" : "damaged: no DTZ table header";
    return nullptr;
}

struct FoundTables {
    std::set<std::string> wdl, dtz;
};

// Checks the tables of one directory; true when the library may have it.
bool checkDirectory(const std::string& directory, FoundTables& found) {
    std::vector<DirectoryEntry> entries;
    if (!listDirectory(directory.c_str(), entries)) {
        send("info string Syzygy directory %s not found\n", printableName(directory.c_str()).c_str());
        return false;
    }
    FoundTables here;
    bool whole = true;
    for (const DirectoryEntry& entry : entries) {
        const TableKind kind = tableKindOf(entry.name);
        if (kind == TableKind::NONE) continue;
        const std::string path = directory + "/" + entry.name;
        if (const char* fault = tableFault(path, entry, kind)) {
            send("info string Syzygy %s unusable: %s\n", printableName(path.c_str()).c_str(), fault);
            whole = false;
        }
        (kind == TableKind::WDL ? here.wdl : here.dtz).insert(entry.name);
    }
    if (!whole) {
        send("info string Syzygy directory %s left out: it holds unusable tables\n",
             printableName(directory.c_str()).c_str());
        return false;
    }
    if (here.wdl.empty() && here.dtz.empty()) {
        send("info string Syzygy directory %s holds no tables\n", printableName(directory.c_str()).c_str());
        return false;
    }
    found.wdl.insert(here.wdl.begin(), here.wdl.end());
    found.dtz.insert(here.dtz.begin(), here.dtz.end());
    return true;
}

// The library's view of the board.
struct LibraryBoard {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
};

LibraryBoard libraryBoard(const Position& p) {
    const Bitboard* b = p.pieceBB;
    return {b[Side<WHITE>::PIECES],
            b[Side<BLACK>::PIECES],
            b[WHITE_KING] | b[BLACK_KING],
            b[WHITE_QUEEN] | b[BLACK_QUEEN],
            b[WHITE_ROOK] | b[BLACK_ROOK],
            b[WHITE_LIGHT_BISHOP] | b[WHITE_DARK_BISHOP] | b[BLACK_LIGHT_BISHOP] | b[BLACK_DARK_BISHOP],
            b[WHITE_KNIGHT] | b[BLACK_KNIGHT],
            b[WHITE_PAWN] | b[BLACK_PAWN]};
}

// The move kind of the library's promotion code (queen 1, rook 2, bishop 3, knight 4).
constexpr int PROMOTION_KINDS[5] = {KIND_ORDINARY, KIND_PROMOTE_QUEEN, KIND_PROMOTE_ROOK, KIND_PROMOTE_BISHOP,
                                    KIND_PROMOTE_KNIGHT};

uint32_t moveOfResult(unsigned result) {
    const Square from = Square(TB_GET_FROM(result)), to = Square(TB_GET_TO(result));
    const unsigned promotes = TB_GET_PROMOTES(result);
    const int kind = TB_GET_EP(result) ? KIND_EN_PASSANT : promotes <= 4 ? PROMOTION_KINDS[promotes] : KIND_ORDINARY;
    return moveWord(from, to, kind);
}

// The library's own release (tb_free) leaves it unable to load again, so the
// set stays with it until the next load replaces it (which releases it
// properly); unloaded, it is only no longer probed.
void unloadTables() {
    SyzygyTables& tables = syzygyTables;
    tables.largestMen = tables.wdlCount = tables.dtzCount = 0;
}

}  // namespace

bool syzygyAvailable() { return true; }

int loadSyzygyTables(const char* path) {
    SyzygyTables& tables = syzygyTables;
    Guard guard(tables.probeLock);
    unloadTables();
    FoundTables found;
    std::string kept;
    for (const char* start = path; *start;) {
        const char* end = std::strchr(start, ':');
        const size_t length = end ? size_t(end - start) : std::strlen(start);
        const std::string directory(start, length);
        start += length + (end ? 1 : 0);
        if (directory.empty() || !checkDirectory(directory, found)) continue;
        kept += (kept.empty() ? "" : ":") + directory;
    }
    if (!path[0]) {
        send("info string Syzygy off\n");
    } else if (found.wdl.empty() && found.dtz.empty()) {
        send("info string Syzygy no tables found\n");
    } else if (!tb_init(kept.c_str()) || TB_LARGEST == 0) {
        send("info string Syzygy the tables of %s could not be loaded\n", printableName(kept.c_str()).c_str());
    } else {
        tables.largestMen = int(TB_LARGEST);
        tables.wdlCount = int(found.wdl.size());
        tables.dtzCount = int(found.dtz.size());
        send("info string Syzygy %d WDL and %d DTZ tables found, up to %d men\n", tables.wdlCount, tables.dtzCount,
             tables.largestMen);
    }
    updateSyzygyProbeMen();
    return tables.wdlCount + tables.dtzCount;
}

bool probeSyzygyWdl(const Position& position, int& result) {
    const PlyState& st = *position.current;
    if (syzygyTables.largestMen == 0 || st.castling) return false;
    const LibraryBoard b = libraryBoard(position);
    unsigned wdl;
    {
        Guard guard(syzygyTables.probeLock);
        wdl = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0,
                           st.epSquare, position.sideToMove == WHITE);
    }
    if (wdl == TB_RESULT_FAILED || wdl > TB_WIN) return false;
    result = syzygyResult(SyzygyWdl(wdl));
    return true;
}

int probeSyzygyRoot(const Position& root, SyzygyMove* moves) {
    const PlyState& st = *root.current;
    if (syzygyTables.largestMen == 0 || st.castling) return -1;
    const LibraryBoard b = libraryBoard(root);
    unsigned results[TB_MAX_MOVES];
    unsigned answer;
    {
        Guard guard(syzygyTables.probeLock);
        answer = tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                               st.reversible, 0, st.epSquare, root.sideToMove == WHITE, results);
    }
    if (answer == TB_RESULT_FAILED) return -1;
    if (answer == TB_RESULT_CHECKMATE || answer == TB_RESULT_STALEMATE) return 0;
    int count = 0;
    for (const unsigned* r = results; *r != TB_RESULT_FAILED && count < MAX_MOVES - 1; ++r) {
        if (TB_GET_WDL(*r) > TB_WIN) return -1;
        moves[count++] = {moveOfResult(*r), SyzygyWdl(TB_GET_WDL(*r)), int(TB_GET_DTZ(*r))};
    }
    return count;
}

#else  // a build without the library

bool syzygyAvailable() { return false; }

int loadSyzygyTables(const char* path) {
    send(path[0] ? "info string Syzygy not available in this build\n" : "info string Syzygy off\n");
    updateSyzygyProbeMen();
    return 0;
}

bool probeSyzygyWdl(const Position&, int&) { return false; }

int probeSyzygyRoot(const Position&, SyzygyMove*) { return -1; }

#endif

}  // namespace tarvesk
