/*
 * Describes the engine's UCI options in one constant table and carries out the commands that list
 * or change them. Each entry ties a name and its range to a variable in one of the shared settings
 * objects and, where a plain store is not enough, to an action. A setoption line is matched to an
 * entry, its value is parsed by type and stored, the action runs, and an info line reports the
 * outcome. The uci answer walks the same table, as does the reset to defaults, which stores values
 * without running actions.
 */
#include "uci/options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/types.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/settings.h"
#include "platform/output.h"
#include "search/pv_hash.h"
#include "search/settings.h"
#include "search/tt.h"
#include "smp/pool.h"
#include "smp/thread_records.h"
#include "tablebase/syzygy.h"
#include "tablebase/totalbase.h"
#include "tablebase/totalbase_blocks.h"
#include "tablebase/triplebase.h"

namespace tarvesk {

namespace {

constexpr const char* ENGINE_NAME = "Tarvesk";
constexpr const char* ENGINE_VERSION = "B44";

// These four builders are constexpr so that the whole table can be a constant. At most one of the
// three variable pointers is set, and the code below tests them for null before storing a number
// or a flag.
constexpr OptionEntry spin(const char* name, int32_t min, int32_t max, int32_t defaultValue, int32_t& variable,
                           OptionAction action = nullptr) {
    return {name, OPTION_SPIN, min, max, defaultValue, {&variable, nullptr, nullptr}, action};
}

// The entry keeps its default as an integer, so a flag becomes 1 or 0 and is turned back by
// comparing with 0. The range is unused for this type.
constexpr OptionEntry check(const char* name, bool defaultValue, bool& variable, OptionAction action = nullptr) {
    return {name, OPTION_CHECK, 0, 0, defaultValue ? 1 : 0, {nullptr, &variable, nullptr}, action};
}

// The variable must point to at least OPTION_TEXT_SIZE bytes, because setTextOption writes a zero
// into the last of them. There is no default parameter: a text option starts out empty.
constexpr OptionEntry text(const char* name, char* variable, OptionAction action = nullptr) {
    return {name, OPTION_STRING, 0, 0, 0, {nullptr, nullptr, variable}, action};
}

// A button stores nothing. Its action is called with 0, and a result other than 0 is reported as
// success.
constexpr OptionEntry button(const char* name, OptionAction action) {
    return {name, OPTION_BUTTON, 0, 0, 0, {}, action};
}

// Short names for the table: lower case is the live settings, which the options write, upper case
// the constant defaults. Here constexpr fixes only what the reference is bound to; the settings
// behind it stay writable.
constexpr EvalSettings& eval = evalSettings;
constexpr SearchSettings& search = searchSettings;
constexpr SmpSettings& smp = smpSettings;
constexpr TablebaseSettings& tablebase = tablebaseSettings;
constexpr const EvalSettings& EVAL = EVAL_DEFAULTS;
constexpr const SearchSettings& SEARCH = SEARCH_DEFAULTS;
constexpr const SmpSettings& SMP = SMP_DEFAULTS;
constexpr const TablebaseSettings& TABLEBASE = TABLEBASE_DEFAULTS;

// The bytes of each hash table: a resized table leaves room for the others.
uint64_t hashBytes() { return uint64_t(transpositionTables.megabytes) << 20; }
// The shift by 20 turns megabytes into bytes: 1024 megabytes are 1,073,741,824 bytes.
uint64_t pvHashBytes() { return uint64_t(pvHash.megabytes) << 20; }
// This table is measured in entries, not megabytes, so its size comes from the entry count and the
// slot size.
uint64_t pawnHashBytes() { return uint64_t(pawnHash.entryCount) * sizeof(PawnSlot); }

// Each of the three resize actions passes the requested size and the summed bytes of the other two
// tables. The result goes back to setSpinOption, which stores and reports it in place of the
// request unless it is 0.
int32_t pawnsHashChanged(int32_t megabytes) { return resizePawnHash(megabytes, hashBytes() + pvHashBytes()); }
// Either option ends the running worker threads and starts the new count.
int32_t threadsChanged(int32_t) { return restartThreads(); }
// "Threads", the name GUIs and adapters set: the thread count, and the
// multi-threaded search on above one thread (off with one).
int32_t threadCountChanged(int32_t count) {
    // The count itself is already stored when this runs. The mode has to be set before the
    // restart, which takes no arguments: "Threads" with 4 switches it on, with 1 off.
    smp.virezidMode = count > 1;
    return restartThreads();
}
int32_t hashChanged(int32_t megabytes) { return resizeHash(megabytes, pawnHashBytes() + pvHashBytes()); }
int32_t pvHashChanged(int32_t megabytes) { return resizePvHash(megabytes, hashBytes() + pawnHashBytes()); }

// The button registers the TotalBases of the directory option; it worked
// when any are registered.
int32_t registerTotalBaseDirectory(int32_t) { return registerTotalBases(tablebase.totalBaseDirectory) > 0; }

// The button loads the TripleBases of the directory option; it worked when
// any are loaded.
int32_t loadTripleBaseDirectory(int32_t) { return loadTripleBases(tablebase.tripleBaseDirectory) > 0; }

// Setting the path (re)loads the Syzygy tables; an empty one unloads them.
int32_t syzygyPathChanged(int32_t) {
    // The path is read from the settings, where setTextOption has just put it; the 0 returned
    // below is ignored for a text option.
    loadSyzygyTables(tablebase.syzygyPath);
    return 0;
}

// The parameter is unnamed because the new limit is already in the settings. Returning 0 tells
// setSpinOption to keep the number it stored.
int32_t syzygyProbeLimitChanged(int32_t) {
    updateSyzygyProbeMen();
    return 0;
}

// The pawn hash holds scores weighted by the old value.
int32_t pawnsWeightingChanged(int32_t) {
    clearPawnHash();
    return 0;
}

}  // namespace

// An option without an action only stores its value, which its subsystem
// reads when it next needs it.
constexpr OptionEntry optionTable[OPTION_COUNT + 1] = {
    spin("Hash", 1, 65536, SEARCH.hashMegabytes, search.hashMegabytes, hashChanged),
    spin("PawnsHash", 1, 1024, EVAL.pawnsHashMegabytes, eval.pawnsHashMegabytes, pawnsHashChanged),
    spin("PVHash", 1, 1024, SEARCH.pvHashMegabytes, search.pvHashMegabytes, pvHashChanged),
    check("VirezidMode", SMP.virezidMode, smp.virezidMode, threadsChanged),
    spin("VirezidCPUsSizings", 1, THREAD_COUNT_MAX, SMP.threadCount, smp.threadCount, threadsChanged),
    spin("Threads", 1, THREAD_COUNT_MAX, SMP.threadCount, smp.threadCount, threadCountChanged),
    check("Ponder", SEARCH.ponder, search.ponder),
    check("VerifyNullMove", SEARCH.verifyNullMove, search.verifyNullMove),
    check("AlternativeTimeUsage", SEARCH.alternativeTimeUsage, search.alternativeTimeUsage),
    check("AllowInstantMoveFromHash", SEARCH.allowInstantMoveFromHash, search.allowInstantMoveFromHash),
    spin("BufferTime", 0, 10000, SEARCH.bufferTime, search.bufferTime),
    spin("OutputDelay", 0, 60000, SEARCH.outputDelay, search.outputDelay),
    text("VantelTripleBaseDirectory", tablebase.tripleBaseDirectory),
    button("LoadVantelTripleBases", loadTripleBaseDirectory),
    text("VantelTotalBaseDirectory", tablebase.totalBaseDirectory),
    button("RegisterVantelTotalBases", registerTotalBaseDirectory),
    spin("VantelTotalBaseCacheSize", 1, 1024, TABLEBASE.totalBaseCacheMegabytes, tablebase.totalBaseCacheMegabytes,
         resizeBlockCache),
    spin("MultiPV", 1, 250, SEARCH.multiPv, search.multiPv),
    spin("MultiCentiPawnPV", 1, 65535, SEARCH.multiCentiPawnPv, search.multiCentiPawnPv),
    spin("RandomCount", 0, 8, EVAL.randomCount, eval.randomCount),
    spin("RandomBits", 1, 3, EVAL.randomBits, eval.randomBits),
    spin("WhiteBishopPair", 1, 150, EVAL.bishopPair[WHITE], eval.bishopPair[WHITE], materialOptionChanged),
    spin("WhitePawn", 50, 200, EVAL.pawn[WHITE], eval.pawn[WHITE], materialOptionChanged),
    spin("WhiteKnight", 150, 500, EVAL.knight[WHITE], eval.knight[WHITE], materialOptionChanged),
    spin("WhiteLightBishop", 150, 500, EVAL.lightBishop[WHITE], eval.lightBishop[WHITE], materialOptionChanged),
    spin("WhiteDarkBishop", 150, 500, EVAL.darkBishop[WHITE], eval.darkBishop[WHITE], materialOptionChanged),
    spin("WhiteRook", 300, 700, EVAL.rook[WHITE], eval.rook[WHITE], materialOptionChanged),
    spin("WhiteQueen", 500, 1500, EVAL.queen[WHITE], eval.queen[WHITE], materialOptionChanged),
    spin("BlackBishopPair", 1, 150, EVAL.bishopPair[BLACK], eval.bishopPair[BLACK], materialOptionChanged),
    spin("BlackPawn", 50, 200, EVAL.pawn[BLACK], eval.pawn[BLACK], materialOptionChanged),
    spin("BlackKnight", 150, 500, EVAL.knight[BLACK], eval.knight[BLACK], materialOptionChanged),
    spin("BlackLightBishop", 150, 500, EVAL.lightBishop[BLACK], eval.lightBishop[BLACK], materialOptionChanged),
    spin("BlackDarkBishop", 150, 500, EVAL.darkBishop[BLACK], eval.darkBishop[BLACK], materialOptionChanged),
    spin("BlackRook", 300, 700, EVAL.rook[BLACK], eval.rook[BLACK], materialOptionChanged),
    spin("BlackQueen", 500, 1500, EVAL.queen[BLACK], eval.queen[BLACK], materialOptionChanged),
    spin("MaterialWeighting", 512, 2048, EVAL.materialWeighting, eval.materialWeighting, materialOptionChanged),
    spin("KingSafetyWeighting", 512, 2048, EVAL.kingSafetyWeighting, eval.kingSafetyWeighting),
    spin("PawnsWeighting", 512, 2048, EVAL.pawnsWeighting, eval.pawnsWeighting, pawnsWeightingChanged),
    check("AlwaysAnalyze", SEARCH.alwaysAnalyze, search.alwaysAnalyze),
    check("TryPVinAnalysis", SEARCH.tryPvInAnalysis, search.tryPvInAnalysis),
    check("SendCurrmove", SEARCH.sendCurrmove, search.sendCurrmove),
    check("DoHashFull", SEARCH.doHashFull, search.doHashFull),
    spin("TimeEasyFactor", 10, 100, SEARCH.timeEasyFactor, search.timeEasyFactor),
    spin("TimeEasyFactorPonder", 10, 100, SEARCH.timeEasyFactorPonder, search.timeEasyFactorPonder),
    spin("TimeBattleFactor", 10, 500, SEARCH.timeBattleFactor, search.timeBattleFactor),
    spin("TimeOrdinaryFactor", 10, 500, SEARCH.timeOrdinaryFactor, search.timeOrdinaryFactor),
    spin("TimeAbsolutePercent", 10, 100, SEARCH.timeAbsolutePercent, search.timeAbsolutePercent),
    spin("TimeDesiredMillis", 10, 1000, SEARCH.timeDesiredMillis, search.timeDesiredMillis),
    spin("TimeBookExitMoves", 0, 20, SEARCH.timeBookExitMoves, search.timeBookExitMoves),
    check("ExtraExtendInCheck", SEARCH.extraExtendInCheck, search.extraExtendInCheck),
    text("SyzygyPath", tablebase.syzygyPath, syzygyPathChanged),
    spin("SyzygyProbeDepth", 1, 100, TABLEBASE.syzygyProbeDepth, tablebase.syzygyProbeDepth),
    check("Syzygy50MoveRule", TABLEBASE.syzygyFiftyMoveRule, tablebase.syzygyFiftyMoveRule),
    spin("SyzygyProbeLimit", 0, SYZYGY_MEN_MAX, TABLEBASE.syzygyProbeLimit, tablebase.syzygyProbeLimit,
         syzygyProbeLimitChanged),
    {"", OPTION_END, 0, 0, 0, {}, nullptr},
};

namespace {

// Indexed by the entry's type, so the order must follow the values of OPTION_SPIN, OPTION_CHECK,
// OPTION_BUTTON and OPTION_STRING.
constexpr const char* TYPE_NAMES[] = {"spin", "check", "button", "string"};
// The default a string option line shows: the protocol's word for no text.
constexpr const char* EMPTY_TEXT_DEFAULT = "<empty>";

const char* trueOrFalse(bool value) { return value ? "true" : "false"; }

// The first entry whose name is the whole first word of text.
const OptionEntry* findOption(const char* text) {
    // The closing OPTION_END entry is the only bound of this and the other table walks; it must
    // stay last.
    for (const OptionEntry* entry = optionTable; entry->type != OPTION_END; ++entry) {
        size_t length = std::strlen(entry->name);
        // The character after the name must end the word. Without that test "TimeEasyFactorPonder"
        // would be taken for "TimeEasyFactor", which stands earlier in the table. Upper and lower
        // case are distinct.
        if (std::strncmp(text, entry->name, length) == 0 && (text[length] == ' ' || text[length] == 0))
            return entry;
    }
    return nullptr;
}

// The text after "value " up to the end of the line, or null without "value".
// A line that ends right after "value" has an empty value.
const char* valueText(const char* text) {
    const char* found = std::strstr(text, "value");
    if (!found) return nullptr;
    // "value" has five letters, and the sixth character is the separator: " value 64" yields "64".
    // With nothing after the word the pointer stays on the terminating zero instead of stepping
    // past it.
    return found[5] == 0 ? found + 5 : found + 6;
}

// Decimal text to an integer in [min, max]; text that is not a number gives 0
// before clamping, and numbers too large for any type clamp like the rest.
int32_t clampedNumber(const char* value, int32_t min, int32_t max) {
    // strtoll saturates at the ends of long long, and the range is tested before narrowing. For
    // "Hash", 99999999999 becomes 65536, and "abc" is read as 0 and becomes 1.
    long long number = std::strtoll(value, nullptr, 10);
    if (number < min) return min;
    if (number > max) return max;
    return int32_t(number);
}

void setTextOption(const OptionEntry& entry, const char* value) {
    // "<empty>" is the protocol's word for the empty text: a GUI may send
    // back the default the option line shows.
    if (std::strcmp(value, EMPTY_TEXT_DEFAULT) == 0) value = "";
    // strncpy writes no terminating zero when the value fills the whole count, hence the explicit
    // one on the next line.
    std::strncpy(entry.variable.text, value, OPTION_TEXT_SIZE - 1);
    entry.variable.text[OPTION_TEXT_SIZE - 1] = 0;  // longer values are cut
    send("info string Optional %s %s\n", entry.name, entry.variable.text);
    // Runs after the text is stored, since the action gets just a 0 and has to read the text from
    // the settings. The info line goes out first, ahead of anything the action may send.
    if (entry.action) entry.action(0);
}

// Accepts exactly "true" or "false". Any other text changes nothing and runs no action, but the
// info line still reports the value in force.
void setCheckOption(const OptionEntry& entry, const char* value) {
    bool known = std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0;
    if (known) {
        bool on = value[0] == 't';
        if (entry.variable.check) *entry.variable.check = on;
        // The flag is stored before this call because threadsChanged ignores its argument. The
        // result is dropped, unlike a spin's: for VirezidMode it comes from restartThreads and is
        // not a flag.
        if (entry.action) entry.action(on);
    }
    // Read back after the action, so the line shows what the variable holds now.
    bool present = entry.variable.check ? *entry.variable.check : entry.defaultValue != 0;
    send("info string Optional %s %s\n", entry.name, trueOrFalse(present));
}

void setSpinOption(const OptionEntry& entry, const char* value) {
    int32_t number = clampedNumber(value, entry.min, entry.max);
    // Stored before the action, as several actions ignore their argument and rely on the settings
    // instead.
    if (entry.variable.spin) *entry.variable.spin = number;
    if (entry.action) {
        int32_t used = entry.action(number);
        // An action may settle on another number than the one asked for. If it returns 2048 for a
        // request of 3000, then 2048 is stored and reported; 0 means the request stands.
        if (used != 0) number = used;
        if (entry.variable.spin) *entry.variable.spin = number;
    }
    send("info string Optional %s %d\n", entry.name, number);
}

}  // namespace

// The order matters to a GUI: in the UCI protocol the id and option lines come before "uciok",
// which ends the answer.
void uciAnswer() {
    send("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    send("id author the Tarvesk developers\n");
    send("id copyright Tarvesk is free to study, use and share\n");
    send("id dedication to everyone who plays over the board for the joy of it\n");
    sendOptionLines();
    send("uciok\n");
}

// Prints the defaults from the table, not the current settings, so the lines stay the same after
// options have been changed.
void sendOptionLines() {
    for (const OptionEntry* entry = optionTable; entry->type != OPTION_END; ++entry) {
        switch (entry->type) {
        case OPTION_CHECK:
            send("option name %s type %s default %s\n", entry->name, TYPE_NAMES[entry->type],
                 trueOrFalse(entry->defaultValue != 0));
            break;
        case OPTION_STRING:
            // Text entries carry no default of their own, so the placeholder is shown;
            // setTextOption turns it back into an empty text if it is sent in.
            send("option name %s type %s default %s\n", entry->name, TYPE_NAMES[entry->type], EMPTY_TEXT_DEFAULT);
            break;
        case OPTION_SPIN:
            send("option name %s type %s min %d max %d default %d\n", entry->name, TYPE_NAMES[entry->type],
                 entry->min, entry->max, entry->defaultValue);
            break;
        case OPTION_BUTTON: send("option name %s type %s\n", entry->name, TYPE_NAMES[entry->type]); break;
        default: break;
        }
    }
}

// Expects text to begin with the option's name, which is how dispatchCommand passes it. An unknown
// name is answered with the whole remaining text.
void setOption(const char* text) {
    const OptionEntry* entry = findOption(text);
    if (!entry) {
        send("info string Optional unknown: %s\n", text);
        return;
    }
    // Handled before the value is looked for, because a button needs none and would otherwise be
    // dropped by the null test below.
    if (entry->type == OPTION_BUTTON) {
        bool worked = entry->action && entry->action(0) != 0;
        send("info string Button %s pushed, action worked %s\n", entry->name, trueOrFalse(worked));
        return;
    }
    // The search starts behind the name, so letters within the name cannot be mistaken for the
    // keyword. A line without it is ignored with no message.
    const char* value = valueText(text + std::strlen(entry->name));
    if (!value) return;
    switch (entry->type) {
    case OPTION_STRING: setTextOption(*entry, value); break;
    case OPTION_CHECK: setCheckOption(*entry, value); break;
    case OPTION_SPIN: setSpinOption(*entry, value); break;
    default: break;
    }
}

// Runs no actions and sends nothing: tables and threads are not touched here. "Threads" and
// "VirezidCPUsSizings" write the same variable, which works in either order because both carry the
// same default.
void setOptionDefaults() {
    for (const OptionEntry* entry = optionTable; entry->type != OPTION_END; ++entry) {
        if (entry->variable.spin) *entry->variable.spin = entry->defaultValue;
        if (entry->variable.check) *entry->variable.check = entry->defaultValue != 0;
        if (entry->variable.text) entry->variable.text[0] = 0;
    }
}

}  // namespace tarvesk
