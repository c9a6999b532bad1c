/*
 * Works out which materials an ending turns into by captures and promotions, and from that an
 * order for solving endings and the positions a solve must hold. childMaterials gives the single
 * step; endingsUpTo and endingClosure follow it recursively, with endingOf reducing both orders of
 * the sides to one ending, so that names serve as keys. The recursion ends because a step lowers
 * the number of pieces or of pawns.
 */
#include "tbgen/endings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "tbgen/board.h"

namespace tarvesk::tbgen {

namespace {

// A side's pieces as the ranks of their kinds, for comparing sides.
std::string ranksOf(const std::string& pieces) {
    std::string ranks;
    for (char c : pieces) ranks += char('0' + kindRank(kindOfLetter(c)));
    return ranks;
}

// Every side of `count` pieces, in name order.
void sidesOf(int count, const std::string& prefix, size_t lowestKind, std::vector<std::string>& out) {
    if (count == 0) {
        out.push_back(prefix);
        return;
    }
    // Starting again at k allows a kind twice but no step back in KIND_ORDER, so a set of pieces
    // comes out once.
    for (size_t k = lowestKind; k < std::strlen(KIND_ORDER); ++k)
        sidesOf(count - 1, prefix + KIND_ORDER[k], k, out);
}

}  // namespace

// Accepts letters of either case. After false the outputs may hold part of the material.
bool parseMaterial(const std::string& text, std::string& first, std::string& second) {
    first.clear();
    second.clear();
    if (text.empty() || (text[0] | 0x20) != 'k') return false;
    int side = 0, pieces = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = char(text[i] & ~0x20);
        if (c == 'K') {
            if (side++) return false;
            continue;
        }
        // Clearing the case bit turns a space into 0, and strchr finds the terminator for 0, so 0
        // needs its own test. The limit covers both sides together.
        if (!std::strchr(KIND_ORDER, c) || c == 0 || ++pieces > UNITS_MAX) return false;
        (side ? second : first) += c;
    }
    if (side != 1 || pieces == 0) return false;
    const auto byOrder = [](char a, char b) { return std::strchr(KIND_ORDER, a) < std::strchr(KIND_ORDER, b); };
    std::sort(first.begin(), first.end(), byOrder);
    std::sort(second.begin(), second.end(), byOrder);
    return true;
}

// KPKR gives nine children: KPK, then KQKR, KRKR, KBKR and KNKR, each followed by the same without
// the rook. Taking the pawn leaves KRK with the sides swapped, which is already listed and
// dropped.
std::vector<std::pair<std::string, std::string>> childMaterials(const std::string& first, const std::string& second) {
    std::vector<std::pair<std::string, std::string>> children;
    const auto add = [&](std::string a, std::string b) {
        std::string x, y;
        if (a.empty() && b.empty()) return;  // bare kings need no table
        if (!parseMaterial("K" + a + "K" + b, x, y)) return;
        for (const auto& child : children)
            if (child == std::make_pair(x, y) || child == std::make_pair(y, x)) return;
        children.emplace_back(x, y);
    };
    for (int side = 0; side < 2; ++side) {
        const std::string& own = side ? second : first;
        const std::string& other = side ? first : second;
        for (size_t i = 0; i < other.size(); ++i) {
            std::string left = other;
            left.erase(i, 1);
            add(side ? left : own, side ? own : left);
        }
        for (size_t i = 0; i < own.size(); ++i) {
            if (own[i] != 'P') continue;
            for (char promoted : std::string("QRBN")) {
                std::string promotedSide = own;
                promotedSide[i] = promoted;
                add(side ? other : promotedSide, side ? promotedSide : other);
                for (size_t j = 0; j < other.size(); ++j) {
                    std::string left = other;
                    left.erase(j, 1);
                    add(side ? left : promotedSide, side ? promotedSide : left);
                }
            }
        }
    }
    return children;
}

Ending endingOf(const std::string& a, const std::string& b) {
    std::string x, y;
    parseMaterial("K" + a + "K" + b, x, y);  // the pieces in name order
    // The side with more pieces comes first, and between equal numbers the one with the smaller
    // string of ranks, so KQKR and KRKQ give the same Ending.
    const bool swap = y.size() > x.size() || (y.size() == x.size() && ranksOf(y) < ranksOf(x));
    return swap ? Ending{y, x} : Ending{x, y};
}

