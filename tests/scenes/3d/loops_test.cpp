// The 3D entries' loops on the stand-in backend, with a clock that moves one tick per drawn
// frame: which frames are presented, what each loop releases, and Escape.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/frame.h"
#include "base/random.h"
#include "platform/backend.h"
#include "runtime/sceneloop.h"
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
#include "support/backend/stand_in.h"
#include "support/picture_hash.h"

namespace {

using namespace scenes3dtest;

class Loops : public ::testing::Test {
protected:
    // A fresh stand-in whose clock moves at the end of every keyboard drain (once per drawn
    // frame) and at every wait pass; the clock at `tick`, sync count 0, no Escape; a display
    // attached as the frame surface, its presents recording the clock.
    void reset(uint32_t tick) {
        runtime::attachFrameSurface(nullptr);
        display.reset();
        stand = &standin::install();
        ticksPerFrame = 1;
        ticksPerWait = 1;
        syncEvery = 0;
        stand->onDrain = [this] { advance(ticksPerFrame); };
        stand->onWait = [this] { advance(ticksPerWait); };
        runtime::demoClock.currentTick.store(tick);
        runtime::demoClock.syncCount.store(0);
        runtime::demoClock.cyclesPerTick.store(0);
        runtime::escapeRequested = 0;
        platform::attachClock(&runtime::demoClock.currentTick, &runtime::demoClock.syncCount);
        display = std::make_unique<standin::Display>(*stand);
        runtime::attachFrameSurface(display->surface());
    }
    void advance(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i) {
            const uint32_t tick = runtime::demoClock.currentTick.load() + 1;
            runtime::demoClock.currentTick.store(tick);
            if (syncEvery != 0 && tick % syncEvery == 0) runtime::demoClock.syncCount.fetch_add(1);
        }
    }
    void TearDown() override {
        runtime::attachFrameSurface(nullptr);
        runtime::escapeRequested = 0;
        display.reset();
        platform::attachClock(nullptr, nullptr);
        scenes::releaseAllScenes();
    }
    WorkDir dir;
    standin::Backend* stand = nullptr;
    std::unique_ptr<standin::Display> display;
    uint32_t ticksPerFrame = 1;  // added to the clock when a drain finds no more keys
    uint32_t ticksPerWait = 1;   // added by each wait pass
    uint32_t syncEvery = 0;      // when not 0, the sync count grows at every such tick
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
        reset(c.start);
        EXPECT_EQ(c.loop(c.start, c.start + 6), 0);
        EXPECT_EQ(stand->drains, 6);
        EXPECT_EQ(stand->presents, 6 - c.hidden);
        EXPECT_EQ(stand->unlocks, 6 - c.hidden);
        // Presented frames were drawn at ticks start + hidden .. start + 5.
        ASSERT_FALSE(stand->presentTicks.empty());
        EXPECT_EQ(stand->presentTicks.front(), c.start + c.hidden);
        EXPECT_EQ(c.stage->ready, !c.released);
        scenes::releaseAllScenes();
    }
}

TEST_F(Loops, EscapeInTheFirstFrameEndsTheLoopWithNothingPresented) {
    scenes::setUpRoom();
    reset(0);
    stand->keys = {'a', 27, 'b'};
    EXPECT_EQ(scenes::roomLoop(0, 2330), 1);
    EXPECT_EQ(stand->drains, 1);
    EXPECT_EQ(stand->presents, 0);
    EXPECT_TRUE(stand->keys.empty()) << "every waiting key is consumed";
    EXPECT_FALSE(scenes::room::stage.ready);
}

TEST_F(Loops, AnEntryEndedBeforeItsFirstFrameStillReleases) {
    scenes::setUpCredits();
    reset(13579);
    EXPECT_EQ(scenes::creditsLoop(12420, 13579), 0);
    EXPECT_EQ(stand->drains, 0);
    EXPECT_FALSE(scenes::credits::stage.ready);
}

TEST_F(Loops, WavesPresentEveryFrameTwiceAndKeepTheirScene) {
    // Set up at load time, long before the entry: the first catch-up counts from there.
    clockAt(8000);
    scenes::setUpWaves();
    reset(8350);
    EXPECT_EQ(scenes::wavesLoop(8350, 8355), 0);
    EXPECT_EQ(stand->drains, 5);
    EXPECT_EQ(stand->presents, 10);
    EXPECT_TRUE(scenes::waves::stage.ready);
    EXPECT_EQ(scenes::waves::state.lastTick, 8354u);
    // The set-up's own update, then one per multiple of 4 from 8004 to 8352.
    EXPECT_EQ(scenes::waves::state.a0, 1 + (8352 - 8004) / 4 + 1);
}

