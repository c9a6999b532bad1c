// The option table: the one place that knows the UCI option names, types,
// ranges and defaults. It drives the "uci" answer and "setoption", which
// writes the value into the settings record of the subsystem that owns it
// (eval/settings.h, search/settings.h, smp/thread_records.h, tablebase/settings.h)
// and runs that subsystem's action. The defaults are those of the records.
#pragma once

#include <cstdint>

#include "tablebase/settings.h"

namespace tarvesk {

// String options hold at most 1023 characters.
constexpr int OPTION_TEXT_SIZE = TABLEBASE_PATH_SIZE;

enum OptionType : int32_t { OPTION_END = -1, OPTION_SPIN = 0, OPTION_CHECK = 1, OPTION_BUTTON = 2, OPTION_STRING = 3 };

// Runs when an option is set: spin options pass the new value and may return
// a replacement (non-zero); buttons pass 0 and report success by non-zero.
using OptionAction = int32_t (*)(int32_t);

// Where an option keeps its value; the pointer that matches the entry's type
// is set (text: a buffer of OPTION_TEXT_SIZE bytes), the others are null.
struct OptionVariable {
    int32_t* spin = nullptr;
    bool* check = nullptr;
    char* text = nullptr;
};

struct OptionEntry {
    const char* name;
    int32_t type;  // an OptionType
    int32_t min;
    int32_t max;
    int32_t defaultValue;  // check options: non-zero means true
    OptionVariable variable;
    OptionAction action;  // may be null
};

constexpr int OPTION_COUNT = 54;

// Every option in the order of the "uci" answer, ended by an OPTION_END entry.
extern const OptionEntry optionTable[OPTION_COUNT + 1];

// The reply to "uci": the id lines, the option lines and "uciok".
void uciAnswer();
// One "option" line per entry, buttons included, so that GUIs and match
// runners show and may press them; string options show "default <empty>".
void sendOptionLines();
// The setoption command; text is the line after "setoption name ".
void setOption(const char* text);
// Every option variable back to its default (string options empty).
void setOptionDefaults();

}  // namespace tarvesk
