#include "search/time_control.h"

namespace tarvesk {

TimeControl timeControl;

}  // namespace tarvesk
