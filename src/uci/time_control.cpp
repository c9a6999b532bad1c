#include "uci/time_control.h"

namespace tarvesk {

TimeControl timeControl;

}  // namespace tarvesk
