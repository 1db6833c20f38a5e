// The endless lattice: the fold of the camera into its cell, one flash per changed sync count,
// the opening field of view, the end fade, and the lights that travel with the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/lattice.h"
#include "scenes/scenes.h"

namespace {

using namespace scenes3dtest;
using scenes::lattice::stage;
using scenes::lattice::state;

TEST(LatticeFold, KeepsTheCameraInTheCellAroundTheOrigin) {
    struct Case {
        float x, want;
    };
    // The cell is the half-open range [-32.5, 32.5) and repeats every 65 units. For example, 97.5
    // - 130 = -32.5, -32.6 + 65 = 32.4, and 650.25 - 650 = 0.25.
    const Case cases[] = {
        {0.0f, 0.0f},    {32.4f, 32.4f},   {32.5f, -32.5f},  {-32.5f, -32.5f}, {-32.6f, 32.4f},
        {97.5f, -32.5f}, {100.0f, -30.0f}, {-100.0f, 30.0f}, {650.25f, 0.25f}, {-650.25f, -0.25f},
    };
    for (const Case& c : cases) {
        const float got = scenes::lattice::fold(c.x);
        EXPECT_NEAR(got, c.want, 1e-4) << c.x;
        EXPECT_GE(got, -32.5f);
        EXPECT_LT(got, 32.5f);
    }
    EXPECT_EQ(scenes::lattice::fold(32.5f), -32.5f);
}

TEST(LatticeFold, WildCoordinatesStillEndTheFold) {
    // Subtracting 65 no longer changes a float this large: the fold must not loop for ever.
    for (float x : {3.0e9f, -7.5e12f, 1.0e30f}) {
        const float got = scenes::lattice::fold(x);
        EXPECT_GE(got, -32.5f) << x;
        EXPECT_LT(got, 32.5f) << x;
    }
    // An infinite coordinate gives 0 instead of a value inside the range.
    EXPECT_EQ(scenes::lattice::fold(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(LatticeFold, StepsBackAlongTheAxisTheViewMostlyFollows) {
    model::Vec3 eye = {40.0f, -40.0f, 10.0f};
    // x folds 40 to -25, y folds -40 to 25, and z 10 is already in the cell. Only x, the largest
    // part of the direction, then steps 130 back against the direction's sign.
    scenes::lattice::foldEye(eye, {0.8f, 0.1f, -0.59f});
    EXPECT_EQ(eye.x, -25.0f - 130.0f);
    EXPECT_EQ(eye.y, 25.0f);
    EXPECT_EQ(eye.z, 10.0f);
    eye = {0.0f, 0.0f, 0.0f};
    scenes::lattice::foldEye(eye, {0.0f, -0.75f, 0.661f});
    // The largest part of the direction is y = -0.75, so y steps 130 the other way, from 0 to 130.
    EXPECT_EQ(eye.y, 130.0f);
    EXPECT_EQ(eye.z, 0.0f) << "0.661 is below the diagonal";
}

TEST(LatticeFlash, OneFlashPerChangedSyncCount) {
    // `lastSync` matches the count passed next, so the first tick does not flash and the scale
    // stays at its rest level of 140.
    stage.scene.lightScale = scenes::lattice::kRestScale;
    state.lastSync = 9;
    scenes::lattice::tick(9);
    EXPECT_EQ(stage.scene.lightScale, 140.0f);
    // Two events between frames: the count moved from 9 to 11, one flash.
    scenes::lattice::tick(11);
    // A flash sets the scale to 1040. Each later tick with the same count takes off 15: 1040,
    // 1025, 1010.
    EXPECT_EQ(stage.scene.lightScale, 1040.0f);
    scenes::lattice::tick(11);
    scenes::lattice::tick(11);
    EXPECT_EQ(stage.scene.lightScale, 1010.0f);
    // The next event flashes again from wherever the decay is.
    scenes::lattice::tick(12);
    EXPECT_EQ(stage.scene.lightScale, 1040.0f);
    for (int i = 0; i < 100; ++i) scenes::lattice::tick(12);
    EXPECT_EQ(stage.scene.lightScale, 140.0f) << "the decay stops at the rest level";
    stage.scene.lightScale = 150.0f;
    // The decay only runs while the scale is above 140, so 150 drops once to 135 and stops there.
    scenes::lattice::tick(12);
    scenes::lattice::tick(12);
    EXPECT_EQ(stage.scene.lightScale, 135.0f) << "it stops between 126 and 140";
}

TEST(LatticeFlash, ACatchUpReadsTheSyncCountOnce) {
    stage.scene.lightScale = 140.0f;
    state.lastSync = 3;
    state.lastTick = 10000;
    // Four ticks behind the clock, so `catchUp` calls `tick` four times.
    clockAt(10004);
    runtime::demoClock.syncCount.store(4);
    const uint32_t s = runtime::syncCount();
    // `s` is read once before the catch-up, so only the first call sees a changed count. That call
    // flashes to 1040 and the other three decay it by 3 * 15.
    runtime::catchUp(state.lastTick, [s] { scenes::lattice::tick(s); });
    EXPECT_EQ(state.lastSync, 4u);
    EXPECT_EQ(stage.scene.lightScale, 1040.0f - 3 * 15.0f);
    // The sync count is a global of the runtime, so it is put back to 0 for the tests that follow.
    runtime::demoClock.syncCount.store(0);
}

TEST(LatticeView, OpensFromATenthToTwiceTheFieldOfView) {
    using scenes::lattice::fieldScale;
    // The scale is sin(t * pi / 60) * 1.9 + 0.1. It starts at 0.1 and reaches 2.0 at t = 30, where
    // the sine is 1. Any later t holds 2.0.
    EXPECT_EQ(fieldScale(0.0f), 0.1f);
    EXPECT_EQ(fieldScale(15.0f),
              static_cast<float>(std::sin(15.0 * std::numbers::pi / 60.0) * 1.9 + 0.1));
    EXPECT_EQ(fieldScale(30.0f), 2.0f);
    EXPECT_EQ(fieldScale(30.5f), 2.0f);
    EXPECT_EQ(fieldScale(900.0f), 2.0f);
}

TEST(LatticeLights, TravelWithTheCamera) {
    WorkDir dir;
    scenes::setUpLattice();
    // Seven lights from the set-up itself, because the directory holds no model.
    ASSERT_EQ(stage.scene.lightCount, 7);
    const model::Vec3 p = {10.0f, -5.0f, 2.0f};
    const model::Vec3 d = {0.0f, 1.0f, 0.0f};
    // Placed at t = 0 around camera position `p`, looking along +y.
    scenes::lattice::placeLights(p, d, 0.0f);
    const model::Light* l = stage.scene.lights.data();
    const double e = 1e-6;
    // Each expected value is summed in double and then narrowed, because the comparisons are
    // exact. Every light carries the small offset `e`.
    EXPECT_EQ(l[0].position.x, float(10.0 + e));
    EXPECT_EQ(l[0].position.y, float(-5.0 + 3.001 + e));
    // At t = 0 every sine is 0 and every cosine 1.
    EXPECT_EQ(l[1].position.y, float(-5.0 + 100.0 + e - 150.0));
    EXPECT_EQ(l[4].position.x, float(10.0 + e - 40.0));
    EXPECT_EQ(l[4].position.y, float(-5.0 + 100.0 + e - 80.0));
    EXPECT_EQ(l[5].position.y, float(-5.0 + 100.0 + e - 80.0));
    EXPECT_EQ(l[6].position.z, float(2.0 + e - 60.0));
    EXPECT_EQ(l[0].colour.z, 0.145f);
    EXPECT_EQ(l[6].colour.x, 0.02f);
    scenes::releaseAllScenes();
}

TEST(LatticeLights, EndFadeOverridesTheFlash) {
    WorkDir dir;
    scenes::setUpLattice();
    std::vector<uint32_t> frame(base::kFramePixels);
    stage.scene.lightScale = 1040.0f;
    // 75 ticks into the fade, the flash of 1040 is replaced by 110 - 54 = 56. The light colours
    // drop by 75/150 of 0.07 and 0.1.
    clockAt(12270 + 75);
    scenes::lattice::drawFrame(frame.data());
    EXPECT_EQ(stage.scene.lightScale, 110.0f - 54.0f);
    EXPECT_EQ(stage.scene.lights[0].colour.x, float(0.095 - 75 * 0.07 / 150));
    EXPECT_EQ(stage.scene.lights[0].colour.z, float(0.145 - 75 * 0.1 / 150));
    // One tick before 12420 the scale is 2.
    clockAt(12419);
    scenes::lattice::drawFrame(frame.data());
    EXPECT_EQ(stage.scene.lightScale, 2.0f);
    clockAt(12500);  // a frame far too late stays dark instead of wrapping
    scenes::lattice::drawFrame(frame.data());
    EXPECT_EQ(stage.scene.lightScale, 0.0f);
    clockAt(12270);
    stage.scene.lightScale = 500.0f;
    scenes::lattice::drawFrame(frame.data());
    EXPECT_EQ(stage.scene.lightScale, 500.0f) << "the fade starts after tick 12270";
    scenes::releaseAllScenes();
}

TEST(LatticeLights, FileLightsAreLeftAloneByTheFrame) {
    // The frame moves the seven lights the scene adds, even behind lights of the file's own.
    WorkDir dir;
    // A model with one light of its own, which comes first in the light list.
    fixtures::writeFile(dir.file("matrix.3ds"), fixtures::modelBytes(squareModel({frontLight()})));
    scenes::setUpLattice();
    ASSERT_EQ(stage.scene.lightCount, 8);
    scenes::lattice::placeLights({0, 0, 0}, {1, 0, 0}, 0.0f);
    // The file's light keeps its own position, while `placeLights` moves lights 1 to 7.
    EXPECT_EQ(stage.scene.lights[0].position.y, -60.0f);
    EXPECT_EQ(stage.scene.lights[1].position.x, float(3.001 + 1e-6));
    scenes::releaseAllScenes();
}

}  // namespace
