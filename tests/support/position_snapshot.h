// Test helpers for make/unmake: a byte copy of everything make may change,
// and the hashed and summed fields of a fresh rebuild of the same board.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/position.h"
#include "support/test_data.h"

namespace tarvesk::testing {

// The part of a Position that make and unmake change, plus the current record.
// The line-source arrays are left out: the attack computation writes them
// as scratch for the present blockers, and make and unmake do not touch them.
struct PositionSnapshot {
    unsigned char leading[offsetof(Position, current)];
    const PlyState* current;
    PlyState state;
    int64_t keyHistoryCount;
    uint64_t keyHistory[KEY_HISTORY_SIZE];

    static PositionSnapshot of(const Position& p) {
        PositionSnapshot s;
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.leading, &p, sizeof s.leading);
        std::memset(s.leading + offsetof(Position, lineSourceWhite), 0,
                    sizeof p.lineSourceWhite + sizeof p.lineSourceBlack);
        s.current = p.current;
        std::memcpy(static_cast<void*>(&s.state), p.current, sizeof(PlyState));
        s.keyHistoryCount = p.keyHistoryCount;
        std::memcpy(s.keyHistory, p.keyHistory, size_t(p.keyHistoryCount + 1) * sizeof(uint64_t));
        return s;
    }
    bool operator==(const PositionSnapshot& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// The fields a rebuild computes from scratch.
struct RebuiltFields {
    uint64_t key, pawnKey;
    uint32_t material;
    int32_t psqScore;
};

// Rebuilds the board of p on a record of its own and returns its sums.
inline RebuiltFields rebuiltFieldsOf(const Position& p) {
    static Position* scratch = &newRecord(0, 1);
    std::memcpy(scratch->board, p.board, sizeof p.board);
    scratch->sideToMove = p.sideToMove;
    scratch->current = scratch->plyStates + 1;
    scratch->current->castling = p.current->castling;
    scratch->current->epSquare = p.current->epSquare;
    scratch->current->reversible = p.current->reversible;
    rebuildFromBoard(*scratch);
    const PlyState& st = *scratch->current;
    return {st.key, st.pawnKey, st.material, st.psqScore};
}

}  // namespace tarvesk::testing
