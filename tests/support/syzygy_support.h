// Helpers of the tests that load Syzygy tables: the project's own small set
// (tests/data/syzygy), loading with the output captured, and a fixture that
// skips itself in a build without the library and leaves nothing loaded.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tablebase/settings.h"
#include "tablebase/syzygy.h"

namespace tarvesk::testing {

// KQvK, KRvK, KPvK, KQvKQ and KRvKR (win/draw/loss and distance files) and
// the win/draw/loss file of KQRvK.
inline std::string syzygyDataDirectory() { return std::string(TARVESK_DATA_DIR) + "/syzygy"; }

// Everything loading prints.
inline std::string loadSyzygy(const std::string& path) {
    ::testing::internal::CaptureStdout();
    loadSyzygyTables(path.c_str());
    return ::testing::internal::GetCapturedStdout();
}

// The blank-separated words of a text, such as a list of moves.
inline std::set<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

// Puts the Syzygy options back to their defaults and unloads the tables.
inline void resetSyzygy() {
    TablebaseSettings& settings = tablebaseSettings;
    settings.syzygyPath[0] = 0;
    settings.syzygyProbeDepth = TABLEBASE_DEFAULTS.syzygyProbeDepth;
    settings.syzygyFiftyMoveRule = TABLEBASE_DEFAULTS.syzygyFiftyMoveRule;
    settings.syzygyProbeLimit = TABLEBASE_DEFAULTS.syzygyProbeLimit;
    loadSyzygy("");
}

class SyzygyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!syzygyAvailable()) GTEST_SKIP() << "this build has no Syzygy library";
    }
    void TearDown() override { resetSyzygy(); }
};

}  // namespace tarvesk::testing
