// The en-passant correction of the TotalBase probe, on hand-made files in
// which every position of a material holds one byte.
#include <gtest/gtest.h>

#include <optional>

#include "core/make.h"
#include "tablebase/totalbase.h"
#include "tablebase/totalbase_root.h"
#include "tablebase/totalbase_support.h"

using namespace tarvesk;
using namespace tarvesk::testing;

namespace {

// White has just played e2-e4 beside Black's pawn on d4: Black to move may
// take on e3. The position itself is in KPKP; after the capture White (bare
// king) is to move in KKP; after White's king move Black is to move in KPK.
Position& afterDoubleStep() {
    Position& p = positionOf(tbgen::Board{{H8, E1}, {{E4, TB_PAWN, WHITE}, {D4, TB_PAWN, BLACK}}, 2, 0}, BLACK, E3);
    return p;
}

struct EnPassantCase {
    const char* what;
    uint8_t position, afterCapture, afterReply;  // constant bytes of KPKP, KKP and KPK; 0: no file
    std::optional<uint8_t> expected;             // none: no answer
};

const EnPassantCase CASES[] = {
    {"the capture wins", 5, 4, 7, 1},
    {"the capture draws a lost position", 5, 2, 7, 2},
    // A losing capture lasts one move longer than the winner's fastest reply
    // (byte 7): 8, longer than the other moves' 5, so the loser's best.
    {"every choice loses: the longest", 5, 1, 7, 8},
    {"every choice loses: the other moves last longer", 9, 1, 7, 9},
    {"a drawn position stays drawn when the capture loses", 2, 1, 7, 2},
    {"a won position needs no capture", 1, 0, 0, 1},
    {"a capture into a material without a file gives no answer", 5, 0, 7, std::nullopt},
};

TEST(TotalBaseEnPassant, CapturesCountWithTheirTrueValue) {
    for (const EnPassantCase& c : CASES) {
        ScratchDirectory dir;
        writeConstantTotalBase(dir.path(), "KPKP", c.position);
        if (c.afterCapture) writeConstantTotalBase(dir.path(), "KKP", c.afterCapture);
        if (c.afterReply) writeConstantTotalBase(dir.path(), "KPK", c.afterReply);
        registerOnly(dir.path());
        Position& p = afterDoubleStep();
        ASSERT_EQ(probeTotalBase(p), c.position) << c.what;
        uint8_t byte = 0;
        const bool answered = probeTotalBaseEp(p, byte);
        EXPECT_EQ(answered, c.expected.has_value()) << c.what;
        if (answered && c.expected) {
            EXPECT_EQ(byte, *c.expected) << c.what;
        }
    }
}

// Black king a4 and White rook h4 on the pawns' rank: taking en passant
// would open the rank, so the capture is illegal and the byte stays.
TEST(TotalBaseEnPassant, IllegalCapturesLeaveTheByte) {
    ScratchDirectory dir;
    writeConstantTotalBase(dir.path(), "KPKRP", 6);
    writeConstantTotalBase(dir.path(), "KRKP", 4);  // what the capture would reach
    registerOnly(dir.path());
    Position& p = positionOf(
        tbgen::Board{{A4, E1}, {{H4, TB_ROOK, WHITE}, {E4, TB_PAWN, WHITE}, {D4, TB_PAWN, BLACK}}, 3, 0}, BLACK, E3);
    uint8_t byte = 0;
    ASSERT_TRUE(probeTotalBaseEp(p, byte));
    EXPECT_EQ(byte, 6);
    // The root never decides a position with an en-passant square.
    uint32_t move;
    int h;
    EXPECT_FALSE(totalBaseBestMove(p, move, h));
}

}  // namespace
