/*
 * Supplies inert material functions: zero value, neutral scale and no flags.
 */
#include "eval/material_standin.h"

namespace tarvesk {

void buildMaterialTable() {}

int lookupMaterial(Position& position, int& evalScale) {
    evalScale = 128;
    position.current->pieceFlags = 0;
    return 0;
}

}  // namespace tarvesk
