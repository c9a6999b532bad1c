/*
 * Lists the files that belong to an ending and judges from headers, index entries and sizes
 * whether they are whole, without decoding a data block. endingOnDisk takes the names from
 * endingFileNames and hands them to fileWhole, which picks a check by the prefix. Both kinds of
 * check turn the name back into material and compare the file with the layout computed for it.
 */
#include "tbgen/ending_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tablebase/totalbase.h"
#include "tablebase/triplebase.h"
#include "tbgen/table_set.h"
#include "tbgen/triple_writer.h"

namespace tarvesk::tbgen {

namespace {

constexpr size_t INDEX_HEADER_BYTES = 16;

// A file that cannot be opened gives an empty vector, which the callers' size and content
// comparisons refuse.
std::vector<uint8_t> fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The layout of a table name such as KQKR; false when it is none.
bool layoutOfTable(const std::string& name, TotalBaseLayout& layout) {
    std::string first, second;
    if (name.size() < 2 || name[0] != 'K' || !parseMaterial(name, first, second)) return false;
    const auto table = TableSet::newTable(first, second);
    // parseMaterial sorts the pieces and accepts small letters, so this comparison refuses any
    // other spelling of the same material.
    if (table->name != name) return false;
    layout = table->layout;
    return true;
}

bool totalBaseWhole(const std::string& directory, const std::string& name) {
    TotalBaseLayout layout;
    if (!layoutOfTable(name, layout)) return false;
    const std::vector<uint8_t> index = fileContents(directory + "/zUROD." + name);
    if (index.size() < INDEX_HEADER_BYTES ||
        !std::equal(TOTALBASE_INDEX_SIGNATURE, TOTALBASE_INDEX_SIGNATURE + 4, index.begin()))
        return false;
    const uint32_t span = readLittleEndian32(&index[4]);
    if (span != BLOCK_POSITIONS && span != BLOCK_POSITIONS * UNIT_BLOCKS_MAX) return false;
    const uint64_t blocks = (layout.positionCount + BLOCK_POSITIONS - 1) / BLOCK_POSITIONS;
    const uint64_t perUnit = span / BLOCK_POSITIONS;
    const uint64_t count = readLittleEndian32(&index[12]);
    // One entry per unit, rounded up, plus a last one for the end of the data: 10 blocks at one
    // block a unit need 11 entries, an index of 16 + 44 = 60 bytes. Fixing the size here keeps the
    // reads in the loop inside the vector.
    if (count != (blocks + perUnit - 1) / perUnit + 1 || index.size() != INDEX_HEADER_BYTES + 4 * count) return false;
    // The offsets hold their low 32 bits: each decrease passes 4 GB.
    uint64_t offset = 0, high = 0;
    uint32_t previous = 0;
    for (uint64_t j = 0; j < count; ++j) {
        const uint32_t entry = readLittleEndian32(&index[INDEX_HEADER_BYTES + 4 * j]);
        if (j == 0 && entry != 0) return false;
        // Entries 0, 0xF0000000, 0x10000000 end at offset 0x110000000. This needs neighbouring
        // offsets less than 4 GB apart.
        if (entry < previous) high += uint64_t(1) << 32;
        offset = high + entry;
        previous = entry;
    }
    std::error_code failed;
    const uint64_t dataSize = std::filesystem::file_size(directory + "/COMP." + name, failed);
    return !failed && dataSize == offset;
}

bool tripleBaseWhole(const std::string& directory, const std::string& fileName, const std::string& name) {
    TotalBaseLayout layout;
    // The table name was derived from fileName; building the file name again catches what the
    // derivation ignores, such as an odd letter at the end.
    if (!layoutOfTable(name, layout) || tripleFileName(name) != fileName) return false;
    std::error_code failed;
    const std::string path = directory + "/" + fileName;
    const uint64_t size = std::filesystem::file_size(path, failed);
    if (failed || size < 2) return false;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[TRIPLEBASE_HEADER_BYTES] = {};
    in.read(reinterpret_cast<char*>(header), std::streamsize(std::min<uint64_t>(size, sizeof header)));
    const auto valueCode = [](uint8_t c) { return c >= TRIPLE_WON && c <= TRIPLE_LOST; };
    if (!valueCode(header[0])) return false;
    // A second byte of 0 marks the short form of exactly two bytes, which fileWhole also expects
    // of TRIPLE.K.
    if (header[1] == 0) return size == 2;
    if (size < TRIPLEBASE_HEADER_BYTES || !valueCode(header[1]) || !valueCode(header[2])) return false;
    const uint32_t dataBytes = readLittleEndian32(header + 4), positions = readLittleEndian32(header + 8);
    const uint32_t blockBytes = uint32_t(header[12]) | uint32_t(header[13]) << 8;
    // The test for 0 must come before the remainder, which would otherwise divide by zero.
    if (blockBytes == 0 || dataBytes == 0 || dataBytes % blockBytes || positions != layout.positionCount) return false;
    // Four bytes per data block are stored besides the data: 4096 bytes in blocks of 1024 add 16.
    // The 64-bit product keeps the sum from wrapping.
    return size == TRIPLEBASE_HEADER_BYTES + 4 * uint64_t(dataBytes / blockBytes) + dataBytes;
}

// The table name of a TripleBase file name: TRIPLE.Kwqbr gives KQKR.
std::string tableOfTripleFile(const std::string& fileName) {
    std::string toMove, other;
    for (size_t i = 8; i + 1 < fileName.size(); i += 2)
        (fileName[i] == 'w' ? toMove : other) += char(fileName[i + 1] & ~0x20);
    return tableName(toMove, other);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::vector<std::string> tableNamesOf(const Ending& ending) {
    if (ending.symmetric()) return {ending.name()};
    return {ending.name(), ending.otherName()};
}

std::vector<std::string> tablesHeldFor(const Ending& ending, bool throughWinLevels) {
    std::vector<std::string> names;
    if (throughWinLevels) {
        // childMaterials lists a material once whichever side holds it, so no name is added twice.
        for (const auto& [a, b] : childMaterials(ending.first, ending.second))
            for (const std::string& name : tableNamesOf(endingOf(a, b))) names.push_back(name);
        return names;
    }
    for (const Ending& e : endingClosure(ending))
        if (e.name() != ending.name())
            for (const std::string& name : tableNamesOf(e)) names.push_back(name);
    return names;
}

std::vector<std::string> endingFileNames(const Ending& ending, FileKinds kinds) {
    std::vector<std::string> names;
    for (const std::string& table : tableNamesOf(ending)) {
        if (kinds.totalBases) {
            names.push_back("zUROD." + table);
            names.push_back("COMP." + table);
        }
        if (kinds.tripleBases) names.push_back(tripleFileName(table));
    }
    return names;
}

bool fileWhole(const std::string& directory, const std::string& fileName) {
    // Bare kings come before the general TRIPLE.K prefix: parseMaterial refuses a material without
    // pieces, so the check below would fail this file.
    if (fileName == "TRIPLE.K") return fileContents(directory + "/" + fileName) == std::vector<uint8_t>{TRIPLE_DRAWN, 0};
    if (startsWith(fileName, "zUROD.")) return totalBaseWhole(directory, fileName.substr(6));
    // Index and data file are judged as a pair, so a mismatch fails both names.
    if (startsWith(fileName, "COMP.")) return totalBaseWhole(directory, fileName.substr(5));
    if (startsWith(fileName, "TRIPLE.K")) return tripleBaseWhole(directory, fileName, tableOfTripleFile(fileName));
    return false;
}

bool endingOnDisk(const std::string& directory, const Ending& ending, FileKinds kinds) {
    for (const std::string& name : endingFileNames(ending, kinds))
        if (!fileWhole(directory, name)) return false;
    return true;
}

uint64_t fileBytes(const std::string& path) {
    std::error_code failed;
    const uint64_t size = std::filesystem::file_size(path, failed);
    return failed ? 0 : size;
}

void removePartialFiles(const std::string& directory) {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(directory, failed)) {
        const std::string name = entry.path().filename().string();
        const size_t suffix = std::char_traits<char>::length(PARTIAL_SUFFIX);
        const bool ours = startsWith(name, "zUROD.") || startsWith(name, "COMP.") || startsWith(name, "TRIPLE.") ||
                          startsWith(name, "WINS.");
        // Prefix and suffix must both match, so other files in the directory stay. A file that
        // cannot be removed is passed over.
        if (ours && name.size() > suffix && name.compare(name.size() - suffix, suffix, PARTIAL_SUFFIX) == 0)
            std::filesystem::remove(entry.path(), failed);
    }
}

}  // namespace tarvesk::tbgen
