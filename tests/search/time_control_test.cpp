#include <gtest/gtest.h>

#include "platform/clock.h"
#include "search/root.h"
#include "search/search_state.h"
#include "search/time_control.h"
#include "support/test_data.h"

using namespace tarvesk;

namespace {

// A search that has run for five seconds on its own record, with no input to
// read and every limit open.
class TimeCheck : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = searchHooks;
        searchHooks = SearchHooks{};
        TimeControl& tc = timeControl;
        tc.depthLimit = DEPTH_LIMIT_NONE;
        tc.absoluteTime = tc.easyTime = tc.battleTime = tc.ordinaryTime = TIME_UNLIMITED;
        tc.timeCheckRequest = false;
        tc.firstIterationDone = true;
        tc.searchStartTime = wallClockMillis() * 1000 - 5000000;
        tc.lastInfoTime = 5000000;  // no status line
        tc.searchPosition = &position_;
        position_.stop = 0;
        searchFlags.searchJumpArmed = true;
        searchFlags.inputBlocked = false;
        searchFlags.stopRequested = searchFlags.infinite = searchFlags.pondering = false;
        rootSearch.easyMove = rootSearch.battleMove = rootSearch.badScore = false;
    }
    void TearDown() override {
        searchFlags.searchJumpArmed = false;
        searchFlags.inputBlocked = false;
        searchFlags.stopRequested = searchFlags.infinite = searchFlags.pondering = false;
        timeControl.searchPosition = nullptr;
        searchHooks = saved_;
    }
    bool stopped() const { return position_.stop != 0; }

    static Position& record() {
        static Position& p = tarvesk::testing::newRecord(1, 0);
        return p;
    }

    Position& position_ = record();
    SearchHooks saved_;
};

TEST_F(TimeCheck, DepthLimitEndsTheSearchAtThatIteration) {
    timeControl.depthLimit = 4;
    timeCheck(position_, 3);
    EXPECT_FALSE(stopped());
    timeCheck(position_, 0);
    EXPECT_FALSE(stopped());
    timeCheck(position_, 4);
    EXPECT_TRUE(stopped());
}

// An infinite search that reaches its depth limit still holds its best move
// back until "stop": the end of the iterations is not a stop.
TEST_F(TimeCheck, DepthLimitKeepsAnInfiniteSearchWaiting) {
    timeControl.depthLimit = 2;
    searchFlags.infinite = true;
    timeCheck(position_, 2);
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(searchFlags.infinite);
    EXPECT_FALSE(searchFlags.stopRequested);
}

TEST_F(TimeCheck, HardLimitStopsFromThePollAndFromTheEighthIteration) {
    timeControl.absoluteTime = 1000000;
    timeCheck(position_, 7);
    EXPECT_FALSE(stopped());
    timeCheck(position_, 8);
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(searchFlags.stopRequested);
    EXPECT_TRUE(searchFlags.inputBlocked);
    position_.stop = 0;
    searchFlags.inputBlocked = false;
    timeCheck(position_, 0);
    EXPECT_TRUE(stopped());
}

TEST_F(TimeCheck, NoLimitWhileInfiniteOrPondering) {
    timeControl.absoluteTime = 0;
    searchFlags.infinite = true;
    timeCheck(position_, 0);
    searchFlags.infinite = false;
    searchFlags.pondering = true;
    timeCheck(position_, 9);
    EXPECT_FALSE(stopped());
}

// The soft limits by move class: an easy move stops at the easy time, a
// battle only at the battle time; a bad score forbids the battle and the
// ordinary time.
TEST_F(TimeCheck, SoftLimitsByMoveClass) {
    struct Case {
        bool easy, battle, bad;
        int64_t easyTime, battleTime, ordinaryTime;
        bool stops;
    };
    const int64_t past = 1000000, future = 100000000;
    const Case cases[] = {
        {true, true, false, past, future, future, true},
        {false, true, false, past, future, past, false},
        {false, true, false, future, past, future, true},
        {false, false, false, future, future, past, true},
        {true, false, true, past, past, past, true},  // easy and bad: the easy time still counts
        {false, true, true, future, past, past, false},
    };
    for (const Case& c : cases) {
        SetUp();
        rootSearch.easyMove = c.easy;
        rootSearch.battleMove = c.battle;
        rootSearch.badScore = c.bad;
        timeControl.easyTime = c.easyTime;
        timeControl.battleTime = c.battleTime;
        timeControl.ordinaryTime = c.ordinaryTime;
        timeCheck(position_, 8);
        EXPECT_EQ(stopped(), c.stops) << c.easy << c.battle << c.bad;
    }
}

// The poll applies the soft limits only when a ponderhit asked for it.
TEST_F(TimeCheck, PollAppliesSoftLimitsOnRequest) {
    timeControl.ordinaryTime = 0;
    timeCheck(position_, 0);
    EXPECT_FALSE(stopped());
    timeControl.timeCheckRequest = true;
    timeCheck(position_, 0);
    EXPECT_TRUE(stopped());
    EXPECT_FALSE(timeControl.timeCheckRequest);
}

TEST_F(TimeCheck, NothingWhileInputIsBlockedOrNoSearchRuns) {
    timeControl.absoluteTime = 0;
    searchFlags.inputBlocked = true;
    timeCheck(position_, 0);
    searchFlags.inputBlocked = false;
    searchFlags.searchJumpArmed = false;
    timeCheck(position_, 0);
    EXPECT_FALSE(stopped());
    stopSearch(0);
    EXPECT_FALSE(stopped());  // no search to unwind
}

TEST_F(TimeCheck, StopClearsInfiniteAndPonderingAndUnwinds) {
    searchFlags.infinite = searchFlags.pondering = true;
    stopSearch(0);
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(searchFlags.stopRequested);
    EXPECT_FALSE(searchFlags.infinite);
    EXPECT_FALSE(searchFlags.pondering);
    EXPECT_TRUE(searchFlags.inputBlocked);
}

}  // namespace
