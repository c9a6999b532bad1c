// Evaluation benchmark: full evaluations per second over a fixed set of
// middlegame positions, with the evaluation cache kept from answering.
#include <chrono>
#include <cstdio>

#include "core/position.h"
#include "eval/evaluate.h"
#include "smp/threads.h"
#include "uci/position_command.h"
#include "uci/startup.h"

namespace {

// Times the evaluation alone by running it over a fixed set of positions and printing the rate.
// Each position gets its own record, set up once before the clock starts, so FEN parsing is not
// measured. The timed loop alters a position's key, evaluates it with the full window, puts the
// key back and adds the static value to a printed checksum.
constexpr const char* MIDDLEGAMES[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 11",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PNP1/PB2QPBP/R4RK1 w - - 0 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/2KR3R w - - 0 13",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "3r1rk1/p4ppp/2p1b3/q2pP3/2pP4/2P2N2/P1Q2PPP/R4RK1 b - - 0 18",
    "r2qr1k1/ppp2pp1/2np1n1p/2b1p3/2B1P1b1/2PP1N2/PP1N1PPP/R1BQR1K1 w - - 0 9",
};

}  // namespace

int main() {
    using namespace tarvesk;
    initializeEngine();
    constexpr int count = sizeof MIDDLEGAMES / sizeof MIDDLEGAMES[0];
    static Position positions[count];
    for (int i = 0; i < count; ++i) {
        createPositionRecord(positions[i], threadRecords.thread[0].tables, 0, 0);
        loadFen(positions[i], MIDDLEGAMES[i]);
        checkAndEvaluate(positions[i]);
    }
    constexpr int rounds = 200000;
    long long checksum = 0;
    uint64_t salt = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (Position& p : positions) {
            // A fresh upper key each time: the cache can never answer.
            const uint64_t key = p.current->key;
            // The shift leaves the low 16 bits of the key alone. Over 200000 rounds of 8 positions
            // salt runs from 1 to 1600000, so a position never meets the same altered key twice.
            p.current->key = key ^ (++salt << 16);
            evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
            // Put back so that the next round salts the position's own key, not one already
            // salted.
            p.current->key = key;
            checksum += p.current->staticValue;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double evaluations = double(rounds) * count;
    std::printf("%.0f full evaluations in %.3f s: %.0f per second (checksum %lld)\n", evaluations, seconds,
                evaluations / seconds, checksum);
    return 0;
}
