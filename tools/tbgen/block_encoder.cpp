/*
 * Compresses one block of table bytes in four stages: run-length coding, a Burrows-Wheeler sort,
 * move-to-front coding and a canonical Huffman code. encode chains them, each stage taking the
 * byte vector of the one before, while the origin row found by the sort goes straight into the
 * Huffman header. Both byteRuns and moveToFront write repeats with appendRunDigits, each with its
 * own pair of digit symbols. The sort keeps its work arrays in members, so one encoder must not be
 * used by two threads at once. Input that breaks the symbol ranges aborts the program.
 */
#include "tbgen/block_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <queue>

#include "tablebase/totalbase_blocks.h"

namespace tarvesk::tbgen {

namespace {

constexpr int CODE_LENGTH_MAX = HUFFMAN_CODE_LENGTH_MAX;

[[noreturn]] void encoderFault(const char* what) {
    std::fprintf(stderr, "block encoder: %s\n", what);
    std::abort();
}

// The extra copies of a run as bijective base-2 digits, lowest place first:
// digitOne stands for 1, digitOne + 1 for 2.
void appendRunDigits(uint64_t extra, uint8_t digitOne, std::vector<uint8_t>& out) {
    // An extra of 5 gives digit one, leaving 2, then digit two, leaving 0: 1 + 2 * 2 = 5. An extra
    // of 0 writes nothing.
    while (extra > 0) {
        if (extra & 1) {
            out.push_back(digitOne);
            extra = (extra - 1) / 2;
        } else {
            out.push_back(uint8_t(digitOne + 1));
            extra = (extra - 2) / 2;
        }
    }
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void write(uint32_t bits, int count) {
        // Fills each byte from bit 0 upwards. bits must have nothing set above count, or it would
        // spill into the next code; fewer than 8 bits wait between calls, so 32 more still fit the
        // buffer.
        buffer_ |= uint64_t(bits) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    void padToByte() {
        if (filled_ > 0) write(0, 8 - filled_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

uint32_t reversedBits(uint32_t code, int length) {
    uint32_t reversed = 0;
    // With length 3, 110 becomes 011.
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    return reversed;
}

// Huffman code lengths of the used symbols; frequencies are halved until the
// longest code fits in 24 bits.
void codeLengths(const uint64_t* frequency, int* length) {
    std::vector<uint64_t> weight(frequency, frequency + 256);
    for (;;) {
        struct Node {
            uint64_t weight;
            int index;
        };
        // priority_queue puts the largest on top, so this reversed order yields the lightest node.
        // Ties go to the lower index, which makes the tree the same on every run.
        const auto heavier = [](const Node& a, const Node& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.index > b.index;
        };
        std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
        // 256 leaves and at most 255 joined nodes need 511 places.
        std::vector<int> parent(512, -1);
        int next = 256;
        for (int s = 0; s < 256; ++s)
            if (weight[s]) queue.push({weight[s], s});
        // A lone symbol is never joined and would get length 0, so it is given one bit.
        if (queue.size() == 1) {
            for (int s = 0; s < 256; ++s) length[s] = weight[s] ? 1 : 0;
            return;
        }
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent[a.index] = parent[b.index] = next;
            queue.push({a.weight + b.weight, next++});
        }
        int longest = 0;
        for (int s = 0; s < 256; ++s) {
            length[s] = 0;
            if (!weight[s]) continue;
            for (int n = s; parent[n] >= 0; n = parent[n]) ++length[s];
            longest = std::max(longest, length[s]);
        }
        if (longest <= CODE_LENGTH_MAX) return;
        // Rounding up keeps a used symbol from dropping to 0 and losing its code. Repeated halving
        // evens the weights out, which flattens the tree until the limit holds.
        for (uint64_t& w : weight)
            if (w) w = (w + 1) / 2;
    }
}

}  // namespace

std::vector<uint8_t> BlockEncoder::byteRuns(const uint8_t* block, size_t length) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < length;) {
        const uint8_t b = block[i];
        // Such a byte couldn't be told from a run digit in the output.
        if (b == RUN_DIGIT_ONE || b == RUN_DIGIT_TWO) encoderFault("a block byte is a run digit");
        size_t j = i + 1;
        while (j < length && block[j] == b) ++j;
        // The digits go before their byte: 7 7 7 7 9 becomes digit one, digit one, 7, 9.
        appendRunDigits(j - i - 1, RUN_DIGIT_ONE, out);
        out.push_back(b);
        i = j;
    }
    return out;
}

// Sorts the rotations of the text by prefix doubling: after the round for
// length h the ranks order the rotations by their first 2h bytes; a round
// that splits no class leaves the order final.
std::vector<uint8_t> BlockEncoder::blockSort(const std::vector<uint8_t>& text, uint32_t& origin) {
    const uint32_t n = uint32_t(text.size());
    order_.assign(n, 0);
    rank_.assign(n, 0);
    scratch_.assign(n, 0);
    // Serves both the byte count, with 256 values, and the class count, with up to n classes and
    // one place more.
    count_.assign(std::max<uint32_t>(n, 256) + 1, 0);
    for (uint32_t i = 0; i < n; ++i) ++count_[text[i]];
    uint32_t sum = 0;
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t here = count_[c];
        count_[c] = sum;
        sum += here;
    }
    for (uint32_t i = 0; i < n; ++i) order_[count_[text[i]]++] = i;
    uint32_t classes = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (k == 0 || text[order_[k]] != text[order_[k - 1]]) ++classes;
        rank_[order_[k]] = classes - 1;
    }
    for (uint32_t h = 1; h < n && classes < n; h *= 2) {
        // Rotations in the order of their second halves, then stably by their first.
        for (uint32_t k = 0; k < n; ++k) scratch_[k] = (order_[k] + n - h % n) % n;
        std::fill(count_.begin(), count_.begin() + classes + 1, 0);
        // Counting one place higher makes the sums below the first free place of each class.
        for (uint32_t i = 0; i < n; ++i) ++count_[rank_[i] + 1];
        for (uint32_t c = 1; c <= classes; ++c) count_[c] += count_[c - 1];
        for (uint32_t k = 0; k < n; ++k) order_[count_[rank_[scratch_[k]]]++] = scratch_[k];
        uint32_t split = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t cur = order_[k];
            if (k > 0) {
                const uint32_t prev = order_[k - 1];
                // Compares the old ranks of both halves, so the new ones are gathered in scratch_
                // and swapped in only after the loop.
                if (rank_[cur] != rank_[prev] || rank_[(cur + h) % n] != rank_[(prev + h) % n]) ++split;
            }
            scratch_[cur] = split;
        }
        const uint32_t next = split + 1;
        std::swap(rank_, scratch_);
        if (next == classes) break;
        classes = next;
    }
    std::vector<uint8_t> last(n);
    for (uint32_t k = 0; k < n; ++k) {
        // Takes the byte before each rotation. For "aba" the sorted rotations start at 2, 0, 1,
        // which gives "baa" with origin 1.
        last[k] = text[(order_[k] + n - 1) % n];
        if (order_[k] == 0) origin = k;
    }
    return last;
}

