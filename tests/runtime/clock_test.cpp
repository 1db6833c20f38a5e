// The demo clock: the refresh formula, the sync anchors, the fractional reading and both
// calibrations, against the stand-in backend's virtual time.
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/fresh_clock.h"
#include "support/backend/stand_in.h"

namespace {

using runtime::demoClock;

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The module a test played is closed with the player, not left to the exit.
    void TearDown() override { platform::musicClose(); }
    // A fresh stand-in and the clock at its start values.
    void reset() {
        stand = &standin::install();
        runtimetest::freshClock();
    }
    // A module playing on the stand-in, whose status the test scripts.
    static platform::PlayHandle play() {
        const platform::PlayHandle handle = standin::playModule();
        EXPECT_NE(handle, 0u);
        return handle;
    }
    standin::Backend* stand = nullptr;
};

struct RefreshCase {
    uint32_t refreshRate, tickScale, countBefore;
    std::vector<uint32_t> ticks;  // after each of the following refreshes
    const char* why;
};

TEST_F(ClockTest, RefreshesTurnIntoTicks) {
    const RefreshCase kCases[] = {
        {70000, 70000, 0, {1, 2, 3, 4, 5, 6, 7}, "at 70 Hz the tick is the refresh count"},
        {60000, 70000, 0, {1, 2, 3, 4, 5, 7, 8}, "at 60 Hz one tick in seven is skipped"},
        {70000, 35000, 0, {0, 1, 1, 2}, "half the scale, half the speed, rounding down"},
        {70000,
         70000,
         61354,
         {61355, 61356, 61357, 61358},
         "the product is taken in 64 bits: refresh 61357 does not wrap"},
        {300000,
         70000,
         68116,
         {15893, 15894, 15894, 15894},
         "at 300 Hz the show's last tick comes after 68118 refreshes"},
    };
    for (const RefreshCase& c : kCases) {
        SCOPED_TRACE(c.why);
        reset();
        demoClock.refreshRate = c.refreshRate;
        demoClock.tickScale = c.tickScale;
        demoClock.refreshCount = c.countBefore;
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            stand->now = 1000 * (i + 1);
            runtime::onRefresh();
            EXPECT_EQ(demoClock.currentTick, c.ticks[i]) << "refresh " << i + 1;
            EXPECT_EQ(demoClock.refreshCount, c.countBefore + i + 1);
            EXPECT_EQ(demoClock.lastRefreshCycles, stand->now);
        }
    }
}

struct SyncCase {
    uint32_t syncCountBefore, tickScale, currentTick, cyclesPerTick;
    uint64_t lastRefreshCycles, now;
    uint32_t wantScale, wantTick;
    const char* why;
};

TEST_F(ClockTest, SyncEventsAnchorTheClock) {
    const SyncCase kCases[] = {
        {0, 70000, 2300, 2000, 1000, 2000, 71232, 2341, "event 1 at 2300.5 ticks"},
        {1, 71232, 4600, 2000, 5000, 5000, 72424, 4677, "event 2 at 4600 ticks"},
        {8, 72424, 8400, 2000, 5000, 5000, 71889, 8338, "event 9 at 8400 ticks"},
        {2, 70000, 4700, 2000, 0, 1000, 70000, 4700, "event 3 only counts"},
        {7, 70000, 4740, 2000, 0, 1000, 70000, 4740, "event 8 only counts"},
        {9, 70000, 10000, 2000, 0, 1000, 70000, 10000, "event 10 only counts"},
        {40, 70000, 12000, 2000, 0, 1000, 70000, 12000, "event 41 only counts"},
        {0, 70000, 2300, 0, 1000, 900000, 71248, 2341,
         "before the cycle calibration the reading has no fraction"},
        {0, 70000, 2300, 2000, 5000, 4000, 71248, 2341,
         "a refresh stored after the counter was read adds no fraction"},
        {0, 70000, 0, 2000, 1000, 1000, 70000, 2341,
         "a reading of 0 ticks keeps the scale and still sets the tick"},
        {0, 70000, 0, 2000, 1000, 1001, 560000, 2341,
         "an event just after the start runs the clock at most 8 times as fast"},
        {1, 70000, 60000, 2000, 0, 0, 8750, 4677,
         "an event long after its tick runs the clock at least 1/8 as fast"},
    };
    for (const SyncCase& c : kCases) {
        SCOPED_TRACE(c.why);
        reset();
        demoClock.syncCount = c.syncCountBefore;
        demoClock.tickScale = c.tickScale;
        demoClock.currentTick = c.currentTick;
        demoClock.cyclesPerTick = c.cyclesPerTick;
        demoClock.lastRefreshCycles = c.lastRefreshCycles;
        stand->now = c.now;
        runtime::onMusicSync(0x12, 3, 4);
        EXPECT_EQ(demoClock.syncCount, c.syncCountBefore + 1);
        EXPECT_EQ(demoClock.tickScale, c.wantScale);
        EXPECT_EQ(demoClock.currentTick, c.wantTick);
    }
}

