/*
 * Builds move lists for one side as runs of 32-bit move words closed by a 0: captures, quiets,
 * quiets filtered by gain, check evasions and checking moves. The generators are templates on the
 * moving colour, and the plain functions at the end pick the colour from sideToMove. They read the
 * board, the bitboards and the attack sets, checkers and line blockers of the current ply record,
 * which must match the board before a call. King steps are tested against the enemy attack set,
 * but pins are not looked at, so callers still test the mover's king after making a move.
 */
#include "core/movegen.h"

#include "core/attack_info.h"
#include "core/attacks.h"
#include "core/move.h"

namespace tarvesk {

namespace {

// Word bits of the promotion pushes in the capture list: score and kind.
constexpr uint32_t QUEEN_PUSH_BITS = 0xD8007000;
// Top byte 0xC2 lies between the captures of a bishop (at most 0xC0, by a pawn) and those of a
// rook (at least 0xC3, by the king). The queen push, at 0xD8, stands above pawn takes queen at
// 0xD0.
constexpr uint32_t CHECKING_KNIGHT_PUSH_BITS = 0xC2004000;
// Score bonuses of capturing promotions over the plain pawn capture.
constexpr uint32_t QUEEN_CAPTURE_BONUS = 0x28000000;
// Pawn takes knight scores 0xB8 in the top byte, so promoting with it gives 0xD2 for a knight and
// 0xE0 for a queen, on either side of the queen push. The largest sum, pawn takes queen with a
// queen promotion, is 0xD0 + 0x28 = 0xF8 and still fits the byte.
constexpr uint32_t KNIGHT_CAPTURE_BONUS = 0x1A000000;
// Used when a pawn takes the checker on the last rank: pawn takes knight becomes 0xB8 + 0x20 =
// 0xD8.
constexpr uint32_t QUEEN_EVASION_BONUS = 0x20000000;

// The row is indexed by the captured piece's code; column EMPTY holds the score of a move to an
// empty square.
const uint32_t* captureRow(uint8_t mover) { return moveTables.captureScore[mover]; }

// Relies on the dark bishop's code following the light one.
Bitboard bishopsOf(const Position& p, uint8_t lightCode) { return p.pieceBB[lightCode] | p.pieceBB[lightCode + 1]; }

// Score bits of a move by `mover` onto a square, by what stands there.
inline auto victimScore(const Position& p, uint8_t mover) {
    // Holds p by reference, so the returned callable must not outlive the position.
    return [&p, mover](Square to) { return moveTables.captureScore[mover][p.board[to]]; };
}

// Emits scoreBits | the move for every destination of a set.
inline uint32_t* emitAll(uint32_t* out, Square from, Bitboard destinations, auto&& scoreBits) {
    // Writes no closing 0; the public generators add it once their last group is out.
    forEachSquare(destinations, [&](Square to) { *out++ = scoreBits(to) | moveWord(from, to); });
    return out;
}

// Calls f(from, to) for the pushes of pawns on ranks 2 to 6 by single-push
// destination, lowest first; a double push comes before the single push of
// the same pawn.
template <Color Us, typename F>
void forEachPawnPush(const Position& p, F&& f) {
    using S = Side<Us>;
    // Pawns one step from promotion are left out because their pushes need a promotion kind, which
    // the callers here handle themselves or omit.
    const Bitboard pushers = p.pieceBB[S::PAWN] & ~relativeRankMask<Us>(0) & ~relativeRankMask<Us>(6) &
                             ~relativeRankMask<Us>(7);
    // Shifting the whole set first means a blocked pawn drops out before its double push is
    // considered.
    forEachSquare(S::forward(pushers) & ~p.occupied, [&](Square to) {
        const Square from = to - S::PUSH;
        // A single push that lands on relative rank 2 came from the pawn's first rank. For White's
        // e2 pawn, to is e3, and with e4 empty the calls are f(e2, e4) and then f(e2, e3).
        if ((bitOf(to) & relativeRankMask<Us>(2)) && p.board[to + S::PUSH] == EMPTY) f(from, to + S::PUSH);
        f(from, to);
    });
}

// Castling moves of Us: the king's path must be empty and unattacked (its
// own square is safe because the quiet generator only runs out of check);
// the long side also needs the knight's square empty.
template <Color Us>
uint32_t* castlingMoves(const Position& p, uint32_t* out, const uint16_t (&kingHistory)[64]) {
    using S = Side<Us>;
    // King and rook are not looked up on their squares: makeMove clears a right as soon as a move
    // starts or ends on one of them, so a right still set vouches for both.
    const PlyState& st = *p.current;
    const Bitboard enemyAttacks = st.attacksBy<opposite(Us)>();
    const Square kingFrom = S::relativeSquare(E1);
    const Bitboard shortPath = bitOf(S::relativeSquare(F1)) | bitOf(S::relativeSquare(G1));
    if ((st.castling & S::CASTLE_SHORT) && !(p.occupied & shortPath) && !(enemyAttacks & shortPath))
        *out++ = uint32_t(kingHistory[S::relativeSquare(G1)]) << 16 |
                 moveWord(kingFrom, S::relativeSquare(G1), KIND_CASTLING);
    const Bitboard longPath = bitOf(S::relativeSquare(C1)) | bitOf(S::relativeSquare(D1));
    // The b-file square must be empty for the rook to pass, but it may be attacked, since the king
    // never crosses it.
    if ((st.castling & S::CASTLE_LONG) && !(p.occupied & (longPath | bitOf(S::relativeSquare(B1)))) &&
        !(enemyAttacks & longPath))
        *out++ = uint32_t(kingHistory[S::relativeSquare(C1)]) << 16 |
                 moveWord(kingFrom, S::relativeSquare(C1), KIND_CASTLING);
    return out;
}

// True when a knight on s would attack the square k.
inline bool knightChecksFrom(Square s, Square k) { return attackTables.knightAttacks[s] & bitOf(k); }

// Knight, bishop, rook and queen moves onto the given squares: pieces of each
// kind lowest square first, each scored by mover and victim.
template <Color Us>
uint32_t* emitPieceMoves(const Position& p, uint32_t* out, Bitboard destinations) {
    using S = Side<Us>;
    const auto& t = attackTables;
    forEachSquare(p.pieceBB[S::KNIGHT], [&](Square from) {
        out = emitAll(out, from, t.knightAttacks[from] & destinations, victimScore(p, S::KNIGHT));
    });
    // Both bishop codes go through one loop, so the mover's code for the score is read from the
    // board.
    forEachSquare(bishopsOf(p, S::LIGHT_BISHOP), [&](Square from) {
        out = emitAll(out, from, bishopAttacks(from, p) & destinations, victimScore(p, p.board[from]));
    });
    forEachSquare(p.pieceBB[S::ROOK], [&](Square from) {
        out = emitAll(out, from, rookAttacks(from, p) & destinations, victimScore(p, S::ROOK));
    });
    forEachSquare(p.pieceBB[S::QUEEN], [&](Square from) {
        out = emitAll(out, from, queenAttacks(from, p) & destinations, victimScore(p, S::QUEEN));
    });
    return out;
}

}  // namespace

// Targets must hold enemy pieces only: nothing below filters out own pieces or empty squares, and
// an empty target would yield a diagonal pawn step. En passant captures and queen promotions by a
// push are written whatever the targets are.
template <Color Us>
uint32_t* generateCaptures(const Position& p, uint32_t* out, Bitboard targets) {
    using S = Side<Us>;
    constexpr Color Them = opposite(Us);
    const PlyState& st = *p.current;
    const auto& t = attackTables;
    const Bitboard pawns = p.pieceBB[S::PAWN];

    // The captured pawn does not stand on the destination, so board[e] is empty and the score
    // column has to be named as a pawn.
    if (st.epSquare) {
        const Square e = st.epSquare;
        // Our pawns that can take on e stand where an enemy pawn on e would attack. This also
        // stops wrap-around: for e = a6 (40), the east step gives 40 - 9 = 31, which is h4 and not
        // in the set.
        const Bitboard capturers = t.pawnAttacks[Them][e] & pawns;
        for (int step : {S::CAPTURE_WEST, S::CAPTURE_EAST})
            if (capturers & bitOf(e - step))
                *out++ = captureRow(S::PAWN)[Side<Them>::PAWN] | moveWord(e - step, e, KIND_EN_PASSANT);
    }

    // One test skips the whole block when we attack none of the targets.
    if (targets & st.attacksBy<Us>()) {
        // Pawns about to promote are handled in the last loop, where each capture gets a promotion
        // kind.
        const Bitboard lowPawns = pawns & ~relativeRankMask<Us>(6);
        for (int step : {S::CAPTURE_WEST, S::CAPTURE_EAST}) {
            const Bitboard edge = step == S::CAPTURE_WEST ? FILE_A : FILE_H;
            forEachSquare(S::shift(lowPawns & ~edge, step) & targets,
                          [&](Square to) { *out++ = captureRow(S::PAWN)[p.board[to]] | moveWord(to - step, to); });
        }
        out = emitPieceMoves<Us>(p, out, targets);
        const Square king = p.kingSquare<Us>();
        // The king may take only what the enemy does not cover; the other pieces' captures carry
        // no such test.
        out = emitAll(out, king, t.kingAttacks[king] & ~st.attacksBy<Them>() & targets, victimScore(p, S::KING));
    }

    const Square enemyKing = p.kingSquare<Them>();
    // Runs outside the block above because a promotion push does not depend on the targets.
    forEachSquare(pawns & relativeRankMask<Us>(6), [&](Square from) {
        const Square ahead = from + S::PUSH;
        if (!p.board[ahead]) {
            *out++ = QUEEN_PUSH_BITS | moveWord(from, ahead);
            // A knight promotion belongs in this list only when it gives check; generateQuiets
            // writes the others.
            if (knightChecksFrom(ahead, enemyKing)) *out++ = CHECKING_KNIGHT_PUSH_BITS | moveWord(from, ahead);
        }
        for (int step : {S::CAPTURE_WEST, S::CAPTURE_EAST}) {
            const Bitboard edge = step == S::CAPTURE_WEST ? FILE_A : FILE_H;
            const Square to = from + step;
            // The edge test must come first. From h7 (55) the east step gives 64, which is no
            // square, and bitOf may not be called with it.
            if ((bitOf(from) & edge) || !(targets & bitOf(to))) continue;
            const uint32_t score = captureRow(S::PAWN)[p.board[to]];
            *out++ = (score + QUEEN_CAPTURE_BONUS) | moveWord(from, to, KIND_PROMOTE_QUEEN);
            if (knightChecksFrom(to, enemyKing))
                *out++ = (score + KNIGHT_CAPTURE_BONUS) | moveWord(from, to, KIND_PROMOTE_KNIGHT);
        }
    });
    *out = 0;
    // Points at the closing 0, so the difference from the start of the list is the number of
    // moves.
    return out;
}

// Must be called out of check, because castling does not test the king's own square. Each score is
// a 16-bit history value in the upper half of the word, looked up by piece and destination, not by
// origin.
template <Color Us>
uint32_t* generateQuiets(const Position& p, uint32_t* out, const HistoryTable& history) {
    using S = Side<Us>;
    constexpr Color Them = opposite(Us);
    const PlyState& st = *p.current;
    const auto& t = attackTables;
    const Bitboard empty = ~p.occupied;
    const Bitboard enemyAttacks = st.attacksBy<Them>();
    const Square enemyKing = p.kingSquare<Them>();
    const Square king = p.kingSquare<Us>();
    // The check flag stands for a check given from the destination square. Checks uncovered by the
    // move are not flagged, and castling and king steps carry no flag.
    auto quiet = [&](Square from, Square to, uint8_t code, bool check) {
        *out++ = uint32_t(history[code][to]) << 16 | (check ? CHECK_FLAG : 0) | moveWord(from, to);
    };

    out = castlingMoves<Us>(p, out, history[S::KING]);
    // Squares from which our pawn would attack the king are those an enemy pawn on the king's
    // square attacks. With Black's king on g8 they are f7 and h7.
    const Bitboard pawnChecks = t.pawnAttacks[Them][enemyKing];
    forEachPawnPush<Us>(p, [&](Square from, Square to) { quiet(from, to, S::PAWN, pawnChecks & bitOf(to)); });

    // Looking outward from the enemy king once gives every square from which a rook or bishop
    // would check, so each destination needs only a bit test.
    const Bitboard rookChecks = rookAttacks(enemyKing, p);
    const Bitboard bishopChecks = bishopAttacks(enemyKing, p);
    forEachSquare(p.pieceBB[S::QUEEN], [&](Square from) {
        forEachSquare(queenAttacks(from, p) & empty,
                      [&](Square to) { quiet(from, to, S::QUEEN, (rookChecks | bishopChecks) & bitOf(to)); });
    });
    forEachSquare(p.pieceBB[S::ROOK], [&](Square from) {
        forEachSquare(rookAttacks(from, p) & empty,
                      [&](Square to) { quiet(from, to, S::ROOK, rookChecks & bitOf(to)); });
    });
    forEachSquare(bishopsOf(p, S::LIGHT_BISHOP), [&](Square from) {
        forEachSquare(bishopAttacks(from, p) & empty,
                      [&](Square to) { quiet(from, to, p.board[from], bishopChecks & bitOf(to)); });
    });
    forEachSquare(t.kingAttacks[king] & empty & ~enemyAttacks, [&](Square to) { quiet(king, to, S::KING, false); });
    forEachSquare(p.pieceBB[S::KNIGHT], [&](Square from) {
        forEachSquare(t.knightAttacks[from] & empty,
                      [&](Square to) { quiet(from, to, S::KNIGHT, t.knightAttacks[enemyKing] & bitOf(to)); });
    });

    // Under-promotions, except the checking knight promotions of the capture list.
    const Bitboard enemies = p.pieceBB[Side<Them>::PIECES];
    forEachSquare(p.pieceBB[S::PAWN] & relativeRankMask<Us>(6), [&](Square from) {
        // These may run off the board or around its edge for a pawn on the a or h file. The file
        // tests below come before bitOf, so such a value is never used.
        const Square destinations[3] = {from + S::PUSH, from + S::CAPTURE_WEST, from + S::CAPTURE_EAST};
        const bool allowed[3] = {p.board[from + S::PUSH] == EMPTY,
                                 fileOf(from) != 0 && (enemies & bitOf(from + S::CAPTURE_WEST)),
                                 fileOf(from) != 7 && (enemies & bitOf(from + S::CAPTURE_EAST))};
        for (int i = 0; i < 3; ++i) {
            if (!allowed[i]) continue;
            const Square to = destinations[i];
            // The three pieces share the pawn's history score for the square, so the score does
            // not separate them.
            const uint32_t score = uint32_t(history[S::PAWN][to]) << 16;
            // The same test as in generateCaptures, turned round, which keeps a knight promotion
            // from appearing in both lists. The two must change together.
            if (!knightChecksFrom(to, enemyKing)) *out++ = score | moveWord(from, to, KIND_PROMOTE_KNIGHT);
            *out++ = score | moveWord(from, to, KIND_PROMOTE_ROOK);
            *out++ = score | moveWord(from, to, KIND_PROMOTE_BISHOP);
        }
    });
    *out = 0;
    return out;
}

// Holds no castling, no promotions and no check flags; the score is the gain itself.
template <Color Us>
uint32_t* generateGainQuiets(const Position& p, uint32_t* out, int threshold, const GainTable& gains) {
    using S = Side<Us>;
    constexpr Color Them = opposite(Us);
    const auto& t = attackTables;
    const Bitboard empty = ~p.occupied;
    uint32_t* const begin = out;
    auto gainMove = [&](Square from, Square to, uint8_t code) {
        // The index equals movePath of the move: e2 to e4 is 12 * 64 + 28 = 796.
        const int gain = gains[code][from * 64 + to];
        if (gain >= threshold) *out++ = uint32_t(gain) << 16 | moveWord(from, to);
    };
    forEachPawnPush<Us>(p, [&](Square from, Square to) { gainMove(from, to, S::PAWN); });
    // The mask with empty keeps captures out whatever attack set is passed in.
    auto pieceMoves = [&](uint8_t code, auto&& attacks) {
        forEachSquare(p.pieceBB[code], [&](Square from) {
            forEachSquare(attacks(from) & empty, [&](Square to) { gainMove(from, to, code); });
        });
    };
    pieceMoves(S::KNIGHT, [&](Square s) { return t.knightAttacks[s]; });
    pieceMoves(S::LIGHT_BISHOP, [&](Square s) { return bishopAttacks(s, p); });
    pieceMoves(S::DARK_BISHOP, [&](Square s) { return bishopAttacks(s, p); });
    pieceMoves(S::ROOK, [&](Square s) { return rookAttacks(s, p); });
    pieceMoves(S::QUEEN, [&](Square s) { return queenAttacks(s, p); });
    pieceMoves(S::KING, [&](Square s) { return t.kingAttacks[s] & ~p.current->attacksBy<Them>(); });
    *out = 0;
    // The closing 0 is in place before the sort, and the result is the pointer sortMoves returns.
    return sortMoves(begin, out, 0, 0, 0);
}

// King steps come first, then captures of the checker and interpositions if there is a single
// checker. Targets narrows the destinations; for en passant it is the captured pawn's square that
// has to be in it.
template <Color Us>
uint32_t* generateEvasions(const Position& p, uint32_t* out, Bitboard targets) {
    using S = Side<Us>;
    using T = Side<opposite(Us)>;
    constexpr Color Them = opposite(Us);
    const PlyState& st = *p.current;
    const auto& t = attackTables;
    const Square king = p.kingSquare<Us>();
    const Bitboard checkers = st.checkersOf<Us>();
    if (!checkers) {  // called out of check: there is nothing to evade
        *out = 0;
        return out;
    }
    const Square checker = lowestSquare(checkers);
    const Bitboard ownPieces = p.pieceBB[S::PIECES];

    // A pawn checks from a diagonal neighbour, so no king step stays on its line.
    auto escapes = [&](Square from) {
        return p.board[from] == T::PAWN ? t.kingAttacks[king] : t.kingEscapeMask[king][from];
    };
    // Includes taking the checker when it stands next to the king and is not covered.
    Bitboard kingSteps = escapes(checker) & ~st.attacksBy<Them>() & ~ownPieces & targets;
    // Clearing the lowest bit leaves the second checker, if there is one; a king step then has to
    // satisfy the masks of both.
    const Bitboard otherCheckers = checkers & (checkers - 1);
    if (otherCheckers) kingSteps &= escapes(lowestSquare(otherCheckers));
    forEachSquare(kingSteps, [&](Square to) { *out++ = captureRow(S::KING)[p.board[to]] | moveWord(king, to); });
    // Narrowed only now, since the king steps above need the full set. From here on a move must
    // take the checker or land between it and the king.
    targets &= t.interposeMask[king][checker];
    // No single capture or interposition answers two checkers, so king steps are the whole list.
    if (otherCheckers || !targets) {
        *out = 0;
        return out;
    }

    const Bitboard pawns = p.pieceBB[S::PAWN];
    // Pawn moves to the last rank become four promotions. Only the queen carries the score; the
    // other three have score 0.
    auto emitPawnMove = [&](Square from, Square to, uint32_t score, uint32_t queenBonus) {
        if (bitOf(to) & relativeRankMask<Us>(7)) {
            *out++ = (score + queenBonus) | moveWord(from, to, KIND_PROMOTE_QUEEN);
            for (int kind : {KIND_PROMOTE_KNIGHT, KIND_PROMOTE_ROOK, KIND_PROMOTE_BISHOP})
                *out++ = moveWord(from, to, kind);
        } else {
            *out++ = score | moveWord(from, to);
        }
    };
    if (targets & bitOf(checker))
        forEachSquare(t.pawnAttacks[Them][checker] & pawns, [&](Square from) {
            emitPawnMove(from, checker, captureRow(S::PAWN)[p.board[checker]], QUEEN_EVASION_BONUS);
        });
    // En passant helps when the pawn it removes is the checker. With the en-passant square on e6
    // (44), the pawn stands on e5, 44 - 8 = 36.
    if (st.epSquare && (targets & bitOf(st.epSquare - S::PUSH)))
        forEachSquare(t.pawnAttacks[Them][st.epSquare] & pawns, [&](Square from) {
            *out++ = captureRow(S::PAWN)[T::PAWN] | moveWord(from, st.epSquare, KIND_EN_PASSANT);
        });
    const uint32_t interposeScore = captureRow(S::PAWN)[EMPTY];
    // Not yet cut down to the targets: e2 to e4 may block a check while e3 does not, so the double
    // push has to start from the unfiltered set.
    const Bitboard singles = S::forward(pawns) & ~p.occupied;
    forEachSquare(singles & targets, [&](Square to) { emitPawnMove(to - S::PUSH, to, interposeScore, 0); });
    forEachSquare(S::forward(singles & relativeRankMask<Us>(2)) & ~p.occupied & targets,
                  [&](Square to) { *out++ = interposeScore | moveWord(to - 2 * S::PUSH, to); });

    // Own pieces are removed here because emitPieceMoves does not do it.
    const Bitboard destinations = targets & ~ownPieces;
    out = emitPieceMoves<Us>(p, out, destinations);
    *out = 0;
    return out;
}

namespace {

// Moves of our pieces standing between one of our sliders and the enemy
// king that leave that line (a queen among them yields nothing here).
template <Color Us>
uint32_t* discoveredChecks(const Position& p, uint32_t* out, Bitboard allowed) {
    using S = Side<Us>;
    constexpr Color Them = opposite(Us);
    const auto& t = attackTables;
    const Square enemyKing = p.kingSquare<Them>();
    const Bitboard enemies = p.pieceBB[Side<Them>::PIECES];
    auto emit = [&](Square from, Bitboard destinations) {
        forEachSquare(destinations, [&](Square to) { *out++ = moveWord(from, to); });
    };
    // The blocker set holds pieces of both colours, hence the mask with our own. Moves from this
    // group have score 0 and skip the exchange test.
    forEachSquare(p.current->lineBlockersOf<Us>() & p.pieceBB[S::PIECES], [&](Square from) {
        switch (pieceKind(p.board[from])) {
            case WHITE_PAWN: {
                // Promotions are not part of the checking list.
                if (S::relativeRankOf(from) == 6) break;
                // On the enemy king's file a push stays on the line and uncovers nothing. On a
                // rank or diagonal any push leaves it.
                if (fileOf(from) != fileOf(enemyKing) && p.board[from + S::PUSH] == EMPTY) {
                    *out++ = moveWord(from, from + S::PUSH);
                    if (S::relativeRankOf(from) == 1 && p.board[from + 2 * S::PUSH] == EMPTY)
                        *out++ = moveWord(from, from + 2 * S::PUSH);
                }
                // A capture always uncovers the line: a piece to take on it
                // would be a second piece between slider and king.
                if (fileOf(from) != 7) emit(from, bitOf(from + S::CAPTURE_EAST) & enemies & allowed);
                if (fileOf(from) != 0) emit(from, bitOf(from + S::CAPTURE_WEST) & enemies & allowed);
                break;
            }
            // A knight's step never runs along a rank, file or diagonal, so each one opens the
            // line.
            case WHITE_KNIGHT: emit(from, t.knightAttacks[from] & allowed); break;
            case WHITE_KING: {
                // Unlike the other pieces, a king can step along the line it blocks, so the mask
                // is chosen by whether that line is straight or diagonal.
                const bool straightLine = fileOf(from) == fileOf(enemyKing) || rankOf(from) == rankOf(enemyKing);
                const Bitboard offLine = straightLine ? t.rookEmptyClear[enemyKing] : t.bishopEmptyClear[enemyKing];
                emit(from, t.kingAttacks[from] & ~p.current->attacksBy<Them>() & allowed & offLine);
                break;
            }
            // A bishop blocking a diagonal would itself be attacking the king already, so it can
            // only stand on a rank or file, and every bishop move leaves that. The same holds for
            // a rook on a diagonal.
            case WHITE_LIGHT_BISHOP:
            case WHITE_DARK_BISHOP: emit(from, bishopAttacks(from, p) & allowed); break;
            case WHITE_ROOK: emit(from, rookAttacks(from, p) & allowed); break;
            default: break;
        }
    });
    return out;
}

// Pawn captures and piece moves that attack the enemy king from their
// destination. Pieces are kept off squares an unpinned enemy pawn (for
// queens and rooks also knight) guards and must pass the exchange test.
// Moves of discovering pieces are skipped: they are in the list already.
template <Color Us>
uint32_t* directChecks(const Position& p, uint32_t* out, Bitboard allowed, Bitboard discoverers) {
    using S = Side<Us>;
    using T = Side<opposite(Us)>;
    constexpr Color Them = opposite(Us);
    const auto& t = attackTables;
    const Square enemyKing = p.kingSquare<Them>();
    const Bitboard pawns = p.pieceBB[S::PAWN] & ~discoverers;
    // These squares lie one rank short of the king, so a pawn capture here never reaches the last
    // rank and needs no promotion kind.
    const Bitboard pawnCheckSquares = t.pawnAttacks[Them][enemyKing] & p.pieceBB[T::PIECES] & allowed;
    for (int step : {S::CAPTURE_WEST, S::CAPTURE_EAST}) {
        const Bitboard edge = step == S::CAPTURE_WEST ? FILE_A : FILE_H;
        forEachSquare(S::shift(pawns & ~edge, step) & pawnCheckSquares,
                      [&](Square to) { *out++ = moveWord(to - step, to); });
    }
    // Enemy pieces in this set shield their king from our sliders, so they are not counted as
    // guards below.
    const Bitboard blockers = p.current->lineBlockersOf<Us>();
    const Bitboard enemyPawns = p.pieceBB[T::PAWN] & ~blockers;
    const Bitboard enemyKnights = p.pieceBB[T::KNIGHT] & ~blockers;
    auto checksBy = [&](Bitboard pieces, Bitboard kingView, bool heavy, auto&& attacks) {
        forEachSquare(pieces & ~discoverers, [&](Square from) {
            forEachSquare(attacks(from) & kingView & allowed, [&](Square to) {
                // Enemy pawns that guard to stand where our own pawn on to would attack. The
                // return only skips this square, and the lookups spare the exchange test for
                // squares they reject.
                if (t.pawnAttacks[Us][to] & enemyPawns) return;
                if (heavy && (t.knightAttacks[to] & enemyKnights)) return;
                const uint32_t move = moveWord(from, to);
                if (see<Us>(p, move)) *out++ = move;
            });
        });
    };
    checksBy(p.pieceBB[S::QUEEN], queenAttacks(enemyKing, p), true, [&](Square s) { return queenAttacks(s, p); });
    checksBy(p.pieceBB[S::ROOK], rookAttacks(enemyKing, p), true, [&](Square s) { return rookAttacks(s, p); });
    checksBy(bishopsOf(p, S::LIGHT_BISHOP), bishopAttacks(enemyKing, p), false,
             [&](Square s) { return bishopAttacks(s, p); });
    checksBy(p.pieceBB[S::KNIGHT], t.knightAttacks[enemyKing], false, [&](Square s) { return t.knightAttacks[s]; });
    return out;
}

// Pawn pushes onto a square from which the pawn attacks the king, when that
// square is supported (attacked by us, or a rook or queen behind on the
// pawn's file) and the exchange test passes.
template <Color Us>
uint32_t* pawnPushChecks(const Position& p, uint32_t* out, Bitboard discoverers) {
    using S = Side<Us>;
    const Square enemyKing = p.kingSquare<opposite(Us)>();
    // The lowest push lands on relative rank 2 and attacks rank 3, so a king below that cannot be
    // checked. The limit also keeps the squares read behind the pawn on the board.
    if (S::relativeRankOf(enemyKing) < 3) return out;
    const Bitboard heavyPieces = p.pieceBB[S::ROOK] | p.pieceBB[S::QUEEN];
    auto supportedPush = [&](Square from, Square to) {
        if (discoverers & bitOf(from)) return;
        // A rook or queen behind the pawn is blocked by it now, so to is missing from the attack
        // set, yet after the push it stands behind the pawn as support.
        const bool supported =
            (p.current->attacksBy<Us>() & bitOf(to)) || (lineAttack<LINE_FILE>(from, p) & heavyPieces);
        const uint32_t move = moveWord(from, to);
        if (supported && see<Us>(p, move)) *out++ = move;
    };
    for (int step : {S::CAPTURE_WEST, S::CAPTURE_EAST}) {
        // Stepping back from the king must not wrap. For White and a king on h8 (63), 63 - 7 = 56
        // is a8, so that side is skipped; from g8 (62) the two squares are h7 (55) and f7 (53).
        const int edgeFile = step == S::CAPTURE_WEST ? 7 : 0;
        if (fileOf(enemyKing) == edgeFile) continue;
        const Square to = enemyKing - step;
        if (p.board[to] != EMPTY) continue;
        // A double push comes into question only when the nearer square is empty and the king is
        // on relative rank 4: a king on g5 is checked from f4 by a pawn from f2.
        if (p.board[to - S::PUSH] == S::PAWN)
            supportedPush(to - S::PUSH, to);
        else if (S::relativeRankOf(enemyKing) == 4 && p.board[to - S::PUSH] == EMPTY &&
                 p.board[to - 2 * S::PUSH] == S::PAWN)
            supportedPush(to - 2 * S::PUSH, to);
    }
    return out;
}

}  // namespace

// The words carry no score and no check flag, and castling, en passant and promotions do not
// appear.
template <Color Us>
uint32_t* generateQuietChecks(const Position& p, uint32_t* out, Bitboard targets) {
    using S = Side<Us>;
    // Enemy pieces outside targets stay allowed, so a checking capture of one is listed here,
    // while captures on targets are left to a capture pass with the same set.
    const Bitboard allowed = ~p.pieceBB[S::PIECES] & ~targets;
    // Every checking move of a discovering piece other than a queen comes
    // with the discovered checks; the later groups do not repeat it.
    const Bitboard discoverers = p.current->lineBlockersOf<Us>() & p.pieceBB[S::PIECES] & ~p.pieceBB[S::QUEEN];
    out = discoveredChecks<Us>(p, out, allowed);
    out = directChecks<Us>(p, out, allowed, discoverers);
    out = pawnPushChecks<Us>(p, out, discoverers);
    *out = 0;
    return out;
}

// The template bodies are visible only in this source file, so both colours are instantiated here
// for callers elsewhere to link against.
template uint32_t* generateCaptures<WHITE>(const Position&, uint32_t*, Bitboard);
template uint32_t* generateCaptures<BLACK>(const Position&, uint32_t*, Bitboard);
template uint32_t* generateQuiets<WHITE>(const Position&, uint32_t*, const HistoryTable&);
template uint32_t* generateQuiets<BLACK>(const Position&, uint32_t*, const HistoryTable&);
template uint32_t* generateGainQuiets<WHITE>(const Position&, uint32_t*, int, const GainTable&);
template uint32_t* generateGainQuiets<BLACK>(const Position&, uint32_t*, int, const GainTable&);
template uint32_t* generateEvasions<WHITE>(const Position&, uint32_t*, Bitboard);
template uint32_t* generateEvasions<BLACK>(const Position&, uint32_t*, Bitboard);
template uint32_t* generateQuietChecks<WHITE>(const Position&, uint32_t*, Bitboard);
template uint32_t* generateQuietChecks<BLACK>(const Position&, uint32_t*, Bitboard);

// Cuts targets down to enemy pieces, as the template requires; a direct caller of the template has
// to do this itself.
uint32_t* generateCaptures(const Position& position, uint32_t* out, Bitboard targets) {
    if (position.sideToMove == WHITE)
        return generateCaptures<WHITE>(position, out, targets & position.pieceBB[BLACK_PIECES]);
    return generateCaptures<BLACK>(position, out, targets & position.pieceBB[WHITE_PIECES]);
}

uint32_t* generateQuiets(const Position& position, uint32_t* out, const HistoryTable& history) {
    return position.sideToMove == WHITE ? generateQuiets<WHITE>(position, out, history)
                                        : generateQuiets<BLACK>(position, out, history);
}

uint32_t* generateGainQuiets(const Position& position, uint32_t* out, int threshold, const GainTable& gains) {
    return position.sideToMove == WHITE ? generateGainQuiets<WHITE>(position, out, threshold, gains)
                                        : generateGainQuiets<BLACK>(position, out, threshold, gains);
}

// Passes every square as a target, so no evasion is filtered out.
uint32_t* generateEvasions(const Position& position, uint32_t* out) {
    return position.sideToMove == WHITE ? generateEvasions<WHITE>(position, out, ~Bitboard(0))
                                        : generateEvasions<BLACK>(position, out, ~Bitboard(0));
}

uint32_t* generateQuietChecks(const Position& position, uint32_t* out, Bitboard targets) {
    return position.sideToMove == WHITE ? generateQuietChecks<WHITE>(position, out, targets)
                                        : generateQuietChecks<BLACK>(position, out, targets);
}

}  // namespace tarvesk
