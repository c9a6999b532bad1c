/*
 * Holds the shared tablebase settings and flags; its probe reports no result.
 */
#include "tablebase/tablebase.h"

namespace tarvesk {

TablebaseSettings tablebaseSettings;
TablebaseFlags tablebaseFlags;

bool searchTripleBase(Position&, int& result) {
    result = 0;
    return false;
}

}  // namespace tarvesk
