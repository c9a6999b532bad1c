// Test helpers for move generation: a plain board read from FEN text, an
// independent legal-move generator that walks squares one by one, and a
// loader that puts such a board into the engine's position record.
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/attack_info.h"
#include "core/attacks.h"
#include "core/move.h"
#include "support/board_setup.h"

namespace tarvesk::testing {

// Squares not filled stay 0, the empty code. The value 0 can stand for "no en-passant square"
// because square 0 is a1, and a double push never passes over it.
struct PlainBoard {
    uint8_t board[64] = {};
    Color side = WHITE;
    uint8_t castling = 0;
    int epSquare = 0;  // 0 = none
};

// Works by parallel arrays: the letter's index in "PNKBRQ" picks the White code, and a lower-case
// letter adds 8. For example 'n' becomes 'N', index 1, so WHITE_KNIGHT + 8. The letter must be one
// of these six in either case, since the strchr result is used at once as an index.
inline uint8_t codeOfLetter(char c, Square s) {
    const char* letters = "PNKBRQ";
    const uint8_t codes[] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_KING, WHITE_LIGHT_BISHOP, WHITE_ROOK, WHITE_QUEEN};
    const char upper = char(c >= 'a' ? c - 32 : c);
    uint8_t code = codes[std::strchr(letters, upper) - letters];
    // Bishops have two codes, one for each square colour, so the square has to be known before the
    // code is final. This runs before the colour offset is added because it compares with the
    // White code.
    if (code == WHITE_LIGHT_BISHOP && isDarkSquare(s)) code = WHITE_DARK_BISHOP;
    return uint8_t(code + (c >= 'a' ? 8 : 0));
}

// Reads the first four FEN fields and ignores the move counters. A field that is "-" leaves its
// default: no castling bits, or en-passant square 0.
inline PlainBoard parseFen(const std::string& fen) {
    PlainBoard b;
    std::istringstream in(fen);
    std::string placement, side, castling, ep;
    in >> placement >> side >> castling >> ep;
    // FEN lists rank 8 first and the a file first within a rank, so the walk starts at rank index
    // 7 and counts down.
    int rank = 7, file = 0;
    for (char c : placement) {
        if (c == '/') { --rank; file = 0; }
        else if (c >= '1' && c <= '8') file += c - '0';
        else { b.board[makeSquare(file, rank)] = codeOfLetter(c, makeSquare(file, rank)); ++file; }
    }
    b.side = side == "w" ? WHITE : BLACK;
    for (char c : castling) {
        if (c == 'K') b.castling |= CASTLE_WHITE_SHORT;
        if (c == 'Q') b.castling |= CASTLE_WHITE_LONG;
        if (c == 'k') b.castling |= CASTLE_BLACK_SHORT;
        if (c == 'q') b.castling |= CASTLE_BLACK_LONG;
    }
    // Two characters mean a real square: "e3" gives file 4, rank 2, which is square 20.
    if (ep.size() == 2) b.epSquare = makeSquare(ep[0] - 'a', ep[1] - '1');
    return b;
}

// Puts the board into the scratch record, rebuilds it and computes the attacks.
inline Position& loadBoard(const PlainBoard& b) {
    // The record is shared: a later load overwrites it, so a reference kept from an earlier call
    // then shows the new board.
    Position& p = scratchPosition();
    std::memcpy(p.board, b.board, 64);
    // Clearing comes before the writes through p.current, so castling rights and en-passant square
    // land in the entry that stays in use.
    clearPlyStack(p);
    p.sideToMove = b.side;
    p.current->castling = b.castling;
    // The record keeps an en-passant square only when a pawn can take there.
    const uint8_t ownPawn = b.side == WHITE ? WHITE_PAWN : BLACK_PAWN;
    // After e2-e4 playPlain always sets e3, but the record gets it only with a Black pawn on d4 or
    // f4, and 0 otherwise. The test asks whether a pawn attacks the square, not whether the
    // capture would be legal.
    bool capturable = false;
    if (b.epSquare)
        for (Square s = 0; s < 64; ++s)
            if (b.board[s] == ownPawn && (attackTables.pawnAttacks[b.side][s] & bitOf(b.epSquare))) capturable = true;
    p.current->epSquare = uint8_t(capturable ? b.epSquare : 0);
    // The board is rebuilt first because the attack computation works on the finished position.
    setUpBoard(p);
    computeAttacks(p);
    return p;
}

inline Position& loadFen(const std::string& fen) { return loadBoard(parseFen(fen)); }

