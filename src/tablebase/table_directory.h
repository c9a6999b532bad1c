// The scan of a directory tree of table files, as both kinds of tablebase
// read it: the directory, then its subdirectories in a fixed order, each
// with its "Reading directory" line. Only regular files are handed on; an
// entry with the prefix that is a special file (a named pipe, a device, a
// socket) gets one "passed over" line and is never opened.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace tarvesk {

struct TableScan {
    const char* kindName;  // in the lines: "VantelTotalBase" or "VantelTripleBase"
    bool (*isTableName)(const char* name);
    void (*take)(const char* name, const char* directory);  // a file whose name isTableName accepts
    size_t longestDirectory;  // a longer directory text counts as not found
};

// Scans root and then root/sub for every name of subdirectories. An empty
// root names no directory: nothing is scanned and nothing is sent.
void scanTableTree(const char* root, std::initializer_list<const char*> subdirectories, const TableScan& scan);

}  // namespace tarvesk
