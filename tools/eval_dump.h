// The "eval FEN" mode of tarvesk-dev: evaluates one position with the full
// window and prints what the evaluation found, the value for the side to
// move last.
#pragma once

#include <cstdio>

#include "core/position.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "uci/position_command.h"
#include "uci/startup.h"

namespace tarvesk {

// Runs start-up itself, so it can be called straight from main.
inline int evalDumpMain(const char* fen) {
    initializeEngine();
    Position& p = rootPosition;
    loadFen(p, fen);
    clearEvalCache();
    evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
    const PlyState& st = *p.current;
    int evalScale = 128;
    const int material = lookupMaterial(p, evalScale);
    std::printf("material %d\n", material);
    std::printf("evalScale %d\n", evalScale);
    std::printf("positional %d\n", st.positionalValue);
    std::printf("pieceFlags 0x%02x\n", st.pieceFlags);
    std::printf("valueSpecial %d\n", st.valueSpecial);
    std::printf("valueFinal %d\n", st.valueFinal);
    std::printf("eval %d\n", st.staticValue);
    return 0;
}

}  // namespace tarvesk
