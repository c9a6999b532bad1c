// The start of a search before the TotalBase root probe: the root is
// evaluated afresh, not from the evaluation cache, and the TripleBase values
// of the evaluation stay on exactly when that value is not final.
#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/root.h"
#include "support/test_data.h"
#include "tablebase/settings.h"
#include "tablebase/totalbase.h"

using namespace tarvesk;

namespace {

// A final-looking value (as a TripleBase win gives) cached for the key, in
// the cache of the thread that evaluates p.
void cacheFinalValue(const Position& p, uint64_t key) {
    evalCacheSlot(p, key) = (key & ~uint64_t(0xFFFF)) | uint16_t(20000);
}

Position& kqkRoot() {
    static Position& p = tarvesk::testing::newRecord(2, 1);
    tarvesk::testing::setUpFen(p, "8/8/8/4k3/8/8/Q7/1K6 w - - 0 1");
    return p;
}

TEST(RootTotalBaseStep, RootIsEvaluatedUnderAChangedKey) {
    initTotalBases();  // nothing registered: the probe never decides
    Position& p = kqkRoot();
    const uint64_t key = p.current->key;
    rootSearch.rootBestMove = 0;

    // What the cache holds for the root's own key is not read.
    cacheFinalValue(p, key);
    tablebaseFlags.tablebaseEvalEnabled = false;
    EXPECT_FALSE(decideRootByTotalBases(p));
    EXPECT_TRUE(tablebaseFlags.tablebaseEvalEnabled);
    EXPECT_EQ(p.current->key, key);

    // A final value for the fresh evaluation turns TripleBase values off for the search.
    cacheFinalValue(p, key ^ ROOT_EVALUATION_KEY_CHANGE);
    EXPECT_FALSE(decideRootByTotalBases(p));
    EXPECT_FALSE(tablebaseFlags.tablebaseEvalEnabled);
    EXPECT_EQ(p.current->key, key);
    EXPECT_EQ(rootSearch.rootBestMove, 0u);

    clearEvalCache();
    tablebaseFlags.tablebaseEvalEnabled = true;
}

}  // namespace
