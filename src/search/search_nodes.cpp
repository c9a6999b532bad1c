#include "search/search_nodes.h"

namespace tarvesk {

NodeLimit nodeLimit;

}  // namespace tarvesk
