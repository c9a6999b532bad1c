// Split points: a node that has searched its first moves offers the rest of
// them to idle threads; so does the root, once its first move has a value.
// Every participant (the offering thread too) works on a copy of the node's
// position in a record of its own thread and takes the moves one at a time
// from the node's own picker (the root's by their index in the root list),
// under the split point's lock; a fail high at the split point stops every
// participant at once.
//
// Locks, always taken in this order: the pool's split lock (smp/pool.h),
// then a record's lock, then the locks of that record's children (down the
// tree of split points). A split point's lock is held alone while moves are
// taken and results merged, and inside the split lock only while the split
// point is set up and collected. A root split point's lock is held too while
// a participant reports a move to the root's result, which stores it in the
// tables (no lock) and prints the PV line (the output takes only the C
// library's own lock, inside which nothing else is taken).
#pragma once

#include <cstdint>

#include "core/position.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "search/move_picker.h"

namespace tarvesk {

// What kind of node offers the split; the helpers search its moves by the
// split point's rules for that kind.
enum class SplitNode : int {
    PV = 1,
    ALL = 2,
    CUT = 3,
    ROOT = 4,           // the root of the game search
    ANALYSIS_ROOT = 5,  // the root of the analysis search with one line
};

constexpr int SPLIT_POINT_COUNT = 16;
// Threads sharing one split point, the splitting one included.
constexpr int SPLIT_PARTICIPANTS_MAX = 8;

// Every field but cutoff is read and written under lock only; cutoff is set
// under the lock and also read without it, by a participant that wants to
// know whether its work still counts.
struct SplitPoint {
    int32_t alpha;      // lower bound of the window; equal to beta at zero-window nodes
    int32_t beta;       // a value of beta or more is a cutoff
    int32_t depth;      // remaining depth in half-plies
    SplitNode nodeType;
    int32_t bestValue;  // alpha (PV) or beta - 1 at the start; beta after a cutoff
    uint32_t cutoffMove;  // the move that failed high, 0 if none
    uint32_t bestMove;    // PV nodes: the move that last raised alpha, 0 if none
    int32_t activeThreads;  // participants inside the move loop
    int32_t moveCount;      // moves the node has tried or pruned, counted as they are taken
    MovePicker* picker;     // the splitting node's picker, shared by the participants; null at the root,
                            // whose moves are handed out by their index in the root list
    Relaxed<uint8_t> cutoff;  // a participant failed high: everybody stops
    uint8_t inUse;
    Lock lock;
};

// Offers the moves the picker has not yet given out. Returns true when they
// were searched by the threads that joined, with the node's value in result
// and the move that failed high (or, at a PV node, raised alpha) in the
// node's result-move channel; false when the offer was declined (no idle
// thread, no free split point or record, or the position is stopping): the
// node goes on with its own loop. moveCount is the number of moves the node
// has tried or pruned so far, which its late-move rules go by.
bool split(Position& position, MovePicker& picker, int depth, int beta, int alpha, SplitNode node, int moveCount,
           int& result);

// Offers the root moves from index firstMove on, as split does a node's
// moves (node is ROOT or ANALYSIS_ROOT). The participants report each
// move's value to the root's result themselves (search/root.h); result is
// the best value above alpha they found, or alpha.
bool splitRoot(Position& position, int depth, int beta, int alpha, SplitNode node, int firstMove, int& result);

// Whether a split of the position would find a thread to share the work
// with: an idle worker, or a thread waiting at a split point above the
// position. The quick test before the offer, read without a lock; it only
// reads the position's own chain of parents, which stays as it is while the
// position is searched.
bool splitCanFindHelper(const Position& position);

// Waits for work as thread `thread` and runs the split points handed to it.
// A worker waits with the pool's idle sentinel and returns only when asked
// to end; a splitting thread waits with its own record and returns once the
// last participant of its split point is done.
void workerLoop(Position& waitingRecord, int thread);

// Sets the stop flag of the record and of every record below it in the tree
// of split points, each under its own lock. Called under the split lock.
void stopRecursively(Position& record);

// Runs the move loop of the split point the record helps at (the search's
// searchSplitMoves), and has the node's result stored once the last
// participant is done.
void runSplitPoint(Position& record);

// What the move loops of a split point (search/split_loops.h) do under the
// split point's lock.

// A move taken from the shared picker, with what the participant needs to
// know about the moment it was taken.
struct TakenMove {
    uint32_t word;  // the move word as the picker gave it (with its flag bits)
    uint32_t move;  // the move itself
    int stage;      // the picker's stage after the move was taken
    int count;      // the moves the node had tried or pruned before this one
    int alpha;      // the split point's window then
    int beta;
};

// The next move, unless a participant failed high or the picker ran out (it
// is then marked exhausted for everybody).
template <Color Us>
bool takeSplitMove(SplitPoint& s, const Position& record, TakenMove& taken);

// The next root move, by its index (the count of the taken move) below
// moveEnd, unless a participant failed high.
bool takeRootMove(SplitPoint& s, int moveEnd, TakenMove& taken);

// A taken move that proved illegal does not count among the node's moves,
// as it does not in the node's own loop.
void uncountIllegalMove(SplitPoint& s);

// The first fail high at the split point decides the node: its value is
// beta and its move the cutoff move. True when the record's fail high is
// that first one; false for a later one, or one from a participant that
// was stopped, which counts for nothing.
bool claimCutoff(SplitPoint& s, const Position& record, uint32_t move);

// A value above the split point's alpha, found by a full-window search,
// raises it and makes the move the best one.
void raiseSplitAlpha(SplitPoint& s, uint32_t move, int value);

// The other participants of the record's split point stop, with every split
// point below them.
void stopOtherParticipants(Position& record);

// The nodes of a move whose search a stop cut short, for the statistics.
void countAbortedNodes(const Position& record, uint64_t nodesBefore);

}  // namespace tarvesk
