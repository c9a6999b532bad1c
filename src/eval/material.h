// Material signature and the material table.
//
// Every position carries a material word: bits 8..30 index the material
// table, the low 8 bits sum the phase weights, bit 31 marks piece counts
// the table cannot index. Make and unmake keep it by adding and subtracting
// the fixed increments below.
#pragma once

#include <cstdint>

namespace tarvesk {

constexpr uint32_t MATERIAL_OUTSIDE_TABLE = 0x80000000u;

// Per piece code: index weight * 256 + phase weight.
constexpr int32_t materialIncrement[16] = {
    0,        1327104, 147457, 0, 9217,  18433, 1027, 262,  // White: -, P, N, K, B(light), B(dark), R, Q
    0,       11943936, 442369, 0, 36865, 73729, 3075, 518,  // Black
};

}  // namespace tarvesk
