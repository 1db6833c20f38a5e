// The scene loops' entry and exit actions, run with the clock already at the end tick (or
// Escape already pressed) so that no frame is drawn: what stays in the frame surface.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/finale.h"
#include "scenes/ripple.h"
#include "scenes/scenes.h"

namespace {

class SceneLoops : public ::testing::Test {
protected:
    void SetUp() override {
        runtime::escapeRequested = 0;
        frame = runtime::lockFrame();
        std::fill(frame, frame + base::kFramePixels, 0x00123456u);
    }
    void TearDown() override { runtime::escapeRequested = 0; }
    void clockAt(uint32_t tick) { runtime::demoClock.currentTick.store(tick); }
    long count(uint32_t pixel) const {
        return std::count(frame, frame + base::kFramePixels, pixel);
    }
    uint32_t* frame = nullptr;
};

TEST_F(SceneLoops, RippleEndsOnBlackAndReleases) {
    clockAt(2979);
    EXPECT_EQ(scenes::rippleLoop(2400, 2979), 0);
    EXPECT_EQ(count(0), base::kFramePixels);
    EXPECT_FALSE(scenes::ripple::state.ready);
}

TEST_F(SceneLoops, EscapeStillEndsTheRippleOnBlack) {
    clockAt(2500);
    runtime::escapeRequested = 1;
    EXPECT_EQ(scenes::rippleLoop(2400, 2979), 1);
    EXPECT_EQ(count(0), base::kFramePixels);
}

TEST_F(SceneLoops, DriftAndContourLeaveTheFrameAlone) {
    clockAt(3669);
    EXPECT_EQ(scenes::driftLoop(2980, 3669), 0);
    clockAt(4749);
    EXPECT_EQ(scenes::contourLoop(3670, 4749), 0);
    EXPECT_EQ(count(0x00123456u), base::kFramePixels);
}

TEST_F(SceneLoops, FinaleTurnsTheFrameWhiteOnEntry) {
    clockAt(15894);
    scenes::finale::state = {0, 0};
    EXPECT_EQ(scenes::finaleLoop(15270, 15894), 0);
    EXPECT_EQ(count(0xFFFFFFFFu), base::kFramePixels);
    EXPECT_EQ(scenes::finale::state.lastTick, 15894u);
}

}  // namespace
