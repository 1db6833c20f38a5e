// The whole program flow under the offline backend, with stand-in scenes that follow the
// scene-loop protocol and present plain frames: the loading screen, the clock's anchors as
// frames.csv records them, and the fade-out.
#include "show/flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/fresh_clock.h"
#include "runtime/sceneloop.h"
#include "show/test_module.h"
#include "support/png_io.h"
#include "support/program_runner.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A frame that changes with the tick and the entry, in all three colour bytes.
uint8_t standIn(uint32_t start, uint32_t end) {
    uint32_t lastTick = runtime::currentTick();
    while (runtime::sceneRunning(end)) {
        runtime::catchUp(lastTick);
        uint32_t* frame = runtime::lockFrame();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                frame[y * kWidth + x] =
                    ((x + lastTick) & 0xFF) << 16 | ((y + start) & 0xFF) << 8 | ((x ^ y) & 0xFF);
            }
        }
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    return runtime::escapeRequested;
}

// The cave's set-up draws over the loading screen; the redraw must restore it.
void drawOverLoadingScreen() {
    uint32_t* frame = runtime::lockFrame();
    for (int i = 0; i < kWidth * kHeight; ++i) frame[i] = 0x00FF00FF;
}

// Unlike the show, no gap after the first entry: event 1 falls where the show has its gap.
const show::TimelineEntry kTimeline[] = {
    {standIn, 0, 2399},
    {standIn, 2400, 4749},
    {standIn, 4750, 8500},
};

// A module in the show's shape with its events placed where a clock of 227.8 ticks per 27 rows
// expects them (8.437 ticks per row): 1 near 2341, 2 near 4677, 3-8 before 4745, 9 near 8338,
// then 10 and 11 on one row.
bool saveAnchoredModule(const std::string& path) {
    programtest::TestModule module;
    module.musicPatterns = 16;
    module.syncs = {{277, 0}, {554, 1}, {556, 0}, {557, 0}, {558, 0}, {559, 0},
                    {560, 0}, {561, 0}, {988, 2}, {996, 1}, {996, 2}};
    return programtest::saveTestModule(module, path);
}

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(data.path().empty());
        ASSERT_TRUE(saveAnchoredModule(data.file("hudba.xm")));

        picture.resize(kWidth * kHeight);
        for (int i = 0; i < kWidth * kHeight; ++i)
            picture[i] = static_cast<uint8_t>(i * 31 + i / kWidth);
        for (uint32_t i = 0; i < 256; ++i) palette.push_back((i * 0x00030507u) & 0x00FFFFFF);
        ASSERT_TRUE(
            fixtures::writePalettePng(data.file("load.png"), kWidth, kHeight, picture, palette));
    }

    int runShow() {
        platform::Options options;
        options.offline = true;
        options.dataDir = data.path();
        options.framesDir = out.file("frames");
        // A refresh well below the frame rate: the frame after an event shows the anchor
        // before the next refresh moves the clock on.
        options.refreshMilliHz = 10000;
        options.fps = 30;
        if (!platform::startPlatform(options)) return -1;
        const show::Show show{kTimeline, drawOverLoadingScreen, nullptr, nullptr, nullptr};
        const int code = show::runProgram(options, show);
        EXPECT_TRUE(platform::stopPlatform());
        return code;
    }

    programtest::TempDir data, out;
    std::vector<uint8_t> picture;
    std::vector<uint32_t> palette;
};

TEST_F(FlowTest, LoadingClockAnchorsAndFadeOut) {
    ASSERT_EQ(runShow(), 0);
    const std::string frames = out.file("frames");
    const std::vector<programtest::FrameRow> rows = programtest::frameRows(frames);
    // Show, first block, two blocks after the redraw, two set-up groups, two calibrations.
    constexpr int kLoadingFrames = 1 + 1 + 2 + 2 + 2;
    ASSERT_GT(rows.size(), static_cast<size_t>(kLoadingFrames + 63));

    {
        SCOPED_TRACE("after loading: the picture with six blocks from its top edge");
        fixtures::PngPicture last;
        ASSERT_TRUE(fixtures::readPng(programtest::framePath(frames, kLoadingFrames - 1), last));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool block = x >= 309 && x <= 317 && y >= 15 && y < 99 && (y - 15) % 14 < 9;
                const int sourceY = block ? 1 + (y - 15) % 14 : y;
                ASSERT_EQ(last.pixels[y * kWidth + x], palette[picture[sourceY * kWidth + x]])
                    << x << "," << y;
            }
        }
    }

    {
        SCOPED_TRACE("the clock in the show's frames");
        const std::vector<programtest::FrameRow> show(rows.begin() + kLoadingFrames,
                                                      rows.end() - 63);
        ASSERT_FALSE(show.empty());
        EXPECT_LT(show.front().tick, 20u) << "the timeline starts from tick 0";
        EXPECT_EQ(show.front().syncCount, 0u) << "the W in the count-in is not counted";
        EXPECT_EQ(show.back().syncCount, 11u);
        EXPECT_GE(show.back().tick, 8450u);
        EXPECT_LT(show.back().tick, 8500u);
        const struct { uint32_t event, tick; } kAnchors[] = {{1, 2341}, {2, 4677}, {9, 8338}};
        for (const auto& anchor : kAnchors) {
            size_t i = 0;
            while (i < show.size() && show[i].syncCount < anchor.event) ++i;
            ASSERT_LT(i, show.size()) << "event " << anchor.event;
            EXPECT_EQ(show[i].syncCount, anchor.event);
            EXPECT_EQ(show[i].tick, anchor.tick) << "frame " << show[i].index;
        }
        std::vector<bool> seen(12, false);
        for (size_t i = 0; i < show.size(); ++i) {
            seen[show[i].syncCount] = true;
            if (i == 0) continue;
            const programtest::FrameRow& a = show[i - 1];
            const programtest::FrameRow& b = show[i];
            EXPECT_GE(b.syncCount, a.syncCount);
            const bool anchorBetween = (a.syncCount < 1 && b.syncCount >= 1) ||
                                       (a.syncCount < 2 && b.syncCount >= 2) ||
                                       (a.syncCount < 9 && b.syncCount >= 9);
            if (!anchorBetween) {
                EXPECT_GE(b.tick, a.tick) << "frame " << b.index;
            }
        }
        for (uint32_t event : {1, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_TRUE(seen[event]) << event;
    }

    {
        SCOPED_TRACE("the fade-out: 63 presents of the last frame scaled by 4 x level / 256");
        const int last = static_cast<int>(rows.size()) - 64;
        fixtures::PngPicture before;
        ASSERT_TRUE(fixtures::readPng(programtest::framePath(frames, last), before));
        for (int step = 1; step <= 63; ++step) {
            fixtures::PngPicture frame;
            ASSERT_TRUE(fixtures::readPng(programtest::framePath(frames, last + step), frame));
            const uint32_t weight = 4 * (64 - step);
            for (size_t i = 0; i < frame.pixels.size(); ++i) {
                uint32_t want = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    want |= (((before.pixels[i] >> shift) & 0xFF) * weight >> 8) << shift;
                }
                ASSERT_EQ(frame.pixels[i], want) << "step " << step << " pixel " << i;
            }
        }
    }
}

}  // namespace