TEST_F(ClockTest, AnchorReachedOnTimeKeepsTheScale) {
    for (double anchor : {2341.008, 4677.037, 8338.028919}) {
        const uint32_t scale = runtime::anchoredTickScale(70000, anchor, anchor);
        EXPECT_GE(scale, 69999u) << anchor;
        EXPECT_LE(scale, 70000u) << anchor;
    }
}

TEST_F(ClockTest, AnchoredScaleMakesTheRefreshFormulaMeetTheAnchor) {
    // 2000 refreshes at 60 Hz read 2333 ticks; event 1 pulls the clock to 2341 and the next
    // refreshes continue from there at the corrected speed.
    demoClock.refreshRate = 60000;
    demoClock.cyclesPerTick = 1000;
    demoClock.refreshCount = 1999;
    runtime::onRefresh();
    ASSERT_EQ(demoClock.currentTick, 2333u);
    runtime::onMusicSyncAt(demoClock.lastRefreshCycles);
    EXPECT_EQ(demoClock.currentTick, 2341u);
    runtime::onRefresh();
    EXPECT_EQ(demoClock.currentTick, 2342u);
}

struct PreciseCase {
    uint32_t currentTick, start, cyclesPerTick;
    uint64_t lastRefreshCycles, now;
    long double want;
    const char* why;
};

TEST_F(ClockTest, PreciseTickAddsTheFractionSinceTheRefresh) {
    const PreciseCase kCases[] = {
        {100, 0, 1000, 5000, 5250, 100.25L, "a quarter tick after the refresh"},
        {100, 40, 1000, 5000, 5500, 60.5L, "counted from the entry's start"},
        {7, 0, 1000, 0x1FFFFFF00ull, 0x200000100ull, 7.512L,
         "the cycle difference is taken on the low 32 bits"},
        {100, 0, 0, 5000, 9000, 100.0L, "no fraction before the cycle calibration"},
        {3, 5, 0, 0, 0, 4294967294.0L, "before its start an entry reads the unsigned difference"},
    };
    for (const PreciseCase& c : kCases) {
        SCOPED_TRACE(c.why);
        demoClock.currentTick = c.currentTick;
        demoClock.cyclesPerTick = c.cyclesPerTick;
        demoClock.lastRefreshCycles = c.lastRefreshCycles;
        stand->now = c.now;
        EXPECT_EQ(runtime::preciseTick(c.start), c.want);
    }
}

TEST_F(ClockTest, CycleCalibrationMeasuresARefreshPeriodOver101) {
    struct Case {
        uint32_t rateMilliHz;
        uint64_t period;  // nanoseconds per refresh
        // floor(100 periods / 101) x rate / 70000: a nominal tick (1/70 s) in cycles, so
        // nearly the same at every rate.
        uint32_t want;
    } const kCases[] = {
        {70000, 14285714, 14144271}, {60000, 16666667, 14144271}, {59940, 16683350, 14144271},
        {144000, 6944444, 14144270}, {240000, 4166667, 14144269},
    };
    for (const Case& c : kCases) {
        reset();
        demoClock.refreshRate = c.rateMilliHz;
        stand->startRefreshes(c.period, runtime::onRefresh);
        runtime::calibrateCycles();
        EXPECT_EQ(demoClock.cyclesPerTick, c.want) << c.rateMilliHz;
        EXPECT_EQ(demoClock.refreshCount, 101u);
        // Every pass of the waits went through the wait hook: 101 refresh periods of 1 ms steps.
        EXPECT_NEAR(stand->waits, 101.0 * c.period / 1e6, 2.0);
    }
}

