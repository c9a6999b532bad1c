/*
 * Turns position files into records: readEpdFile walks the file, parseEpdLine cuts each line at
 * its semicolons, and parseCount reads one piece by taking numbers off the front of a view. The
 * views point into the caller's text, so only the FEN is copied. A bad line still goes into the
 * list, so callers have to look at wellFormed.
 */
#include "common/epd.h"

#include <fstream>

namespace tarvesk {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads the decimal number at the start of text into value and drops it
// from text. False when there is no digit or the number exceeds the limit.
bool takeNumber(std::string_view& text, uint64_t limit, uint64_t& value) {
    size_t used = 0;
    value = 0;
    for (; used < text.size() && text[used] >= '0' && text[used] <= '9'; ++used) {
        const uint64_t digit = uint64_t(text[used] - '0');
        // Tested before multiplying, so value cannot wrap. With limit 20 and value 2, digit 0
        // passes (2 > 20 / 10 is false) and digit 1 fails (2 > 19 / 10 = 1). The limit must be at
        // least 9, or limit - digit would wrap.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    text.remove_prefix(used);
    return used > 0;
}

// One field "Dk n" (the text between two ';').
bool parseCount(std::string_view field, PerftCount& count) {
    field = trimmed(field);
    if (field.empty() || field.front() != 'D') return false;
    field.remove_prefix(1);
    uint64_t depth = 0;
    if (!takeNumber(field, MAX_EPD_DEPTH, depth) || depth < 1) return false;
    if (field.empty() || !isBlank(field.front())) return false;
    field = trimmed(field);
    if (!takeNumber(field, UINT64_MAX, count.leaves) || !field.empty()) return false;
    count.depth = int(depth);
    return true;
}

}  // namespace

std::optional<uint64_t> EpdLine::leavesAt(int depth) const {
    // If a line lists a depth twice, the first count wins.
    for (const PerftCount& count : counts)
        if (count.depth == depth) return count.leaves;
    return std::nullopt;
}

bool parseEpdLine(std::string_view text, EpdLine& line) {
    line.wellFormed = false;
    line.counts.clear();
    const size_t firstField = text.find(';');
    line.fen = std::string(trimmed(text.substr(0, firstField)));
    if (line.fen.empty()) return false;
    // Without a semicolon the loop is skipped and the line is well formed with no counts. A
    // semicolon at the very end gives an empty field, which fails; counts read before a bad field
    // stay in the list.
    for (size_t at = firstField; at != std::string_view::npos;) {
        const size_t next = text.find(';', at + 1);
        PerftCount count;
        if (!parseCount(text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1), count))
            return false;
        line.counts.push_back(count);
        at = next;
    }
    line.wellFormed = true;
    return true;
}

bool readEpdFile(const std::string& path, std::vector<EpdLine>& lines) {
    std::ifstream file(path);
    if (!file) return false;
    int lineNumber = 0;
    for (std::string text; std::getline(file, text);) {
        ++lineNumber;
        if (trimmed(text).empty()) continue;
        EpdLine line;
        line.lineNumber = lineNumber;
        parseEpdLine(text, line);
        lines.push_back(std::move(line));
    }
    return true;
}

}  // namespace tarvesk
