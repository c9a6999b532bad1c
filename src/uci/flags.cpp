#include "uci/flags.h"

namespace tarvesk {

FrontEndFlags frontEnd;

}  // namespace tarvesk