// ---- Independent reference: square walks on the plain board ----

inline bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
// An empty square also comes out with a colour, so callers test the code for 0 before asking.
inline Color ownerOf(uint8_t code) { return isBlackPiece(code) ? BLACK : WHITE; }

// Looks outward from the square for a piece that could reach it. What stands on the square itself
// is not read, so a piece defended by its own side counts as attacked by that side. Pins are
// ignored.
inline bool squareAttackedBy(const uint8_t board[64], Square s, Color by) {
    const int f = fileOf(s), r = rankOf(s);
    const uint8_t offset = by == WHITE ? 0 : 8;
    auto holds = [&](int file, int rank, uint8_t kind) {
        return onBoard(file, rank) && board[makeSquare(file, rank)] == kind + offset;
    };
    // A pawn attacks forward, so the attacker stands one rank behind the square from its own
    // side's view: for e4, White pawns on d3 and f3 count, Black pawns on d5 and f5.
    const int pawnRank = by == WHITE ? r - 1 : r + 1;
    if (holds(f - 1, pawnRank, WHITE_PAWN) || holds(f + 1, pawnRank, WHITE_PAWN)) return true;
    static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (auto& d : knight)
        if (holds(f + d[0], r + d[1], WHITE_KNIGHT)) return true;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if (!df && !dr) continue;
            // The king is tested one step away, before the ray walk that sliders need.
            if (holds(f + df, r + dr, WHITE_KING)) return true;
            const bool diagonal = df && dr;
            for (int file = f + df, rank = r + dr; onBoard(file, rank); file += df, rank += dr) {
                const uint8_t code = board[makeSquare(file, rank)];
                if (!code) continue;
                if (ownerOf(code) == by) {
                    const uint8_t kind = pieceKind(code);
                    if (kind == WHITE_QUEEN) return true;
                    if (diagonal && (kind == WHITE_LIGHT_BISHOP || kind == WHITE_DARK_BISHOP)) return true;
                    if (!diagonal && kind == WHITE_ROOK) return true;
                }
                // The first piece on a ray ends it, whoever owns it. A king therefore shields the
                // squares behind it, which is why king moves have to be judged on the board after
                // the move.
                break;
            }
        }
    return false;
}

// Whether the piece on `from` attacks `to` (pawns: diagonally forward).
inline bool pieceAttacks(const uint8_t board[64], Square from, Square to) {
    const uint8_t code = board[from];
    const int df = fileOf(to) - fileOf(from), dr = rankOf(to) - rankOf(from);
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    // Pawn, knight and king are settled by distance alone. Sliders go on to the line test and the
    // walk below.
    switch (pieceKind(code)) {
        case WHITE_PAWN: return adf == 1 && dr == (isBlackPiece(code) ? -1 : 1);
        case WHITE_KNIGHT: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case WHITE_KING: return adf <= 1 && adr <= 1 && (adf || adr);
        default: break;
    }
    const uint8_t kind = pieceKind(code);
    // True when exactly one difference is zero, so a piece never attacks its own square.
    const bool straight = (df == 0) != (dr == 0);
    const bool diagonal = adf == adr && adf != 0;
    if (!(straight && (kind == WHITE_ROOK || kind == WHITE_QUEEN)) &&
        !(diagonal && (kind == WHITE_LIGHT_BISHOP || kind == WHITE_DARK_BISHOP || kind == WHITE_QUEEN)))
        return false;
    // The signs give a step of -1, 0 or 1 per axis. The alignment test above guarantees that the
    // walk meets the target: from a1 to d4 the step is (1, 1), and b2 and c3 must be empty.
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    for (int f = fileOf(from) + sf, r = rankOf(from) + sr; makeSquare(f, r) != to; f += sf, r += sr)
        if (board[makeSquare(f, r)]) return false;
    return true;
}

// The single piece between the slider on `from` and `king` on a line the
// slider moves along, or -1 (also when the slider attacks the king).
inline Square singleBlocker(const uint8_t board[64], Square from, Square king) {
    const uint8_t kind = pieceKind(board[from]);
    const int df = fileOf(king) - fileOf(from), dr = rankOf(king) - rankOf(from);
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    const bool straight = (df == 0) != (dr == 0);
    const bool diagonal = adf == adr && adf != 0;
    if (!(straight && (kind == WHITE_ROOK || kind == WHITE_QUEEN)) &&
        !(diagonal && (kind == WHITE_LIGHT_BISHOP || kind == WHITE_DARK_BISHOP || kind == WHITE_QUEEN)))
        return -1;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    // Pieces of both colours count. With a rook on e1 and a king on e8, a lone piece on e4 gives
    // square 28, while pieces on e4 and e6 give a count of 2 and so -1.
    Square found = -1;
    int count = 0;
    for (int f = fileOf(from) + sf, r = rankOf(from) + sr; makeSquare(f, r) != king; f += sf, r += sr)
        if (board[makeSquare(f, r)]) {
            found = makeSquare(f, r);
            ++count;
        }
    return count == 1 ? found : -1;
}

