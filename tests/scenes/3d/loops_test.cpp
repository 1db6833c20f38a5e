// The 3D entries' loops on a stand-in platform whose clock moves one tick per drawn frame:
// which frames are presented, what each loop releases, and Escape.
#include <gtest/gtest.h>

#include "runtime/sceneloop.h"
#include "scenes/3d/loop_platform.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/cave.h"
#include "scenes/closing.h"
#include "scenes/credits.h"
#include "scenes/lattice.h"
#include "scenes/layers.h"
#include "scenes/room.h"
#include "scenes/scenes.h"
#include "scenes/wander.h"
#include "scenes/waves.h"

namespace {

using namespace scenes3dtest;
using loopplatform::platform;

class Loops : public ::testing::Test {
protected:
    void TearDown() override {
        loopplatform::detach();
        scenes::releaseAllScenes();
    }
    const platform::Surface& surface() const { return platform.surface; }
    WorkDir dir;
};

TEST_F(Loops, FlightsHideTheirFirstFrameAndReleaseTheirScene) {
    struct Case {
        const char* name;
        void (*setUp)();
        uint8_t (*loop)(uint32_t, uint32_t);
        uint32_t start;
        int hidden;
        scenes::s3d::Stage* stage;
        bool released;
    };
    const Case cases[] = {
        {"room", scenes::setUpRoom, scenes::roomLoop, 0, 1, &scenes::room::stage, true},
        {"cave", scenes::setUpCave, scenes::caveLoop, 4750, 1, &scenes::cave::stage, false},
        {"wander", scenes::setUpWander, scenes::wanderLoop, 6487, 1, &scenes::wander::stage, true},
        {"lattice", scenes::setUpLattice, scenes::latticeLoop, 9930, 2, &scenes::lattice::stage,
         true},
        {"credits", scenes::setUpCredits, scenes::creditsLoop, 12420, 1, &scenes::credits::stage,
         true},
        {"closing", scenes::setUpClosing, scenes::closingLoop, 14300, 1, &scenes::closing::stage,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        loopplatform::reset(c.start);
        EXPECT_EQ(c.loop(c.start, c.start + 6), 0);
        EXPECT_EQ(platform.drains, 6);
        EXPECT_EQ(surface().presents, 6 - c.hidden);
        EXPECT_EQ(surface().unlocks, 6 - c.hidden);
        // Presented frames were drawn at ticks start + hidden .. start + 5.
        ASSERT_FALSE(surface().presentTicks.empty());
        EXPECT_EQ(surface().presentTicks.front(), c.start + c.hidden);
        EXPECT_EQ(c.stage->ready, !c.released);
        scenes::releaseAllScenes();
    }
}

TEST_F(Loops, EscapeInTheFirstFrameEndsTheLoopWithNothingPresented) {
    scenes::setUpRoom();
    loopplatform::reset(0);
    platform.keys = {'a', 27, 'b'};
    EXPECT_EQ(scenes::roomLoop(0, 2330), 1);
    EXPECT_EQ(platform.drains, 1);
    EXPECT_EQ(surface().presents, 0);
    EXPECT_TRUE(platform.keys.empty()) << "every waiting key is consumed";
    EXPECT_FALSE(scenes::room::stage.ready);
}

TEST_F(Loops, AnEntryEndedBeforeItsFirstFrameStillReleases) {
    scenes::setUpCredits();
    loopplatform::reset(13579);
    EXPECT_EQ(scenes::creditsLoop(12420, 13579), 0);
    EXPECT_EQ(platform.drains, 0);
    EXPECT_FALSE(scenes::credits::stage.ready);
}

TEST_F(Loops, WavesPresentEveryFrameTwiceAndKeepTheirScene) {
    // Set up at load time, long before the entry: the first catch-up counts from there.
    clockAt(8000);
    scenes::setUpWaves();
    loopplatform::reset(8350);
    EXPECT_EQ(scenes::wavesLoop(8350, 8355), 0);
    EXPECT_EQ(platform.drains, 5);
    EXPECT_EQ(surface().presents, 10);
    EXPECT_TRUE(scenes::waves::stage.ready);
    EXPECT_EQ(scenes::waves::state.lastTick, 8354u);
    // The set-up's own update, then one per multiple of 4 from 8004 to 8352.
    EXPECT_EQ(scenes::waves::state.a0, 1 + (8352 - 8004) / 4 + 1);
}

TEST_F(Loops, LayersShowTheFlatPictureThenHoldThenFly) {
    scenes::setUpLayers();
    loopplatform::reset(13580);
    platform.ticksPerWait = 0;  // the hold's keyboard drain alone moves the clock
    EXPECT_EQ(scenes::layersLoop(13580, 13690), 0);
    // One present for the flat picture; the hold waits on the clock; then ten frames, the first
    // of them hidden.
    EXPECT_EQ(platform.waits, 100);
    ASSERT_EQ(surface().presents, 1 + 9);
    EXPECT_EQ(surface().presentTicks[0], 13580u);
    EXPECT_EQ(surface().presentTicks[1], 13681u);
    EXPECT_FALSE(scenes::layers::stage.ready);
}

TEST_F(Loops, EscapeDuringTheFlatPictureEndsTheLayersBeforeAny3DFrame) {
    scenes::setUpLayers();
    loopplatform::reset(13580);
    platform.keys = {27};
    EXPECT_EQ(scenes::layersLoop(13580, 14299), 1);
    EXPECT_EQ(surface().presents, 1);
    EXPECT_EQ(platform.waits, 1);
    EXPECT_FALSE(scenes::layers::stage.ready);
}

TEST_F(Loops, LatticeFlashesOnlyForEventsDuringItsEntry) {
    scenes::setUpLattice();
    loopplatform::reset(10000);
    runtime::demoClock.syncCount.store(9);  // the events before the entry
    scenes::latticeLoop(9930, 10004);
    EXPECT_EQ(scenes::lattice::stage.scene.lightScale, 140.0f);

    scenes::setUpLattice();
    loopplatform::reset(10000);
    platform.syncEvery = 3;  // one event, as the clock reaches 10002
    scenes::latticeLoop(9930, 10004);
    EXPECT_EQ(scenes::lattice::state.lastSync, 1u);
    // Flashed when tick 10002 was counted, decayed once at 10003.
    EXPECT_EQ(scenes::lattice::stage.scene.lightScale, 1025.0f);
}

TEST_F(Loops, ReleasingEverythingTwiceIsHarmless) {
    scenes::setUpRoom();
    scenes::setUpCave();
    scenes::setUpWaves();
    scenes::releaseAllScenes();
    scenes::releaseAllScenes();
    EXPECT_EQ(scenes::room::stage.scene.meshCount, 0);
    EXPECT_EQ(scenes::waves::stage.scene.meshCount, 0);
}

}  // namespace