std::vector<uint8_t> BlockEncoder::moveToFront(const std::vector<uint8_t>& text) {
    bool present[256] = {};
    for (uint8_t b : text) present[b] = true;
    std::vector<uint8_t> list;
    for (int b = 0; b < 256; ++b)
        if (present[b]) list.push_back(uint8_t(b));
    // Positions must stay below the digit symbols, or the two would be confused.
    if (list.size() > FRONT_DIGIT_ONE) encoderFault("more distinct bytes than move-to-front positions");
    std::vector<uint8_t> out;
    out.reserve(text.size() + list.size() + 1);
    out.push_back(uint8_t(list.size()));
    for (uint8_t b : list) out.push_back(b);
    for (size_t i = 0; i < text.size();) {
        const uint8_t v = text[i];
        size_t j = i + 1;
        while (j < text.size() && text[j] == v) ++j;
        const auto at = std::find(list.begin(), list.end(), v);
        // Here the position precedes its run digits, unlike in byteRuns. The text 5 5 9 becomes 2,
        // 5, 9 (the list), then 0, digit one, 1.
        out.push_back(uint8_t(at - list.begin()));
        std::rotate(list.begin(), at, at + 1);
        appendRunDigits(j - i - 1, FRONT_DIGIT_ONE, out);
        i = j;
    }
    return out;
}

void BlockEncoder::huffman(const std::vector<uint8_t>& symbols, uint32_t origin, std::vector<uint8_t>& out) {
    uint64_t frequency[256] = {};
    for (uint8_t s : symbols) ++frequency[s];
    int length[256];
    codeLengths(frequency, length);
    std::vector<int> used;
    for (int s = 0; s < 256; ++s)
        if (length[s]) used.push_back(s);
    // The count is stored in a single byte of the header.
    if (used.size() > 255) encoderFault("more than 255 coded symbols");
    // Being stable, it keeps symbols of equal length in ascending order.
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return length[a] < length[b]; });
    // Canonical codes, most significant bit first, then turned around so that
    // the reader, taking the first bit as bit 0, meets the top bit first.
    uint32_t code[256] = {};
    uint32_t next = 0;
    int previous = length[used.front()];
    for (int s : used) {
        // Lengths 1, 2, 2 give the codes 0, 10, 11.
        next <<= length[s] - previous;
        previous = length[s];
        code[s] = reversedBits(next++, length[s]);
    }
    out.clear();
    appendLittleEndian32(out, origin);
    appendLittleEndian32(out, uint32_t(symbols.size()));
    out.push_back(uint8_t(used.size()));
    out.push_back(0);
    out.push_back(0);
    for (int s : used) {
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(length[s]));
    }
    BitWriter writer(out);
    // Codes stand in the order of the table above, whose lengths tell where each one ends.
    for (int s : used) writer.write(code[s], length[s]);
    writer.padToByte();
    for (uint8_t s : symbols) writer.write(code[s], length[s]);
    writer.padToByte();
}

void BlockEncoder::encode(const uint8_t* block, std::vector<uint8_t>& out) {
    for (uint32_t i = 0; i < BLOCK_POSITIONS; ++i)
        if (block[i] > BLOCK_BYTE_MAX) encoderFault("a block byte above 250");
    uint32_t origin = 0;
    // Must be a statement of its own before huffman, since blockSort sets origin.
    const std::vector<uint8_t> sorted = blockSort(byteRuns(block, BLOCK_POSITIONS), origin);
    huffman(moveToFront(sorted), origin, out);
}

}  // namespace tarvesk::tbgen
