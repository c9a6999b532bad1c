// Endings solved by the generator once per test run, with their TotalBase
// and TripleBase files in a scratch directory: the tablebase, search and
// end-to-end tests share them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tablebase/totalbase_support.h"
#include "tbgen/generator.h"

namespace tarvesk::testing {

struct GeneratedEndings {
    ScratchDirectory directory;
    tbgen::Generator generator;

    explicit GeneratedEndings(const std::vector<std::string>& materials)
        : generator(tbgen::GeneratorOptions{directory.path(), 65536, 2, false}) {
        for (const std::string& material : materials) {
            std::string error;
            EXPECT_TRUE(generator.solve(material, error)) << error;
        }
    }
    const tbgen::Table& table(const std::string& name) const {
        const tbgen::Table* t = generator.table(name);
        EXPECT_NE(t, nullptr) << name;
        return *t;
    }
    // The directory as a path that other processes can use too.
    std::string absolutePath() const { return std::filesystem::absolute(directory.path()).string(); }
};

// KQK, KRK and KPK (with KBK and KNK, which KPK reaches), both sides to
// move: a fraction of a second to solve.
inline GeneratedEndings& quickEndings() {
    static GeneratedEndings endings({"KQK", "KRK", "KPK"});
    return endings;
}

inline const char* const QUICK_TABLES[] = {"KQK", "KKQ", "KRK", "KKR", "KPK", "KKP", "KBK", "KKB", "KNK", "KKN"};

// KQKR and KRKP with the four-man endings KRKP reaches (some seconds: for
// the slow tests).
inline GeneratedEndings& slowEndings() {
    static GeneratedEndings endings({"KQKR", "KRKP"});
    return endings;
}

inline const char* const SLOW_TABLES[] = {"KQKR", "KRKQ", "KRKP", "KPKR", "KRKR", "KRKB", "KBKR", "KRKN", "KNKR"};

// Whether the slow tests run (ctest -L slow sets TARVESK_SLOW_TESTS).
inline bool slowTestsRun() { return std::getenv("TARVESK_SLOW_TESTS") != nullptr; }

// The TripleBase result of a TotalBase byte: won +1, drawn 0, lost -1.
inline int resultOfByte(int byte) { return byte == 1 ? 1 : byte == 2 ? 0 : -1; }

}  // namespace tarvesk::testing