std::vector<Ending> endingsUpTo(int men) {
    std::vector<Ending> all;
    for (int m = MEN_MIN; m <= men; ++m)
        for (int pawns = 0; pawns <= m - 2; ++pawns)
            for (int firstCount = m - 2; 2 * firstCount >= m - 2; --firstCount) {
                std::vector<std::string> firsts, seconds;
                sidesOf(firstCount, "", 0, firsts);
                sidesOf(m - 2 - firstCount, "", 0, seconds);
                for (const std::string& a : firsts)
                    for (const std::string& b : seconds) {
                        const Ending e = endingOf(a, b);
                        // A pair is kept in the pass for its own pawn count and when endingOf
                        // leaves its sides in place, so an ending enters once.
                        if (int(std::count(a.begin(), a.end(), 'P') + std::count(b.begin(), b.end(), 'P')) != pawns ||
                            e.first != a || e.second != b)
                            continue;
                        all.push_back(e);
                    }
            }
    // Each ending after those it reaches: promotions lead into endings of
    // the same size.
    std::vector<Ending> ordered;
    std::set<std::string> placed;
    std::function<void(const Ending&)> place = [&](const Ending& e) {
        if (placed.count(e.name())) return;
        // Marking the name before the recursion makes a second path to it do nothing; appending
        // after the recursion puts the ending behind its children.
        placed.insert(e.name());
        for (const auto& [a, b] : childMaterials(e.first, e.second)) place(endingOf(a, b));
        ordered.push_back(e);
    };
    for (const Ending& e : all) place(e);
    return ordered;
}

std::vector<Ending> endingClosure(const Ending& ending) {
    std::vector<Ending> closure;
    std::set<std::string> seen;
    // The ending itself comes first, then what it reaches: KQKR gives KQKR, KQK and KRK.
    std::function<void(const Ending&)> visit = [&](const Ending& e) {
        if (!seen.insert(e.name()).second) return;
        closure.push_back(e);
        for (const auto& [a, b] : childMaterials(e.first, e.second)) visit(endingOf(a, b));
    };
    visit(ending);
    return closure;
}

namespace {

uint64_t tablePositions(const std::string& toMove, const std::string& other) {
    // Unused slots stay 0. The side to move fills the first slots, so swapping the arguments
    // describes the other table of the ending.
    uint8_t codes[TOTALBASE_SLOTS] = {};
    int slot = 0;
    for (char c : toMove) codes[slot++] = kindOfLetter(c);
    for (char c : other) codes[slot++] = uint8_t(kindOfLetter(c) + TB_OTHER_SIDE);
    return layoutOf(codes).positionCount;
}

uint64_t closurePositions(const Ending& ending) {
    uint64_t positions = 0;
    for (const Ending& e : endingClosure(ending)) positions += endingPositions(e);
    return positions;
}

uint64_t childrenPositions(const Ending& ending) {
    uint64_t positions = 0;
    for (const auto& [a, b] : childMaterials(ending.first, ending.second)) positions += endingPositions(endingOf(a, b));
    return positions;
}

uint64_t throughWinLevels(const Ending& ending) {
    // The children count twice, yet the closure of a single child can be larger still, so the
    // result is the maximum. That closure counts in full even where the child itself would go
    // through win levels.
    uint64_t positions = endingPositions(ending) + 2 * childrenPositions(ending);
    for (const auto& [a, b] : childMaterials(ending.first, ending.second))
        positions = std::max(positions, closurePositions(endingOf(a, b)));
    return positions;
}

}  // namespace

uint64_t endingPositions(const Ending& ending) {
    uint64_t positions = tablePositions(ending.first, ending.second);
    if (!ending.symmetric()) positions += tablePositions(ending.second, ending.first);
    return positions;
}

// False for an ending without children, such as KQK, where both figures are its own positions.
bool solvedThroughWinLevels(const Ending& ending) {
    // Only where it saves at least half: the win levels cost a pass over
    // each child and their files.
    return 2 * throughWinLevels(ending) < closurePositions(ending);
}

// The result is a number of positions, for the same way of solving that solvedThroughWinLevels
// reports.
uint64_t solvingMemory(const Ending& ending) {
    return solvedThroughWinLevels(ending) ? throughWinLevels(ending) : closurePositions(ending);
}

}  // namespace tarvesk::tbgen
