/*
 * Lists a root directory and then each named subdirectory, passing the regular files whose names
 * the scan accepts to its callback. A directory that cannot be listed is reported and the scan
 * goes on with the next one.
 */
#include "tablebase/table_directory.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/output.h"

namespace tarvesk {

namespace {

void scanTableDirectory(const std::string& directory, const TableScan& scan) {
    const std::string shown = printableName(directory.c_str());
    send("info string Reading directory %s\n", shown.c_str());
    std::vector<DirectoryEntry> entries;
    // The length is tested first, so a text longer than the callback can store is never listed and
    // its files never reach take.
    if (directory.size() > scan.longestDirectory || !listDirectory(directory.c_str(), entries)) {
        send("info string Directory %s not found\n", shown.c_str());
        return;
    }
    for (const DirectoryEntry& entry : entries) {
        if (entry.kind == EntryKind::DIRECTORY || !scan.isTableName(entry.name)) continue;
        if (entry.kind == EntryKind::FILE)
            scan.take(entry.name, directory.c_str());
        else
            send("info string %s %s/%s passed over: not a regular file\n", scan.kindName, shown.c_str(),
                 printableName(entry.name).c_str());
    }
}

}  // namespace

void scanTableTree(const char* root, std::initializer_list<const char*> subdirectories, const TableScan& scan) {
    if (!root[0]) return;
    scanTableDirectory(root, scan);
    for (const char* name : subdirectories) scanTableDirectory(std::string(root) + "/" + name, scan);
}

}  // namespace tarvesk
