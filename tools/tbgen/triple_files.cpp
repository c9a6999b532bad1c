#include <algorithm>

#include "tablebase/triplebase.h"
#include "tablebase/triplebase_index.h"
#include "tbgen/block_encoder.h"
#include "tbgen/parallel.h"
#include "tbgen/triple_writer.h"

namespace tarvesk::tbgen {

namespace {

constexpr int lowestState(uint8_t allowed) { return allowed & ALLOW_WON ? 1 : allowed & ALLOW_DRAWN ? 2 : 3; }
constexpr uint8_t allowedOf(int state) { return uint8_t(1 << (state - 1)); }

// The value code of a TotalBase byte: 1 won, 2 drawn, 3 lost.
constexpr int codeOfByte(int byte) { return byte == 1 ? TRIPLE_WON : byte == 2 ? TRIPLE_DRAWN : TRIPLE_LOST; }

// The board of a TripleBase number of the table: the side to move is White.
// False when the number is no legal position.
bool tripleBoard(const Table& table, uint64_t number, Board& b) {
    SlotPlacement placement;
    return triplePlacementOf(table.layout, number, placement) && boardOfPlacement(table, placement, b);
}

// The moves the engine plays out before it reads a stored value: captures
// and queen promotions (the checking knight promotions are left out; fewer
// moves only make the stored values matter more often).
bool playedOut(const GenMove& m) { return m.promotion ? m.promotion == TB_QUEEN : m.captured >= 0; }

}  // namespace

TripleEncoder::TripleEncoder(uint32_t positionCount, uint16_t blockBytes)
    : positionCount_(positionCount), blockBytes_(blockBytes), blockFill_(blockBytes) {}

void TripleEncoder::add(uint8_t allowed) {
    ++added_;
    everywhere_ &= allowed;
    if (runLength_ && (runAllowed_ & allowed)) {
        runAllowed_ &= allowed;
        ++runLength_;
        return;
    }
    if (runLength_) closeRun();
    runAllowed_ = allowed;
    runLength_ = 1;
}

// The run takes one of the codes all its positions allow; after a single
// position the code of the run before that one, when allowed, so that the
// single position becomes an exception inside it.
void TripleEncoder::closeRun() {
    int state = lowestState(runAllowed_);
    if (lastRuns_[0].length == 1 && lastRuns_[1].state && (runAllowed_ & allowedOf(lastRuns_[1].state)))
        state = lastRuns_[1].state;
    lastRuns_[1] = lastRuns_[0];
    lastRuns_[0] = {state, runLength_};
    pending_.push_back(lastRuns_[0]);
    runLength_ = 0;
    emitRuns(false);
}

void TripleEncoder::emitRuns(bool final) {
    while (pending_.size() >= 2 || (final && !pending_.empty())) {
        const Run run = pending_[0];
        const bool exception = run.length == 1 && pending_.size() >= 2;
        if (state_ == 0) state_ = exception ? pending_[1].state : run.state == 1 ? 2 : 1;
        if (exception && pending_[1].state == state_) {
            emitToken(run.state, pending_[1].length, true, 1 + pending_[1].length);
            pending_.erase(pending_.begin(), pending_.begin() + 2);
        } else {
            emitToken(run.state, run.length, false, run.length);
            pending_.erase(pending_.begin());
        }
    }
}

// One token: a run of `length` positions in state `next` (which becomes the
// state), or with `exception` one position in `next` and `length` in the
// state. A token never straddles two blocks: one that does not fit starts a
// new block at its first position.
void TripleEncoder::emitToken(int next, uint64_t length, bool exception, uint64_t covered) {
    uint8_t bytes[8];
    int count = 0;
    uint64_t rest = length >> TOKEN_LENGTH_BITS;
    bytes[count++] = uint8_t((length & TOKEN_LENGTH_MASK) | (exception ? TOKEN_EXCEPTION : 0) |
                             (next == nextState(state_, true) ? TOKEN_LARGER_STATE : 0) | (rest ? TOKEN_CONTINUES : 0));
    while (rest) {
        const uint8_t low = uint8_t(rest & 0x7F);
        rest >>= CONTINUATION_BITS;
        bytes[count++] = uint8_t(low | (rest ? TOKEN_CONTINUES : 0));
    }
    if (blockFill_ + size_t(count) > blockBytes_) {
        data_.resize(data_.size() + (blockBytes_ - blockFill_) % blockBytes_, 0);
        entries_.push_back(uint32_t(position_ << 2) | uint32_t(state_));
        blockFill_ = 0;
    }
    data_.insert(data_.end(), bytes, bytes + count);
    blockFill_ += size_t(count);
    position_ += covered;
    if (!exception) state_ = next;
}

bool TripleEncoder::finish(std::vector<uint8_t>& file, std::string& error) {
    file.clear();
    if (added_ != positionCount_) {
        error = "positions given do not match the position count";
        return false;
    }
    if (positionCount_ >= TRIPLEBASE_POSITIONS_LIMIT || blockBytes_ < 8) {
        error = "more positions than a TripleBase holds";
        return false;
    }
    if (everywhere_) {
        file = {uint8_t(lowestState(everywhere_)), 0};
        return true;
    }
    closeRun();
    emitRuns(true);
    data_.resize(data_.size() + (blockBytes_ - blockFill_) % blockBytes_, 0);
    if (data_.size() > UINT32_MAX) {
        error = "more data than a TripleBase holds";
        return false;
    }
    file = {TRIPLE_WON, TRIPLE_DRAWN, TRIPLE_LOST, 0};
    appendLittleEndian32(file, uint32_t(data_.size()));
    appendLittleEndian32(file, positionCount_);
    appendLittleEndian32(file, blockBytes_);  // and the two unused bytes
    for (const uint32_t entry : entries_) appendLittleEndian32(file, entry);
    file.insert(file.end(), data_.begin(), data_.end());
    return true;
}

uint8_t allowedValues(const Table& table, uint64_t number, const ByteOf& byteOf) {
    Board b;
    if (!tripleBoard(table, number, b)) return ALLOW_ANY;
    if (b.unitCount == 3 && inCheck(b, WHITE)) return ALLOW_ANY;  // five men in check: the evasions decide
    const int code = codeOfByte(byteOf(b, WHITE));
    if (code == TRIPLE_LOST) return ALLOW_LOST;
    GenMove moves[GEN_MOVES_MAX];
    const int count = legalMoves(b, WHITE, moves);
    for (int i = 0; i < count; ++i) {
        if (!playedOut(moves[i])) continue;
        // The mover's value: the other side's code turned round.
        const int reached = 4 - codeOfByte(byteOf(afterMove(b, moves[i], WHITE), BLACK));
        if (reached == code) return code == TRIPLE_WON ? ALLOW_ANY : uint8_t(ALLOW_DRAWN | ALLOW_LOST);
    }
    return allowedOf(code);
}

std::string tripleFileName(const std::string& tableName) {
    std::string name = "TRIPLE.K";
    const char* colour = "w";
    for (size_t i = 1; i < tableName.size(); ++i) {
        if (tableName[i] == 'K') {
            colour = "b";
            continue;
        }
        name += colour;
        name += char(tableName[i] | 0x20);
    }
    return name;
}

bool writeTripleBase(const Table& table, const std::string& directory, int threads, const ByteOf& byteOf,
                     std::string& error) {
    const uint64_t count = table.layout.positionCount;
    TripleEncoder encoder(uint32_t(std::min<uint64_t>(count, UINT32_MAX)));
    // Every position's values side by side on the threads, then coded in order.
    std::vector<uint8_t> allowed(count);
    parallelFor(count, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) allowed[i] = allowedValues(table, i, byteOf);
    });
    for (const uint8_t values : allowed) encoder.add(values);
    std::vector<uint8_t> file;
    if (!encoder.finish(file, error)) {
        error = table.name + ": " + error;
        return false;
    }
    return writeFile(directory + "/" + tripleFileName(table.name), file, error);
}

bool writeBareKingsTripleBase(const std::string& directory, std::string& error) {
    return writeFile(directory + "/TRIPLE.K", {TRIPLE_DRAWN, 0}, error);
}

}  // namespace tarvesk::tbgen
