#include "tbgen/verify.h"

namespace tarvesk::tbgen {

int verifyDirectory(const std::string&, int) { return 1; }

}  // namespace tarvesk::tbgen
