// Runs the engine binary with a script in steps, the way an interface talks
// to it: each step after the first is written only once the engine has sent
// one more "bestmove" line, so that a search never reads the commands meant
// for after it. Then the input is closed and the output collected.
#pragma once

#include <string>
#include <vector>

#include "e2e/engine_process.h"

namespace tarvesk::e2e {

// The deadline only guards against a hung program.
ProcessResult runEngineSteps(const std::vector<std::string>& steps, int deadlineSeconds = 120);

}  // namespace tarvesk::e2e
