#include "uci/options.h"

namespace tarvesk {

OptionValues optionValues;

}  // namespace tarvesk
