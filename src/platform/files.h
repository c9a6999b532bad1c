// Directory listing and binary file reading at an offset, for the tablebase
// files. Offsets and sizes are 64-bit in both builds, so that files past
// 4 GB read the same in the 32-bit program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvesk {

constexpr int FILE_NAME_SIZE = 256;  // an entry name with its terminating zero

struct DirectoryEntry {
    char name[FILE_NAME_SIZE];
    bool isDirectory;
};

// The entries of a directory ("." and ".." left out), sorted by name so that
// every run sees them in one order. False when the directory cannot be
// opened. An entry whose kind cannot be found counts as a file.
bool listDirectory(const char* path, std::vector<DirectoryEntry>& entries);

using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

// Whether the path names a regular file (links followed), found without
// opening it: opening a named pipe would wait for a writer.
bool isRegularFile(const char* path);

// Opens a file for reading; NO_FILE when that fails.
FileHandle openFileForReading(const char* path);

// Closes a handle from openFileForReading; NO_FILE is allowed.
void closeFile(FileHandle file);

// The size of the open file in bytes, or -1 when it cannot be found.
int64_t fileSize(FileHandle file);

// Reads exactly `bytes` bytes starting at `offset`. False when the file
// ends before or the read fails; the buffer may then be partly written.
bool readFileAt(FileHandle file, uint64_t offset, void* buffer, size_t bytes);

}  // namespace tarvesk
