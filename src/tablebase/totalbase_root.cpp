#include "tablebase/totalbase_root.h"

#include <algorithm>
#include <cstdlib>

#include "core/attack_info.h"
#include "core/bitboard.h"
#include "core/make.h"
#include "core/move.h"
#include "core/perft.h"
#include "platform/output.h"
#include "tablebase/totalbase.h"

namespace tarvesk {

namespace {

constexpr uint8_t BYTE_WON = 1;
constexpr uint8_t BYTE_DRAWN = 2;
constexpr uint8_t BYTE_LOST = 3;  // mated; 3 + n: n moves left

// The side to move of a won position (the capturer's opponent after an
// en-passant capture that loses): the smallest lost byte it can move into,
// plus one, is the byte of the position it moved from. 0 without an answer.
uint8_t byteBeforeWin(Position& p) {
    uint32_t moves[MAX_MOVES];
    legalMoves(p, moves);
    int smallest = 256;
    for (const uint32_t* m = moves; *m; ++m) {
        makeMove(p, *m);
        uint8_t c = 0;
        const bool known = probeTotalBaseEp(p, c);
        unmakeMove(p, *m);
        if (!known) return 0;
        if (c >= BYTE_LOST) smallest = std::min<int>(smallest, c);
    }
    return smallest < 255 ? uint8_t(smallest + 1) : 0;
}

// The byte an en-passant capture gives its capturer: won when the opponent
// is lost, drawn, or lost one move longer than the winner's fastest reply.
uint8_t capturerByte(Position& p) {
    const uint8_t c = probeTotalBase(p);
    if (c >= BYTE_LOST) return BYTE_WON;
    if (c == BYTE_DRAWN) return BYTE_DRAWN;
    if (c == BYTE_WON) return byteBeforeWin(p);
    return 0;
}

template <Color Us>
void enPassantBytes(Position& p, uint8_t& result, bool& unknown) {
    using S = Side<Us>;
    const Square target = p.current->epSquare;
    computeAttacks(p);
    for (const int step : {S::CAPTURE_WEST, S::CAPTURE_EAST}) {
        const Square from = target - step;
        if (from < 0 || from > 63 || std::abs(fileOf(from) - fileOf(target)) != 1) continue;
        const uint32_t move = moveWord(from, target, KIND_EN_PASSANT);
        if (p.board[from] != S::PAWN || !isLegalMove(p, move)) continue;
        makeMove(p, move);
        const uint8_t c = capturerByte(p);
        unmakeMove(p, move);
        if (c == 0) unknown = true;
        else if (c == BYTE_WON || result == BYTE_WON) result = BYTE_WON;
        else if (c == BYTE_DRAWN || result == BYTE_DRAWN) result = BYTE_DRAWN;
        else result = std::max(result, c);  // every choice loses: the longest defence
    }
}

}  // namespace

bool probeTotalBaseEp(Position& position, uint8_t& byte) {
    const uint8_t b = probeTotalBase(position);
    if (b == 0) return false;
    byte = b;
    if (!position.current->epSquare || b == BYTE_WON) return true;
    bool unknown = false;
    if (position.sideToMove == WHITE) enPassantBytes<WHITE>(position, byte, unknown);
    else enPassantBytes<BLACK>(position, byte, unknown);
    return !unknown;
}

bool totalBaseBestMove(Position& position, uint32_t& move, int& h) {
    Position& p = position;
    uint8_t b = 0;
    if (p.current->castling || p.current->epSquare || !probeTotalBaseEp(p, b) || b == BYTE_LOST) return false;
    // Legal moves in generation order (the evasions in check, else the
    // captures and then the quiet moves): the first of equal choices wins.
    uint32_t moves[MAX_MOVES];
    legalMoves(p, moves);
    int best = 0, smallest = 255;
    bool answered = false;
    for (const uint32_t* m = moves; *m; ++m) {
        makeMove(p, *m);
        uint8_t c = 0;
        if (!probeTotalBaseEp(p, c)) {
            unmakeMove(p, *m);
            return false;
        }
        if (b >= BYTE_LOST) {
            uint32_t reply;
            int replyH;
            // Every move of a lost position reaches a won one; the winner's
            // answer there does not look deeper, so neither does this.
            const bool found = c == BYTE_WON && totalBaseBestMove(p, reply, replyH);
            unmakeMove(p, *m);
            if (!found) return false;
            if (replyH > best) {
                best = replyH;
                move = *m;
                h = replyH;
                answered = true;
            }
            continue;
        }
        unmakeMove(p, *m);
        if (b == BYTE_DRAWN && c == BYTE_DRAWN) {
            move = *m;
            h = BYTE_DRAWN;
            return true;
        }
        if (b == BYTE_WON && c >= BYTE_LOST) {
            const bool special = moveKind(*m) != KIND_ORDINARY || p.board[moveTo(*m)] != EMPTY;
            if (special) {
                move = *m;
                h = c;
                return true;
            }
            if (c < smallest) {
                smallest = c;
                move = *m;
                h = c;
                answered = true;
            }
        }
    }
    return answered;
}

int menCount(const Position& position) { return popCount(position.occupied); }

int reducedMenCount(const Position& position) {
    const Bitboard blocked = position.pieceBB[WHITE_PAWN] & (position.pieceBB[BLACK_PAWN] >> 8);
    return menCount(position) - popCount(blocked);
}

bool totalBaseRootProbe(Position& root, uint32_t& move) {
    if (reducedMenCount(root) > 6) return false;
    uint8_t b = 0;
    int h = 0;
    if (!probeTotalBaseEp(root, b) || !totalBaseBestMove(root, move, h)) return false;
    char text[MOVE_TEXT_SIZE];
    moveToText(move, text);
    const int men = menCount(root);
    if (b == BYTE_DRAWN) send("info depth 0 score cp 0 pv %s\n", text);
    else if (b == BYTE_WON) send("info depth 0 score cp %d pv %s\n", 28000 - 1000 * men - h, text);
    else send("info depth 0 score cp %d pv %s\n", 1000 * men + h - 28000, text);
    return true;
}

}  // namespace tarvesk
