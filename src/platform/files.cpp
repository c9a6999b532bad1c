#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvesk {

namespace {

// The kind of an entry: from the listing when the file system gives it,
// else from the entry itself (links followed).
EntryKind entryKind(int directoryFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return EntryKind::DIRECTORY;
    if (entry.d_type == DT_REG) return EntryKind::FILE;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return EntryKind::SPECIAL;
    struct stat64 status;
    if (fstatat64(directoryFd, entry.d_name, &status, 0) != 0) return EntryKind::FILE;
    if (S_ISDIR(status.st_mode)) return EntryKind::DIRECTORY;
    return S_ISREG(status.st_mode) ? EntryKind::FILE : EntryKind::SPECIAL;
}

}  // namespace

bool listDirectory(const char* path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    DIR* directory = opendir(path);
    if (!directory) return false;
    const int directoryFd = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (std::strlen(entry->d_name) >= FILE_NAME_SIZE) continue;  // cannot be a name the engine uses
        DirectoryEntry found{};
        std::strcpy(found.name, entry->d_name);
        found.kind = entryKind(directoryFd, *entry);
        entries.push_back(found);
    }
    closedir(directory);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    return true;
}

FileHandle openFileForReading(const char* path) {
    struct stat64 status;
    if (stat64(path, &status) != 0 || !S_ISREG(status.st_mode)) return NO_FILE;
    // The path may have changed since: the open does not wait (a pipe put
    // there now opens at once and is refused below) and takes no terminal.
    // Reads from a regular file do not heed O_NONBLOCK.
    const int fd = open64(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return NO_FILE;
    if (fstat64(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return NO_FILE;
    }
    return fd;
}

void closeFile(FileHandle file) {
    if (file != NO_FILE) close(file);
}

int64_t fileSize(FileHandle file) {
    struct stat64 status;
    if (file == NO_FILE || fstat64(file, &status) != 0) return -1;
    return int64_t(status.st_size);
}

bool readFileAt(FileHandle file, uint64_t offset, void* buffer, size_t bytes) {
    if (file == NO_FILE) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytes > 0) {
        if (offset > uint64_t(INT64_MAX)) return false;
        const ssize_t got = pread64(file, out, bytes, off64_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += uint64_t(got);
        bytes -= size_t(got);
    }
    return true;
}

}  // namespace tarvesk