TEST_F(Loops, LayersShowTheFlatPictureThenHoldThenFly) {
    scenes::setUpLayers();
    reset(13580);
    ticksPerWait = 0;  // the hold's keyboard drain alone moves the clock
    EXPECT_EQ(scenes::layersLoop(13580, 13690), 0);
    // One present for the flat picture; the hold waits on the clock; then ten frames, the first
    // of them hidden.
    EXPECT_EQ(stand->waits, 100);
    ASSERT_EQ(stand->presents, 1 + 9);
    EXPECT_EQ(stand->presentTicks[0], 13580u);
    EXPECT_EQ(stand->presentTicks[1], 13681u);
    EXPECT_FALSE(scenes::layers::stage.ready);
}

TEST_F(Loops, EscapeDuringTheFlatPictureEndsTheLayersBeforeAny3DFrame) {
    scenes::setUpLayers();
    reset(13580);
    stand->keys = {27};
    EXPECT_EQ(scenes::layersLoop(13580, 14299), 1);
    EXPECT_EQ(stand->presents, 1);
    EXPECT_EQ(stand->waits, 1);
    EXPECT_FALSE(scenes::layers::stage.ready);
}

TEST_F(Loops, LatticeFlashesOnlyForEventsDuringItsEntry) {
    scenes::setUpLattice();
    reset(10000);
    runtime::demoClock.syncCount.store(9);  // the events before the entry
    scenes::latticeLoop(9930, 10004);
    EXPECT_EQ(scenes::lattice::stage.scene.lightScale, 140.0f);

    scenes::setUpLattice();
    reset(10000);
    syncEvery = 3;  // one event, as the clock reaches 10002
    scenes::latticeLoop(9930, 10004);
    EXPECT_EQ(scenes::lattice::state.lastSync, 1u);
    // Flashed when tick 10002 was counted, decayed once at 10003.
    EXPECT_EQ(scenes::lattice::stage.scene.lightScale, 1025.0f);
}

// An offline run started at a later tick sees none of the frames before it: each loop leaves
// their drawing out but must present, from the first frame seen on, the pictures it presents
// when every frame is seen, and leave the frame surface as it does for the next entry.
TEST_F(Loops, FramesNobodySeesLeaveTheSamePicturesForThoseSeenAfter) {
    struct Case {
        const char* name;
        void (*setUp)();
        uint8_t (*loop)(uint32_t, uint32_t);
        uint32_t start, end;
    };
    const Case cases[] = {
        {"room", scenes::setUpRoom, scenes::roomLoop, 0, 12},
        {"cave", scenes::setUpCave, scenes::caveLoop, 4750, 4762},
        {"wander", scenes::setUpWander, scenes::wanderLoop, 6487, 6499},
        {"waves, each frame presented twice", scenes::setUpWaves, scenes::wavesLoop, 8350, 8362},
        // The lattice folds its camera away from the square: black frames, the loop's path only.
        {"lattice", scenes::setUpLattice, scenes::latticeLoop, 9930, 9942},
        {"credits", scenes::setUpCredits, scenes::creditsLoop, 12420, 12432},
        // No layer pictures here either: the loop's path through its hold.
        {"layers, through the hold", scenes::setUpLayers, scenes::layersLoop, 13670, 13690},
        {"closing", scenes::setUpClosing, scenes::closingLoop, 14300, 14312},
    };
    // The flights pass the lit square fast enough that every frame differs.
    for (const char* stem : {"izba1", "jaskyna", "ambient", "matrix", "creditz", "koniec"}) {
        const std::string name = stem;
        fixtures::writeFile(dir.file(name + ".3ds"),
                            fixtures::modelBytes(squareModel({frontLight()})));
        writePath(dir.file(name + ".3pz"), 21, 300.0);
        writeLightPath(dir.file(name + ".3lz"), 21, 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Run {
            std::vector<uint64_t> seen;
            uint64_t left;  // the surface the next entry finds
        };
        const auto run = [&c, this](int64_t seenFrom) {
            base::resetDemoRandom();
            clockAt(c.start - 10);
            c.setUp();
            reset(c.start);
            // Time passes as offline, with the presents: a frame presented twice can be
            // unseen the first time and seen the second.
            ticksPerFrame = 0;
            stand->onPresent = [this] { advance(1); };
            platform::sliceFrom(seenFrom);
            platform::timelineStarted();
            c.loop(c.start, c.end);
            const uint32_t* pixels = display->pixels();
            Run result{stand->seenPictures, fixtures::pictureHash(std::vector<uint32_t>(
                                                pixels, pixels + base::kFramePixels))};
            platform::sliceFrom(-1);
            scenes::releaseAllScenes();
            return result;
        };
        const Run whole = run(0);
        const Run slice = run(c.start + 5);
        ASSERT_FALSE(slice.seen.empty());
        ASSERT_LT(slice.seen.size(), whole.seen.size());
        const std::vector<uint64_t> tail(
            whole.seen.end() - static_cast<ptrdiff_t>(slice.seen.size()), whole.seen.end());
        EXPECT_EQ(slice.seen, tail);
        EXPECT_EQ(slice.left, whole.left);
        const Run unseen = run(c.end + 1);
        EXPECT_TRUE(unseen.seen.empty());
        EXPECT_EQ(unseen.left, whole.left) << "the last frame is drawn for the next entry";
    }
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
