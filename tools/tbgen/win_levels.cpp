/*
 * Stores the win levels of a table as compressed blocks in a file of its own and loads them back.
 * Writing fills one byte per position, compresses the bytes block by block and puts a table of
 * offsets in front. Reading and the wholeness test share one check of header, offsets and size,
 * which must pass before an offset is used to reach a block. The expected position count comes
 * from the table's layout, not from the file.
 */
#include "tbgen/win_levels.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "tablebase/totalbase.h"
#include "tablebase/totalbase_blocks.h"
#include "tbgen/block_encoder.h"
#include "tbgen/block_files.h"
#include "tbgen/ending_files.h"
#include "tbgen/generator.h"
#include "tbgen/parallel.h"

namespace tarvesk::tbgen {

namespace {

constexpr char WIN_LEVEL_MAGIC[4] = {'T', 'W', 'L', '1'};
constexpr size_t WIN_LEVEL_HEADER_BYTES = 8;

uint64_t readLittleEndian64(const uint8_t* at) {
    uint64_t value = 0;
    // Starts at the highest byte, so the bytes 1, 2 and six zeros give 2 * 256 + 1 = 513 on a host
    // of either byte order.
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

void appendLittleEndian64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Rounds up, so one position more than BLOCK_POSITIONS needs two blocks, and zero positions need
// none.
uint64_t blocksOf(uint64_t positions) { return (positions + BLOCK_POSITIONS - 1) / BLOCK_POSITIONS; }

// A file that cannot be opened gives an empty vector, which offsetsOf then rejects by its size.
std::vector<uint8_t> contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The block offsets of a file whose header and size agree with `positions`;
// false otherwise.
bool offsetsOf(const std::vector<uint8_t>& file, uint64_t positions, std::vector<uint64_t>& offsets) {
    const uint64_t blocks = blocksOf(positions);
    // The size test must come first, since the magic and the block count are read from these eight
    // bytes.
    if (file.size() < WIN_LEVEL_HEADER_BYTES || std::memcmp(file.data(), WIN_LEVEL_MAGIC, 4) != 0 ||
        readLittleEndian32(&file[4]) != blocks)
        return false;
    // One offset more than there are blocks: with 2 blocks the data starts at 8 + 8 * 3 = 32.
    const uint64_t dataStart = WIN_LEVEL_HEADER_BYTES + 8 * (blocks + 1);
    if (file.size() < dataStart) return false;
    offsets.resize(blocks + 1);
    for (uint64_t b = 0; b <= blocks; ++b) {
        offsets[b] = readLittleEndian64(&file[WIN_LEVEL_HEADER_BYTES + 8 * b]);
        // Strictly rising offsets keep the length offsets[b + 1] - offsets[b] above zero in
        // readWinLevels.
        if ((b > 0 && offsets[b] <= offsets[b - 1]) || offsets[b] > COMPRESSED_BUFFER_BYTES * (b + 1)) return false;
    }
    // The sizes must match exactly, so both a cut file and one with extra bytes at its end fail.
    return offsets[0] == 0 && dataStart + offsets[blocks] == file.size();
}

// Returns 0 for a name that does not parse, which winLevelsWhole takes as failure.
uint64_t tablePositions(const std::string& tableName) {
    std::string first, second;
    if (!parseMaterial(tableName, first, second)) return 0;
    return TableSet::newTable(first, second)->layout.positionCount;
}

}  // namespace

std::string winLevelFileName(const std::string& tableName) { return "WINS." + tableName; }

bool writeWinLevels(const Table& table, const TableSet& tables, const std::string& directory, int threads,
                    std::string& error) {
    std::vector<uint8_t> levels(table.bytes.size(), 0);
    parallelFor(levels.size(), threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) {
            // Positions that are not won keep the 0 they were filled with.
            if (table.bytes[i] != WON) continue;
            Board b;
            decodeBoard(table, i, b);
            levels[i] = uint8_t(tables.winLevel(b, WHITE));
        }
    });
    std::vector<std::vector<uint8_t>> blocks;
    if (!compressBlocks(levels.data(), levels.size(), threads, blocks)) {
        error = table.name + ": a block of win levels does not decode back to itself";
        return false;
    }
    std::vector<uint8_t> file(WIN_LEVEL_MAGIC, WIN_LEVEL_MAGIC + 4);
    appendLittleEndian32(file, uint32_t(blocks.size()));
    // Offsets count from the end of the offset table. Blocks of 10 and 7 bytes give 0, 10 and 17,
    // where the last marks the end of the data.
    uint64_t offset = 0;
    for (const auto& block : blocks) {
        appendLittleEndian64(file, offset);
        offset += block.size();
    }
    appendLittleEndian64(file, offset);
    for (const auto& block : blocks) file.insert(file.end(), block.begin(), block.end());
    return writeFile(directory + "/" + winLevelFileName(table.name), file, error);
}

bool readWinLevels(Table& table, const std::string& directory, std::string& error) {
    std::vector<uint8_t> file = contentsOf(directory + "/" + winLevelFileName(table.name));
    std::vector<uint64_t> offsets;
    if (!offsetsOf(file, table.layout.positionCount, offsets)) {
        error = winLevelFileName(table.name) + " is damaged";
        return false;
    }
    // The padding has to follow offsetsOf, which compares the exact file size, and precede taking
    // `data`, because the resize may move the buffer.
    file.resize(file.size() + COMPRESSED_BUFFER_SLACK, 0);
    const uint8_t* data = file.data() + WIN_LEVEL_HEADER_BYTES + 8 * offsets.size();
    table.winLevels.assign(table.layout.positionCount, 0);
    auto decoder = std::make_unique<BlockDecoder>();
    std::vector<uint8_t> block(BLOCK_POSITIONS);
    for (uint64_t b = 0; b + 1 < offsets.size(); ++b) {
        if (!decodeBlock(data + offsets[b], offsets[b + 1] - offsets[b], block.data(), *decoder)) {
            // Leaves no partly filled levels behind. A file rejected earlier by offsetsOf leaves
            // table.winLevels as it was.
            table.winLevels.clear();
            error = winLevelFileName(table.name) + ": a block cannot be decoded";
            return false;
        }
        const uint64_t first = b * BLOCK_POSITIONS;
        // The last block may stand for fewer positions than BLOCK_POSITIONS, so the copy stops at
        // the end of winLevels.
        std::memcpy(table.winLevels.data() + first, block.data(),
                    std::min<uint64_t>(BLOCK_POSITIONS, table.winLevels.size() - first));
    }
    return true;
}

bool winLevelsWhole(const std::string& directory, const std::string& tableName) {
    std::vector<uint64_t> offsets;
    const uint64_t positions = tablePositions(tableName);
    // Decodes no block, so a file that passes here can still fail in readWinLevels.
    return positions && offsetsOf(contentsOf(directory + "/" + winLevelFileName(tableName)), positions, offsets);
}

}  // namespace tarvesk::tbgen
