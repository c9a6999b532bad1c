// Directory listing and binary file reading at an offset, for the tablebase
// files. Offsets and sizes are 64-bit in both builds, so that files past
// 4 GB read the same in the 32-bit program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvesk {

constexpr int FILE_NAME_SIZE = 256;  // an entry name with its terminating zero

// What an entry is, links followed: a directory; a file (a regular file, or
// an entry whose kind cannot be found, such as a link that leads nowhere,
// which then fails to open); or a special file (a named pipe, a device, a
// socket), which the engine never opens.
enum class EntryKind { DIRECTORY, FILE, SPECIAL };

struct DirectoryEntry {
    char name[FILE_NAME_SIZE];
    EntryKind kind;
};

// The entries of a directory ("." and ".." left out), sorted by name so that
// every run sees them in one order. False when the directory cannot be
// opened.
bool listDirectory(const char* path, std::vector<DirectoryEntry>& entries);

using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

// Opens a regular file for reading; NO_FILE when that fails or when the path
// names anything else. Nothing else is opened at all (a named pipe would
// block the open until a writer comes), and the open itself never waits.
FileHandle openFileForReading(const char* path);

// Closes a handle from openFileForReading; NO_FILE is allowed.
void closeFile(FileHandle file);

// The size of the open file in bytes, or -1 when it cannot be found.
int64_t fileSize(FileHandle file);

// Reads exactly `bytes` bytes starting at `offset`. False when the file
// ends before or the read fails; the buffer may then be partly written.
bool readFileAt(FileHandle file, uint64_t offset, void* buffer, size_t bytes);

}  // namespace tarvesk
