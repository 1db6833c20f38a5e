/*
 * Tests the contour scene against its shared globals: contour::state, its record table and
 * scenes::rippleField. revealMask copies preview pixels whose mask level lies below a threshold
 * set by the sync count. The fixture resets the demo random generator and the state, then sets the
 * scene up from a first map at tick 3670. The tests cover copied distances, stepwise morphing with
 * snapping and byte saturation, choosing a target map by tick, the steps and waves owed by ticks,
 * and a clean first frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/random.h"
#include "scenes/contour.h"
#include "scenes/ripple_field.h"
#include "synthetic.h"

namespace {

namespace contour = scenes::contour;

TEST(ContourMask, RevealCountsFollowTheSyncEvents) {
    std::vector<uint8_t> mask(76800);
    // The 76800 pixels hold 7 × 10971 + 3 of them, so levels 0, 1 and 2 each appear 10972 times.
    // That count is why syncCount 2 reveals 10972 pixels and syncCount 3 reveals twice as many.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i % 7);  // levels 0..6
    // One pixel at level 255 is revealed only at syncCount 257. This is why 256 reveals 76799
    // pixels.
    mask[5] = 255;
    const std::vector<uint32_t> preview(76800, 0x00ABCDEF);
    const struct {
        uint32_t syncCount;
        size_t revealed;
        const char* why;
    } cases[] = {
        {0, 76800, "0 - 1 wraps: everything"},
        {1, 0, "the first event anchored the clock before this entry"},
        {2, 10972, "only level 0"},
        {3, 2 * 10972, "levels 0 and 1"},
        {256, 76799, "every level below 255"},
        {257, 76800, "every level"},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> frame(76800, 0);
        // The frame starts all zero, so counting the preview colour afterwards counts exactly the
        // revealed pixels.
        contour::revealMask(frame.data(), mask.data(), preview.data(), c.syncCount);
        EXPECT_EQ(static_cast<size_t>(std::count(frame.begin(), frame.end(), 0x00ABCDEFu)),
                  c.revealed)
            << c.why;
    }
}

class ContourScene : public ::testing::Test {
protected:
    void SetUp() override {
        base::resetDemoRandom();
        // Each test starts from this state, whatever an earlier test left behind.
        contour::state = {0, 1, 1};
        // The first map cycles through 0..199, so every distance it gives is below 200.
        for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i % 200);
        // setUp takes its distances from this map and records 3670 as the last tick counted.
        contour::setUp(first.data(), 3670);
    }
    void TearDown() override { contour::release(); }
    std::vector<uint8_t> first = std::vector<uint8_t>(76800);
};

TEST_F(ContourScene, DistancesComeFromTheFirstMap) {
    // Every 101st record is checked, spread over the whole frame.
    for (size_t i = 0; i < first.size(); i += 101)
        ASSERT_EQ(contour::table()[i].distance, first[i]);
    EXPECT_EQ(contour::state.lastTick, 3670u);
}

TEST_F(ContourScene, MorphMovesTowardTheTargetAndSnaps) {
    std::vector<uint8_t> target(76800);
    const struct {
        uint8_t from, target;
        uint32_t step;
        uint8_t want;
    } cases[] = {
        {100, 100, 5, 100},  // equal: unchanged
        {100, 103, 5, 103},  // within the step: snaps
        {100, 97, 5, 97},   {100, 120, 5, 105},
        {100, 80, 5, 95},   {250, 255, 200, 255},  // sums past a byte must not wrap
        {5, 0, 200, 0},     {0, 255, 255, 255},
        {255, 0, 255, 0},   {10, 200, 1, 11},
    };
    // table() hands out a const reference; the cast lets the test plant a starting distance for
    // record 42.
    auto& table = const_cast<std::vector<scenes::RippleRecord>&>(contour::table());
    for (const auto& c : cases) {
        table[42].distance = c.from;
        target[42] = c.target;
        // Each call moves the distance by at most step toward the target, landing on the target
        // when the gap is within the step. The 250→255 by 200 and 5→0 by 200 cases show the result
        // saturates at the byte ends.
        contour::morph(target.data(), c.step);
        EXPECT_EQ(contour::table()[42].distance, c.want)
            << int(c.from) << " -> " << int(c.target) << " by " << c.step;
    }
}

TEST_F(ContourScene, TargetMapsThroughTheEntry) {
    const struct {
        uint32_t tick, map;
    } cases[] = {{3670, 1},
                 {3774, 1},
                 {3775, 2},  // no step is owed before 3871, so the morph
                             // starts toward map 2
                 {3974, 2},
                 {3975, 3},
                 {4175, 4},
                 {4375, 0},
                 {4575, 1},
                 {4749, 1}};
    // The expected maps run 1, 2, 3, 4, 0 in 200-tick spans from 3775, and are back to 1 at 4575.
    for (const auto& c : cases) EXPECT_EQ(contour::targetMap(c.tick), c.map) << c.tick;
}

TEST_F(ContourScene, TicksOweMorphStepsOnlyAfter3870AndWavesStartOnTheSecond) {
    // Sets the last tick before calling tick, as the runtime would when counting that tick.
    auto count = [](uint32_t tick) {
        contour::state.lastTick = tick;
        contour::tick();
    };
    count(3671);
    EXPECT_EQ(contour::state.countdown, 0);
    EXPECT_EQ(scenes::rippleField.ring[1], 0) << "no wave yet";
    count(3672);
    EXPECT_EQ(contour::state.countdown, 72) << "seeded: 40 + 33 from the generator, less one";
    EXPECT_EQ(scenes::rippleField.ring[1], 1) << "one pass per tick";
    EXPECT_EQ(scenes::rippleField.brightness[1], scenes::rippleField.brightnessRamp[1]);
    EXPECT_EQ(contour::state.mapStep, 1);
    // Ticks 3871 and 3872 each owe one more morph step, taking mapStep from 1 to 3.
    count(3871);
    count(3872);
    EXPECT_EQ(contour::state.mapStep, 3);
}

TEST_F(ContourScene, FirstFrameShowsNoStaleWaves) {
    // Entry 2 leaves busy tables behind; the set-up quiets them before any tick is counted.
    std::fill(scenes::rippleField.brightness, scenes::rippleField.brightness + 256, 200);
    // setUp runs again after the tables are dirtied, so the test sees whether setUp itself quiets
    // them.
    contour::setUp(first.data(), 3670);
    const std::vector<uint32_t> whot(512 * 422, 0x00FFFFFF);
    const std::vector<uint32_t> overlay(76800, 0x00404040);
    const std::vector<uint8_t> zeros(76800, 0);
    const std::vector<uint32_t> black(76800, 0);
    // Of the five maps only the second is the first map, and the backdrop is black. Any picture
    // colour in the frame would therefore come from the warp image or the overlay.
    contour::Inputs inputs{{whot.data(), 512, 422},
                           overlay.data(),
                           {zeros.data(), first.data(), zeros.data(), zeros.data(), zeros.data()},
                           zeros.data(),
                           black.data()};
    std::vector<uint32_t> frame(76800, 0);
    // The frame comes right after set-up, before any tick has run.
    contour::drawFrame(frame.data(), inputs, 1);
    EXPECT_EQ(contour::state.mapStep, 0) << "the owed step is applied and cleared";
    EXPECT_EQ(contour::table()[300].distance, first[300]) << "the first target is the first map";
    for (uint32_t p : frame) ASSERT_EQ(p, 0x00101010u) << "the backdrop a quarter in, no whot";
}

}  // namespace
