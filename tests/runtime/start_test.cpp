// Starting part-way through: where a cue of the music stops (the first moment the whole show's
// clock reads the tick, row by row), a cue of a real module through the platform front, and the
// clock a start leaves.
#include "runtime/start.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/clock.h"
#include "runtime/fresh_clock.h"
#include "support/backend/stand_in.h"
#include "support/model_fixtures.h"
#include "support/xm_fixture.h"

namespace {

using runtime::demoClock;

// The rows come at 70000 frames a second, so that 1000 frames are one tick at the clock's
// nominal speed. Its order position 0 lasts 200 nominal ticks, which makes the first
// speed 15946000 / 200 = 79730 (ticks a second x 1000).
constexpr uint64_t kOrigin = 200000;

platform::CueRow row(uint64_t frame, uint32_t position, uint32_t syncs = 0,
                     uint32_t loopCount = 0) {
    return {frame, position, loopCount, syncs};
}

struct CueCase {
    const char* why;
    std::vector<platform::CueRow> rows;
    uint32_t tick;
    uint64_t stop;       // the frame the cue stops at
    uint32_t syncs;      // sync events counted before it
    uint32_t tickScale;  // 0: no anchor passed
};

TEST(StartCue, StopsWhereTheWholeShowsClockFirstReadsTheTick) {
    const CueCase kCases[] = {
        {"before any anchor, at the speed order position 0 gave: 700 x 70000000 / 79730 frames",
         {row(0, 0), row(kOrigin, 1), row(900000, 1)},
         700,
         814575,
         0,
         0},
        {"the W commands on the row that leaves order position 0 are not counted",
         {row(0, 0), row(kOrigin, 1, 2), row(900000, 1)},
         700,
         814575,
         0,
         0},
        {"the song starting over also ends order position 0",
         {row(0, 0), row(100000, 0), row(kOrigin, 0, 0, 1), row(900000, 0, 0, 1)},
         700,
         814575,
         0,
         0},
        {"past the first anchor (read at 2278): its speed, 79730 x 2341.008 / 2278",
         {row(0, 0), row(kOrigin, 1), row(2200000, 1, 1), row(2300000, 1)},
         2400,
         2250406,
         1,
         81935},
        {"an anchor that sets the clock forward past the tick: the anchor's own moment",
         {row(0, 0), row(kOrigin, 1), row(2200000, 1, 1), row(2300000, 1)},
         2300,
         2200000,
         1,
         81935},
        {"reached before an anchor that would set the clock back: the anchor is not passed",
         {row(0, 0), row(kOrigin, 1), row(2300000, 1, 1), row(2400000, 1)},
         2350,
         2263214,
         0,
         0},
        {"events 3 to 8 count without changing the speed of the second anchor",
         {row(0, 0), row(kOrigin, 1), row(2200000, 1, 1), row(4129944, 2, 1), row(4150000, 2, 6),
          row(4300000, 2)},
         4750,
         4191262,
         8,
         83307},
        {"order position 0 not left within the longest wait: the slowest speed from there",
         {row(0, 0), row(1000000, 0), row(1900000, 0), row(3000000, 0)},
         100,
         2700000,
         0,
         0},
    };
    for (const CueCase& c : kCases) {
        SCOPED_TRACE(c.why);
        // As the cue renders: the rows before the stop, each of which may move it.
        runtime::CueClock clock;
        clock.target = c.tick;
        uint64_t stop = UINT64_MAX;
        for (const platform::CueRow& r : c.rows) {
            if (r.frame >= stop) break;
            stop = runtime::followCue(clock, r, 70000);
        }
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(clock.syncs, c.syncs);
        EXPECT_EQ(clock.anchored ? clock.scale : 0u, c.tickScale);
    }
}

TEST(StartCue, ARealModuleIsCuedAndTakesThePlayingOnesPlace) {
    // Order position 0 is pattern 0 (4 rows of 0.12 s), then pattern 1 has a W command on its
    // first row (heard as order position 0 ends, so not counted) and two on its third.
    xmfixture::Song song = xmfixture::makeSong(2);
    song.instruments.push_back(xmfixture::squareInstrument());
    song.addPattern(4).at(0, 0) = {xmfixture::note(4, 0), 1};
    xmfixture::Pattern& second = song.addPattern(8);
    for (const auto& [row, channel] : {std::pair{0, 0}, {2, 0}, {2, 1}}) {
        second.at(row, channel).effect = xmfixture::kSync;
    }
    song.orders = {0, 1};
    fixtures::ScratchDir dir;
    const std::string path = dir.file("cue.xm");
    ASSERT_TRUE(xmfixture::saveXm(song, path));

    standin::install();
    runtimetest::freshClock();
    platform::musicStartup();
    ASSERT_TRUE(platform::musicInit());
    platform::Module* module = platform::musicLoadModule(path.c_str());
    ASSERT_NE(module, nullptr);
    const platform::PlayHandle play = platform::musicPlayModule(module, true);
    ASSERT_NE(play, 0u);

    // Order position 0 lasts 33.6 nominal ticks: the clock runs as fast as it may, and both
    // anchors fall on the third row, the second setting the tick to 4677, past 4000.
    runtime::Cue cue;
    ASSERT_TRUE(runtime::cueMusic(module, 4000, cue));
    EXPECT_EQ(cue.tick, 4000u);
    EXPECT_EQ(cue.syncCount, 2u);
    EXPECT_EQ(cue.tickScale, 560000u) << "eight times the nominal speed at most";
    ASSERT_TRUE(runtime::startAt(cue, play));
    EXPECT_EQ(demoClock.currentTick, 4000u);
    EXPECT_EQ(demoClock.syncCount, 2u);
    EXPECT_FALSE(runtime::startAt(cue, play)) << "a cue plays once";
    platform::musicClose();
}

// The clock before the start (the tick-scale calibration's result, the refresh rate), and
// after it: the tick scale, the refresh count and the tick the next refresh reads. The count
// is the first that reads the cue's tick at the new speed: ceil(tick x rate / scale).
struct ClockBefore {
    uint32_t calibrated;
    uint32_t refreshRate;
};
struct ClockAfter {
    uint32_t tickScale;
    uint32_t refreshCount;
    uint32_t nextTick;
};
struct StartCase {
    const char* why;
    runtime::Cue cue;
    ClockBefore before;
    ClockAfter after;
};

TEST(StartAt, TheClockReadsTheTickAndGoesOnAtTheSpeedOfTheAnchorsPassed) {
    const StartCase kCases[] = {
        {"an anchor passed: its speed", {9930, 9, 71000}, {69000, 60000}, {71000, 8392, 9931}},
        {"no anchor passed: the calibrated speed", {700, 0, 0}, {69000, 70000}, {69000, 711, 701}},
        {"144 Hz: half a tick a refresh", {2000, 1, 70000}, {69000, 144000}, {70000, 4115, 2000}},
    };
    for (const StartCase& c : kCases) {
        SCOPED_TRACE(c.why);
        runtimetest::freshClock();
        demoClock.tickScale = c.before.calibrated;
        demoClock.refreshRate = c.before.refreshRate;
        runtime::setClockAt(c.cue);
        EXPECT_EQ(demoClock.currentTick, c.cue.tick);
        EXPECT_EQ(demoClock.syncCount, c.cue.syncCount);
        EXPECT_EQ(demoClock.tickScale, c.after.tickScale);
        EXPECT_EQ(demoClock.refreshCount, c.after.refreshCount);
        runtime::onRefresh();
        EXPECT_EQ(demoClock.currentTick, c.after.nextTick);
    }
}

TEST(StartAt, OnlyTheEntryHoldingTheTickReplaysFromItsStart) {
    runtimetest::freshClock();
    runtime::setClockAt({9990, 10, 71000});
    // Entry 8 (9930 to 12419) holds the tick; the next entry starts after it.
    EXPECT_EQ(runtime::startedInside(9930), 9990u);
    EXPECT_EQ(runtime::countFrom(9930), 9930u);
    demoClock.currentTick = 12420;
    EXPECT_EQ(runtime::startedInside(12420), 0u);
    EXPECT_EQ(runtime::countFrom(12420), 12420u);
    // Started on an entry's first tick, there is nothing to replay.
    runtime::setClockAt({9930, 9, 71000});
    EXPECT_EQ(runtime::startedInside(9930), 0u);
    EXPECT_EQ(runtime::countFrom(9930), 9930u);
}

}  // namespace