namespace {

// What a 3D scene would read at each of its frames, with what the clock was doing then.
struct Reading {
    uint32_t entryStart;
    long double tick;  // preciseTick(entryStart)
    uint64_t cycles;   // the cycle counter (virtual nanoseconds)
    uint64_t lastRefreshCycles;
    uint32_t tickScale;
};
std::vector<Reading> readings;

uint8_t recordingLoop(uint32_t start, uint32_t end) {
    while (runtime::sceneRunning(end)) {
        const long double tick = runtime::preciseTick(start);
        readings.push_back({start, tick, platform::readCycleCounter(),
                            runtime::demoClock.lastRefreshCycles.load(),
                            runtime::demoClock.tickScale.load()});
        runtime::lockFrame();
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    return runtime::escapeRequested;
}

// Each anchor falls inside an entry.
const show::TimelineEntry kRecordingTimeline[] = {
    {recordingLoop, 0, 2399},
    {recordingLoop, 2400, 4749},
    {recordingLoop, 4750, 8500},
};

TEST(FractionalClock, NeverGoesBackAndStaysWithinHalfATickOfStraightTime) {
    // Frames at 50 a second are more than a tick apart, so a reading that strays at most half
    // a tick either way cannot fall below the one before; and no rate below is a whole
    // multiple of 50, so frames fall at every point between two refreshes. Away from 70 Hz a
    // refresh is no longer about one tick, and the fraction since the last refresh must count
    // in the refresh's own share of a tick.
    for (uint32_t rate : {70000u, 144000u, 240000u, 165000u, 59940u}) {
        SCOPED_TRACE(rate);
        programtest::TempDir data;
        ASSERT_TRUE(saveAnchoredModule(data.file("hudba.xm")));
        // The flow of an earlier case has moved the clock on.
        runtimetest::freshClock();
        readings.clear();
        readings.reserve(20000);
        platform::Options options;
        options.offline = true;
        options.dataDir = data.path();
        options.refreshMilliHz = rate;
        options.fps = 50;
        ASSERT_TRUE(platform::startPlatform(options));
        const show::Show show{kRecordingTimeline, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(show::runProgram(options, show), 0);
        EXPECT_TRUE(platform::stopPlatform());
        ASSERT_GT(readings.size(), 6000u);

        // Stretches of one entry at one clock speed. An anchor pulls the clock onto the music,
        // back or forward, setting the tick at once and the speed from the next refresh on;
        // the readings before that refresh belong to neither stretch's line.
        size_t stretches = 0;
        for (size_t begin = 0; begin < readings.size();) {
            size_t end = begin + 1;
            while (end < readings.size() &&
                   readings[end].entryStart == readings[begin].entryStart &&
                   readings[end].tickScale == readings[begin].tickScale)
                ++end;
            size_t first = begin;
            if (begin > 0 && readings[begin - 1].entryStart == readings[begin].entryStart) {
                while (first < end &&
                       readings[first].lastRefreshCycles == readings[begin].lastRefreshCycles)
                    ++first;
            }
            long double lowest = 1e30L, highest = -1e30L;
            for (size_t i = first; i < end; ++i) {
                const Reading& r = readings[i];
                // Straight-line time: tickScale / 1000 ticks a second.
                const long double deviation =
                    r.tick - static_cast<long double>(r.cycles) * r.tickScale * 1e-12L;
                lowest = std::min(lowest, deviation);
                highest = std::max(highest, deviation);
                if (i > first) {
                    EXPECT_GE(r.tick, readings[i - 1].tick)
                        << "entry " << r.entryStart << ", reading " << i << " reads earlier";
                }
            }
            if (end - first > 20) {
                ++stretches;
                // Half a tick either way about the middle, and a little for the cycle
                // calibration's 101 periods and the nominal speed of the fraction.
                EXPECT_LE(highest - lowest, 1.05L) << "entry " << readings[begin].entryStart
                                                   << " at scale " << readings[begin].tickScale;
            }
            begin = end;
        }
        EXPECT_EQ(stretches, 6u) << "each entry, and each after an anchor in it";
    }
}

}  // namespace
