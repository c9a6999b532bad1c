#include "eval/settings.h"

namespace tarvesk {

EvalSettings evalSettings;

}  // namespace tarvesk
