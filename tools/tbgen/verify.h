// Checks the TotalBase and TripleBase files of a directory position by
// position.
#pragma once

#include <string>

namespace tarvesk::tbgen {

// Prints one line per file checked and a closing count; returns 1 when a
// file fails, else 0.
int verifyDirectory(const std::string& directory, int threads);

}  // namespace tarvesk::tbgen