TEST_F(ClockTest, TickScaleFromTheOrderZeroPolls) {
    struct Case {
        runtime::OrderZeroPolls polls;
        uint32_t want;
        const char* why;
    } const kCases[] = {
        {{199, 5, 199, 995}, 79730, "T = 200 ticks runs the clock faster"},
        {{227, 8, 227, 2270}, 70000, "T = 227.8 ticks keeps the nominal scale"},
        {{10, 1, 10, 40}, 560000, "T = 10.25: a short order position, at most 8 times as fast"},
        {{99999, 1, 99999, 99999}, 8750, "T = 100000: a long one, at least 1/8 as fast"},
        {{0, 50, 0, 0}, 70000, "no tick change seen: the nominal scale stays"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(runtime::calibratedTickScale(c.polls, 70000), c.want) << c.why;
    }
}

TEST_F(ClockTest, TickScaleCalibrationPollsUntilOrderZeroEnds) {
    // Order 0 lasts 2 s at 70 Hz: 140 ticks, so the clock must speed up to 227.8 ticks.
    stand->startRefreshes(14285714, runtime::onRefresh);
    stand->leaveOrderZeroAt = 2000000000;
    demoClock.refreshCount = 500;
    demoClock.currentTick = 500;
    ASSERT_TRUE(runtime::calibrateTickScale(play()));
    EXPECT_NEAR(demoClock.tickScale, 70000 * 227.8 / 140, 200);
    EXPECT_EQ(stand->statusReads, stand->waits + 1);
}

TEST_F(ClockTest, TickScaleCalibrationEndsWhenTheModuleStartsOver) {
    // A song of one order position: it stays at position 0 and starts over after 2 s.
    stand->startRefreshes(14285714, runtime::onRefresh);
    stand->leaveOrderZeroAt = UINT64_MAX;
    stand->loopAt = 2000000000;
    ASSERT_TRUE(runtime::calibrateTickScale(play()));
    EXPECT_NEAR(demoClock.tickScale, 70000 * 227.8 / 140, 200);
}

TEST_F(ClockTest, TickScaleCalibrationGivesUpOnAnOrderThatNeverEnds) {
    // Position 0 for ever, never starting over: once the reading can only give the slowest
    // clock, waiting longer changes nothing.
    stand->startRefreshes(14285714, runtime::onRefresh);
    stand->leaveOrderZeroAt = UINT64_MAX;
    ASSERT_TRUE(runtime::calibrateTickScale(play()));
    EXPECT_EQ(demoClock.tickScale, 8750u);
    EXPECT_LE(demoClock.currentTick, 1824u);
}

TEST_F(ClockTest, TickScaleCalibrationWithoutATickChange) {
    // The module has already left order 0 at the first status read.
    stand->startRefreshes(14285714, runtime::onRefresh);
    ASSERT_TRUE(runtime::calibrateTickScale(play()));
    EXPECT_EQ(demoClock.tickScale, 70000u);
    EXPECT_EQ(demoClock.currentTick, 0u);
}

TEST_F(ClockTest, TickScaleCalibrationReportsAFailedStatusRead) {
    // A handle under which no module plays: the player refuses the status read.
    EXPECT_FALSE(runtime::calibrateTickScale(play() + 1));
    EXPECT_EQ(demoClock.tickScale, 70000u);
}

TEST_F(ClockTest, AResetIsNeverLostToARefreshOnAnotherThread) {
    // Refreshes as fast as a thread can run them, against resets from this one. A reset lost
    // to a refresh that read the count before it and stored it after shows as a count above
    // the refreshes that have run since the reset.
    std::atomic<bool> running{true};
    std::atomic<uint64_t> refreshes{0};
    std::thread timer([&] {
        while (running.load()) {
            runtime::onRefresh();
            refreshes.fetch_add(1);
        }
    });
    int lost = 0;
    for (int reset = 0; reset < 20000; ++reset) {
        // A count well above what a few refreshes after a reset can reach.
        while (demoClock.refreshCount.load() < 64) std::this_thread::yield();
        const uint64_t before = refreshes.load();
        demoClock.refreshCount.store(0);
        const uint32_t count = demoClock.refreshCount.load();
        const uint64_t since = refreshes.load() - before;
        // One more than counted: a refresh may have added and not yet said so.
        if (count > since + 1) ++lost;
    }
    running = false;
    timer.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(ClockTest, WaitNextRefreshPassesTheHookUntilTheCountMoves) {
    stand->startRefreshes(14285714, runtime::onRefresh);
    runtime::waitNextRefresh();
    EXPECT_EQ(demoClock.refreshCount, 1u);
    EXPECT_EQ(stand->waits, 15);
}

}  // namespace
