/*
 * Drives the option code through its text entry point, setOption, and checks both the printed
 * reply and the global settings records it writes. Two tests walk optionTable itself and compare
 * its entries with each other and with the defaults of the records their variables lie in. The
 * others send single option texts or change fields directly, then read the live fields back. The
 * records outlive a test, so the fixture restores them after each one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/types.h"
#include "eval/material.h"
#include "eval/settings.h"
#include "search/settings.h"
#include "smp/thread_records.h"
#include "tablebase/settings.h"
#include "uci/options.h"

using namespace tarvesk;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    // Material options rebuild the material table, so put it back too.
    void TearDown() override {
        // The order matters: buildMaterialTable takes no arguments and works from the global
        // values, so the defaults must be back in place first.
        setOptionDefaults();
        buildMaterialTable();
    }

    // Takes what follows "setoption name " on a command line, such as "Hash value 64". The capture
    // spans just this call, so an empty result means that setOption printed nothing.
    static std::string replyTo(const std::string& text) {
        ::testing::internal::CaptureStdout();
        setOption(text.c_str());
        return ::testing::internal::GetCapturedStdout();
    }
};

// Where a variable of a live settings record stands in the record's
// defaults, or null when it belongs to none of them.
template <typename Record>
const char* inDefaults(const void* variable, const Record& live, const Record& defaults) {
    // The variable's byte offset in the live record is applied to the defaults record. This works
    // because both have the same type and therefore the same layout.
    const char* at = static_cast<const char*>(variable);
    const char* base = reinterpret_cast<const char*>(&live);
    // The address one past the end is excluded, since a different record may begin there.
    if (at < base || at >= base + sizeof(Record)) return nullptr;
    return reinterpret_cast<const char*>(&defaults) + (at - base);
}

// The value an entry's variable holds in its record's defaults: the check
// that each entry's default and variable name the same field.
int32_t freshValue(const OptionEntry& entry) {
    // Spin and check variables have different pointer types, so whichever is set becomes a plain
    // address.
    const void* variable = entry.variable.spin ? static_cast<const void*>(entry.variable.spin)
                                               : static_cast<const void*>(entry.variable.check);
    // String options and buttons have neither pointer and give 0, so the table must list 0 as
    // their default too.
    if (!variable) return 0;
    const char* fresh = inDefaults(variable, evalSettings, EVAL_DEFAULTS);
    if (!fresh) fresh = inDefaults(variable, searchSettings, SEARCH_DEFAULTS);
    if (!fresh) fresh = inDefaults(variable, smpSettings, SMP_DEFAULTS);
    if (!fresh) fresh = inDefaults(variable, tablebaseSettings, TABLEBASE_DEFAULTS);
    EXPECT_NE(fresh, nullptr) << entry.name << " has a variable outside the settings records";
    // EXPECT_NE records a failure but does not leave the function, so null has to be stopped here
    // before it is read through.
    if (!fresh) return 0;
    if (entry.variable.spin) return *reinterpret_cast<const int32_t*>(fresh);
    return *reinterpret_cast<const bool*>(fresh);
}

}  // namespace

TEST_F(OptionsTest, TableShape) {
    // The table holds one entry beyond OPTION_COUNT, the terminator.
    EXPECT_EQ(optionTable[OPTION_COUNT].type, OPTION_END);
    int buttons = 0;
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const OptionEntry& entry = optionTable[i];
        SCOPED_TRACE(entry.name);
        EXPECT_NE(entry.type, OPTION_END);
        if (entry.type == OPTION_BUTTON) ++buttons;
        // Each entry has exactly the variable its type needs; buttons have none.
        EXPECT_EQ(entry.variable.spin != nullptr, entry.type == OPTION_SPIN);
        EXPECT_EQ(entry.variable.check != nullptr, entry.type == OPTION_CHECK);
        EXPECT_EQ(entry.variable.text != nullptr, entry.type == OPTION_STRING);
        if (entry.type == OPTION_SPIN) {
            EXPECT_LE(entry.min, entry.defaultValue);
            EXPECT_LE(entry.defaultValue, entry.max);
        }
        // No two entries share a variable but the thread count's two names.
        const bool secondName = std::strcmp(entry.name, "Threads") == 0;
        // Looking back at earlier entries alone still compares each pair once. The exemption has a
        // direction: it applies when "Threads" is the later entry of the two.
        for (int j = 0; j < i; ++j) {
            if (entry.variable.spin && !(secondName && std::strcmp(optionTable[j].name, "VirezidCPUsSizings") == 0)) {
                EXPECT_NE(entry.variable.spin, optionTable[j].variable.spin);
            }
            if (entry.variable.check) {
                EXPECT_NE(entry.variable.check, optionTable[j].variable.check);
            }
            if (entry.variable.text) {
                EXPECT_NE(entry.variable.text, optionTable[j].variable.text);
            }
        }
    }
    EXPECT_EQ(buttons, 2);
}

TEST_F(OptionsTest, TableDefaultsMatchTheRecord) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        SCOPED_TRACE(optionTable[i].name);
        EXPECT_EQ(freshValue(optionTable[i]), optionTable[i].defaultValue);
    }
}

TEST_F(OptionsTest, DefaultsRestoreEveryVariable) {
    // One variable of each kind is spoiled (spin, check and text), spread over three settings
    // records.
    searchSettings.hashMegabytes = 7;
    evalSettings.queen[BLACK] = 600;
    searchSettings.verifyNullMove = false;
    std::strcpy(tablebaseSettings.totalBaseDirectory, "/tb");
    setOptionDefaults();
    EXPECT_EQ(searchSettings.hashMegabytes, 32);
    EXPECT_EQ(evalSettings.queen[BLACK], 950);
    EXPECT_TRUE(searchSettings.verifyNullMove);
    EXPECT_STREQ(tablebaseSettings.totalBaseDirectory, "");
}

struct SpinCase {
    const char* text;
    const char* reply;
    int32_t* field;
    int32_t stored;
};

TEST_F(OptionsTest, SpinValuesStoreTheClampedValue) {
    // The reply shows the number stored, not the number typed: 251 is answered with 250, -5 with
    // 0, and Hash 100 with 96.
    const SpinCase cases[] = {
        {"MultiPV value 0", "info string Optional MultiPV 1\n", &searchSettings.multiPv, 1},
        {"MultiPV value 251", "info string Optional MultiPV 250\n", &searchSettings.multiPv, 250},
        {"BufferTime value -5", "info string Optional BufferTime 0\n", &searchSettings.bufferTime, 0},
        {"TimeEasyFactor value 42", "info string Optional TimeEasyFactor 42\n", &searchSettings.timeEasyFactor, 42},
        {"TimeEasyFactorPonder value 77", "info string Optional TimeEasyFactorPonder 77\n",
         &searchSettings.timeEasyFactorPonder, 77},
        {"Hash value 100", "info string Optional Hash 96\n", &searchSettings.hashMegabytes, 96},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(c.text);
        setOptionDefaults();
        EXPECT_EQ(replyTo(c.text), c.reply);
        EXPECT_EQ(*c.field, c.stored);
    }
}

// "TimeEasyFactor" begins the longer name, so matching by prefix would put 50 into the shorter
// option's field, which must keep its default of 15.
TEST_F(OptionsTest, LongerNameDoesNotTouchItsPrefix) {
    replyTo("TimeEasyFactorPonder value 50");
    EXPECT_EQ(searchSettings.timeEasyFactorPonder, 50);
    EXPECT_EQ(searchSettings.timeEasyFactor, 15);
}

TEST_F(OptionsTest, ColouredMaterialValuesAreSeparate) {
    replyTo("BlackKnight value 333");
    EXPECT_EQ(evalSettings.knight[BLACK], 333);
    EXPECT_EQ(evalSettings.knight[WHITE], 300);
}

TEST_F(OptionsTest, WithoutValueNothingChanges) {
    // Without the word "value" the text is dropped silently, even though a number follows the
    // name.
    EXPECT_EQ(replyTo("Hash 64"), "");
    EXPECT_EQ(replyTo("Ponder"), "");
    EXPECT_EQ(searchSettings.hashMegabytes, 32);
    EXPECT_FALSE(searchSettings.ponder);
}

TEST_F(OptionsTest, CheckTakesOnlyExactWords) {
    // The option is true by default and still true after "FALSE"; the reply reports the value that
    // stands, not the word sent.
    EXPECT_EQ(replyTo("VerifyNullMove value FALSE"), "info string Optional VerifyNullMove true\n");
    EXPECT_TRUE(searchSettings.verifyNullMove);
    EXPECT_EQ(replyTo("VerifyNullMove value false"), "info string Optional VerifyNullMove false\n");
    EXPECT_FALSE(searchSettings.verifyNullMove);
    EXPECT_EQ(replyTo("VerifyNullMove value true"), "info string Optional VerifyNullMove true\n");
    EXPECT_TRUE(searchSettings.verifyNullMove);
}

TEST_F(OptionsTest, StringValuesAreCutToTheBuffer) {
    std::string longName(3000, 'p');
    replyTo("VantelTripleBaseDirectory value " + longName);
    // The last byte of the buffer is for the terminating null, so the first OPTION_TEXT_SIZE - 1
    // characters remain.
    EXPECT_EQ(std::string(tablebaseSettings.tripleBaseDirectory), longName.substr(0, OPTION_TEXT_SIZE - 1));
    EXPECT_STREQ(tablebaseSettings.totalBaseDirectory, "");  // the neighbouring buffer is untouched
}

TEST_F(OptionsTest, ValueAtTheVeryEndIsEmpty) {
    // Unlike a missing "value", an empty one counts as a setting and is answered; the reply ends
    // in the blank that precedes the empty text.
    EXPECT_EQ(replyTo("VantelTotalBaseDirectory value"), "info string Optional VantelTotalBaseDirectory \n");
}