// Callers use the result directly as a square, so the boards they pass must hold the king asked
// for.
inline Square kingOf(const PlainBoard& b, Color c) {
    for (Square s = 0; s < 64; ++s)
        if (b.board[s] == (c == WHITE ? WHITE_KING : BLACK_KING)) return s;
    return -1;
}

// Plays the move on a copy and leaves the input untouched. It does not test legality;
// referenceLegalMoves uses it to find that out.
inline PlainBoard playPlain(const PlainBoard& b, uint32_t move) {
    PlainBoard n = b;
    const Square from = moveFrom(move), to = moveTo(move);
    const int kind = moveKind(move);
    const uint8_t code = b.board[from];
    n.board[from] = 0;
    n.board[to] = code;
    const int up = b.side == WHITE ? 8 : -8;
    // The captured pawn stands one rank behind the destination: for e5xd6, to is 43 and the pawn
    // on 35, d5, goes.
    if (kind == KIND_EN_PASSANT) n.board[to - up] = 0;
    // Relies on the four promotion kinds being consecutive, in the order of this array, and above
    // the other kinds. A bishop again takes its code from the colour of the square it lands on.
    if (kind >= KIND_PROMOTE_KNIGHT) {
        const uint8_t kinds[] = {WHITE_KNIGHT, WHITE_LIGHT_BISHOP, WHITE_ROOK, WHITE_QUEEN};
        uint8_t promoted = kinds[kind - KIND_PROMOTE_KNIGHT];
        if (promoted == WHITE_LIGHT_BISHOP && isDarkSquare(to)) promoted = WHITE_DARK_BISHOP;
        n.board[to] = uint8_t(promoted + (b.side == WHITE ? 0 : 8));
    }
    if (kind == KIND_CASTLING) {
        const int rank = rankOf(from);
        // The king's destination tells the wing: towards g the rook goes from file 7 to 5, towards
        // c from file 0 to 3.
        const bool kingSide = to > from;
        n.board[makeSquare(kingSide ? 5 : 3, rank)] = n.board[makeSquare(kingSide ? 7 : 0, rank)];
        n.board[makeSquare(kingSide ? 7 : 0, rank)] = 0;
    }
    // Both ends matter: leaving a home square loses the right, and so does a capture on a rook's
    // corner. A rook going from a1 to a8 clears the long right of both sides.
    for (Square s : {from, to}) {
        if (s == E1) n.castling &= ~(CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);
        if (s == H1) n.castling &= ~CASTLE_WHITE_SHORT;
        if (s == A1) n.castling &= ~CASTLE_WHITE_LONG;
        if (s == E8) n.castling &= ~(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);
        if (s == H8) n.castling &= ~CASTLE_BLACK_SHORT;
        if (s == A8) n.castling &= ~CASTLE_BLACK_LONG;
    }
    // A double push covers 16 squares, and the midpoint is the square passed over: e2-e4 gives (12
    // + 28) / 2 = 20, e3. It is set even when no pawn can take there; loadBoard filters that.
    n.epSquare = (pieceKind(code) == WHITE_PAWN && (to - from == 16 || from - to == 16)) ? (from + to) / 2 : 0;
    n.side = opposite(b.side);
    return n;
}

