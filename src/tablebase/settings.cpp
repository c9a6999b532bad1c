/*
 * Defines the shared tablebase options and flags, which start from their in-class defaults.
 */
#include "tablebase/settings.h"

namespace tarvesk {

TablebaseSettings tablebaseSettings;
TablebaseFlags tablebaseFlags;

}  // namespace tarvesk
