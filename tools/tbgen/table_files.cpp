// Writing a table's pair of files, and reading one back through the
// engine's own index and block reader.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tablebase/totalbase.h"
#include "tablebase/totalbase_blocks.h"
#include "tbgen/block_encoder.h"
#include "tbgen/block_files.h"
#include "tbgen/ending_files.h"
#include "tbgen/generator.h"

namespace tarvesk::tbgen {

namespace {

// Shifts rather than copies, so the order does not depend on the host: 0x00010203 is stored as 03
// 02 01 00.
void putLittleEndian32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Rounds up so that a partial last block counts: BLOCK_POSITIONS + 1 positions need 2 blocks.
uint64_t blockCount(const Table& table) { return (table.layout.positionCount + BLOCK_POSITIONS - 1) / BLOCK_POSITIONS; }

}  // namespace

// Threads draw block numbers from a shared counter, encode each block into the slot of that number
// and decode it again as a check. The order of the result therefore does not depend on the
// threads. After false, some slots may still be empty.
bool compressBlocks(const uint8_t* bytes, uint64_t count, int threads, std::vector<std::vector<uint8_t>>& blocks) {
    const uint64_t blockTotal = (count + BLOCK_POSITIONS - 1) / BLOCK_POSITIONS;
    // Every slot exists before the threads start, so the outer vector never moves under them and
    // each writes only the slots whose numbers it drew.
    blocks.assign(blockTotal, {});
    std::atomic<uint64_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        BlockEncoder encoder;
        auto decoder = std::make_unique<BlockDecoder>();
        std::vector<uint8_t> raw(BLOCK_POSITIONS), decoded(BLOCK_POSITIONS), padded;
        for (uint64_t b; (b = next++) < blockTotal && !failed;) {
            const uint64_t first = b * BLOCK_POSITIONS;
            const uint64_t length = std::min<uint64_t>(BLOCK_POSITIONS, count - first);
            // Clears what the previous block left: a shorter last block is still encoded and
            // compared at full size, with a tail of zeros.
            std::fill(raw.begin(), raw.end(), 0);
            std::memcpy(raw.data(), bytes + first, length);
            encoder.encode(raw.data(), blocks[b]);
            padded = blocks[b];
            // The slack goes on a copy, so the stored block keeps its exact size, which is also
            // the size the decoder is told.
            padded.resize(padded.size() + COMPRESSED_BUFFER_SLACK, 0);
            if (!decodeBlock(padded.data(), blocks[b].size(), decoded.data(), *decoder) || decoded != raw)
                failed = true;
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too. All must be joined before the return, as
    // they use this function's locals.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return !failed;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string temporary = path + PARTIAL_SUFFIX;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes, so a write error may show only here. The call stands before
    // ok so that the file is closed even after a short write.
    if (file) ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) error = "cannot write " + path;
    return ok;
}

// Packs entrySpan / BLOCK_POSITIONS blocks into each unit and notes where each unit starts. That
// quotient must be at least 1, as the loop advances by it. The index is written only once the data
// file is in place.
bool Generator::writeTable(const Table& table, const std::string& directory, uint32_t entrySpan, int threads,
                           std::string& error) {
    std::vector<std::vector<uint8_t>> blocks;
    if (!compressBlocks(table.bytes.data(), table.layout.positionCount, threads, blocks)) {
        error = table.name + ": a block does not decode back to itself";
        return false;
    }
    const uint64_t perUnit = entrySpan / BLOCK_POSITIONS;
    std::vector<uint8_t> data, index(TOTALBASE_INDEX_SIGNATURE, TOTALBASE_INDEX_SIGNATURE + 4);
    std::vector<uint64_t> offsets;
    for (uint64_t first = 0; first < blocks.size(); first += perUnit) {
        offsets.push_back(data.size());
        const uint64_t unitStart = data.size();
        if (perUnit > 1) {
            data.resize(data.size() + UNIT_DIRECTORY_BYTES, 0);
            for (uint64_t b = 0; b < perUnit; ++b) {
                // Computed anew for each block, and filled before the insert, because growing data
                // may move its bytes.
                uint8_t* entry = data.data() + unitStart + 8 * b;
                putLittleEndian32(entry, uint32_t(data.size() - unitStart));
                // With 8 blocks per unit and 10 in all, the second unit holds blocks 8 and 9; its
                // other six entries keep length 0.
                if (first + b < blocks.size()) {
                    putLittleEndian32(entry + 4, uint32_t(blocks[first + b].size()));
                    data.insert(data.end(), blocks[first + b].begin(), blocks[first + b].end());
                }
            }
        } else {
            data.insert(data.end(), blocks[first].begin(), blocks[first].end());
        }
        if (data.size() - unitStart > COMPRESSED_BUFFER_BYTES) {
            error = table.name + ": a unit is larger than the engine's buffer; use the entry span 65536";
            return false;
        }
    }
    // One closing offset, so the last unit's size is also a difference of neighbours: 3 units give
    // 4 offsets.
    offsets.push_back(data.size());
    appendLittleEndian32(index, entrySpan);
    appendLittleEndian32(index, 0);
    appendLittleEndian32(index, uint32_t(offsets.size()));
    for (uint64_t offset : offsets) appendLittleEndian32(index, uint32_t(offset));  // the low 32 bits
    return writeFile(directory + "/COMP." + table.name, data, error) &&
           writeFile(directory + "/zUROD." + table.name, index, error);
}

// The caller sets name and layout first: the name picks the files, the layout the number of bytes.
// The bytes are complete only on true.
bool Generator::readTable(Table& table, const std::string& directory, std::string& error) {
    auto record = std::make_unique<TotalBaseRecord>();
    record->dataFile = NO_FILE;
    if (!setTotalBaseMaterial(*record, table.name.c_str())) {
        error = "not a material name";
        return false;
    }
    record->id = -1;
    std::snprintf(record->directory, sizeof record->directory, "%s/", directory.c_str());
    std::snprintf(record->foundName, sizeof record->foundName, "zUROD.%s", table.name.c_str());
    const std::string indexPath = directory + "/zUROD." + table.name;
    if (!readTotalBaseIndex(*record, indexPath.c_str())) {
        error = "its index cannot be read";
        return false;
    }
    table.bytes.assign(table.layout.positionCount, 0);
    std::vector<uint8_t> block(BLOCK_POSITIONS);
    bool ok = true;
    for (uint64_t b = 0; ok && b < blockCount(table); ++b) {
        ok = readTotalBaseBlock(*record, uint32_t(b), block.data());
        const uint64_t first = b * BLOCK_POSITIONS;
        // Blocks are read whole, but the last may reach past the table, so only the positions
        // inside it are copied.
        const uint64_t length = std::min<uint64_t>(BLOCK_POSITIONS, table.layout.positionCount - first);
        if (ok) std::memcpy(table.bytes.data() + first, block.data(), length);
    }
    releaseTotalBaseRecord(*record);
    if (!ok) error = "a block cannot be read";
    return ok;
}

}  // namespace tarvesk::tbgen