// Every legal move, found by walking squares and testing the king on a copy.
inline std::vector<uint32_t> referenceLegalMoves(const PlainBoard& b) {
    std::vector<uint32_t> pseudo;
    const Color us = b.side;
    auto own = [&](Square s) { return b.board[s] && ownerOf(b.board[s]) == us; };
    auto enemy = [&](Square s) { return b.board[s] && ownerOf(b.board[s]) != us; };
    for (Square from = 0; from < 64; ++from) {
        if (!own(from)) continue;
        const int f = fileOf(from), r = rankOf(from);
        const uint8_t kind = pieceKind(b.board[from]);
        // The result tells a slider whether to go on: true after an empty square, false at the
        // edge, at an own piece or after a capture. Knights and kings ignore it.
        auto add = [&](int file, int rank) {
            if (!onBoard(file, rank)) return false;
            const Square to = makeSquare(file, rank);
            if (own(to)) return false;
            pseudo.push_back(moveWord(from, to));
            return !enemy(to);
        };
        if (kind == WHITE_PAWN) {
            const int dir = us == WHITE ? 1 : -1;
            const int last = us == WHITE ? 7 : 0;
            auto addPawn = [&](Square to) {
                if (rankOf(to) == last)
                    for (int k = KIND_PROMOTE_KNIGHT; k <= KIND_PROMOTE_QUEEN; ++k) pseudo.push_back(moveWord(from, to, k));
                else pseudo.push_back(moveWord(from, to));
            };
            // Needs no board test as long as no pawn stands on its last rank.
            const Square ahead = makeSquare(f, r + dir);
            if (!b.board[ahead]) {
                addPawn(ahead);
                const int startRank = us == WHITE ? 1 : 6;
                // Nested in the single push, so both squares must be empty: from e2 first 20, then
                // 28.
                if (r == startRank && !b.board[ahead + 8 * dir]) pseudo.push_back(moveWord(from, ahead + 8 * dir));
            }
            for (int df : {-1, 1}) {
                if (!onBoard(f + df, r + dir)) continue;
                const Square to = makeSquare(f + df, r + dir);
                // The en-passant square is empty, so it falls to the second branch. The test for a
                // non-zero square matters there: without it a Black pawn on b2 would match a1,
                // square 0, when there is none.
                if (enemy(to)) addPawn(to);
                else if (b.epSquare && to == b.epSquare) pseudo.push_back(moveWord(from, to, KIND_EN_PASSANT));
            }
        } else if (kind == WHITE_KNIGHT) {
            static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
            for (auto& d : knight) add(f + d[0], r + d[1]);
        } else {
            for (int df = -1; df <= 1; ++df)
                for (int dr = -1; dr <= 1; ++dr) {
                    if (!df && !dr) continue;
                    const bool diagonal = df && dr;
                    if (kind == WHITE_KING) { add(f + df, r + dr); continue; }
                    if (kind == WHITE_ROOK && diagonal) continue;
                    if ((kind == WHITE_LIGHT_BISHOP || kind == WHITE_DARK_BISHOP) && !diagonal) continue;
                    // The empty body is intended, since add both records the move and decides
                    // whether the ray continues.
                    for (int step = 1; add(f + df * step, r + dr * step); ++step) {
                    }
                }
        }
    }
    // Castling: rights, empty squares between, and no attacked square on the king's path.
    const Color them = opposite(us);
    const Square e = us == WHITE ? E1 : E8;
    if (kingOf(b, us) == e && !squareAttackedBy(b.board, e, them)) {
        const uint8_t shortRight = us == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
        const uint8_t longRight = us == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
        // The landing square is not tested for attack here, because the legality filter at the end
        // does that. The rook's presence is taken from the castling right.
        if ((b.castling & shortRight) && !b.board[e + 1] && !b.board[e + 2] && !squareAttackedBy(b.board, e + 1, them))
            pseudo.push_back(moveWord(e, e + 2, KIND_CASTLING));
        // The b-file square must be empty, but it may be attacked, since the king does not cross
        // it.
        if ((b.castling & longRight) && !b.board[e - 1] && !b.board[e - 2] && !b.board[e - 3] &&
            !squareAttackedBy(b.board, e - 1, them))
            pseudo.push_back(moveWord(e, e - 2, KIND_CASTLING));
    }
    std::vector<uint32_t> legal;
    for (uint32_t move : pseudo) {
        // One test on the resulting board covers pins, check evasions, king steps and en-passant
        // captures that open a line. The king is looked up again because it may be the piece that
        // moved.
        const PlainBoard after = playPlain(b, move);
        if (!squareAttackedBy(after.board, kingOf(after, us), them)) legal.push_back(move);
    }
    return legal;
}

// Words of a 0-terminated list, without their scores and flags.
inline std::vector<uint32_t> moveIds(const uint32_t* list) {
    std::vector<uint32_t> ids;
    for (; *list; ++list) ids.push_back(moveId(*list));
    return ids;
}

// Keeps scores and flags, so tests can compare whole words. The closing 0 is not copied.
inline std::vector<uint32_t> words(const uint32_t* list) {
    std::vector<uint32_t> all;
    for (; *list; ++list) all.push_back(*list);
    return all;
}

}  // namespace tarvesk::testing
