// Position files of the tests and the developer tool: one position a line,
// "FEN ;D1 n ;D2 n ...", where the field "Dk n" says that the tree of legal
// moves of depth k from the position has exactly n leaves (perft). A line
// without fields is a FEN alone, as in the benchmark position file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvesk {

// The deepest depth a field may name; the developer tool's perft takes the same.
inline constexpr int MAX_EPD_DEPTH = 20;

struct PerftCount {
    int depth = 0;
    uint64_t leaves = 0;

    bool operator==(const PerftCount&) const = default;
};

struct EpdLine {
    int lineNumber = 0;               // 1 for the first line of the file, blank lines counted
    bool wellFormed = false;          // a FEN and only "Dk n" fields
    std::string fen;                  // the text before the first ';', without the blanks around it
    std::vector<PerftCount> counts;   // in the order of the line

    // The leaves listed for the depth, if the line lists it.
    std::optional<uint64_t> leavesAt(int depth) const;
};

// Splits one line into its FEN and counts. False (and wellFormed false) when
// the FEN is empty or a field is not "D" + depth 1..MAX_EPD_DEPTH + blank +
// count that fits 64 bits; blanks around the parts are allowed. The FEN
// itself is checked by whoever loads it.
bool parseEpdLine(std::string_view text, EpdLine& line);

// Every line of the file that is not blank, well formed or not, in file
// order. False when the file cannot be opened.
bool readEpdFile(const std::string& path, std::vector<EpdLine>& lines);

}  // namespace tarvesk
