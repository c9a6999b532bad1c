#include "uci/position_command.h"

namespace tarvesk {

// Placeholder until the position command is built; the line is ignored.
void positionCommand(Position&, const char*) {}

}  // namespace tarvesk
