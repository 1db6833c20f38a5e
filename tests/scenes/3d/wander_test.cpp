// The scene with wandering lights: the zoom of the field of view, the ten added lights (drawn
// from the shared random sequence, moved by the scene alone), and the release of the cave.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/frame.h"
#include "base/random.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/cave.h"
#include "scenes/scenes.h"
#include "scenes/wander.h"

namespace {

using namespace scenes3dtest;
using scenes::wander::stage;
using scenes::wander::wanderers;

// Each test writes the "ambient" model and tracks into its own scratch directory and sets the
// scene up there; TearDown releases every scene so the shared stage and wanderers start over in
// the next test.
class Wander : public ::testing::Test {
protected:
    void TearDown() override { scenes::releaseAllScenes(); }
    // keys: 1863 makes the track time equal the ticks since the entry's start.
    void setUp(int keys, int trackLights = 1) {
        fixtures::writeFile(dir.file("ambient.3ds"),
                            fixtures::modelBytes(squareModel({frontLight()})));
        writePath(dir.file("ambient.3pz"), keys);
        writeLightPath(dir.file("ambient.3lz"), keys, trackLights);
        base::resetDemoRandom();
        scenes::setUpWander();
    }
    WorkDir dir;
    std::vector<uint32_t> frame = std::vector<uint32_t>(base::kFramePixels);
};

// zoomAt is 1 up to 100, rises linearly to 1.25 at 200, e.g. 150 gives 1 + 50 / 100 * 0.25 =
// 1.125, and holds 1.25 after.
TEST(WanderZoom, WidensByAQuarterOverTheMiddleOfThePath) {
    using scenes::wander::zoomAt;
    EXPECT_EQ(zoomAt(0.0f), 1.0f);
    EXPECT_EQ(zoomAt(99.99f), 1.0f);
    EXPECT_EQ(zoomAt(100.0f), 1.0f);
    EXPECT_EQ(zoomAt(150.0f), 1.125f);
    EXPECT_EQ(zoomAt(199.5f), static_cast<float>(1.0 + 99.5 / 100.0 * 0.25));
    EXPECT_EQ(zoomAt(200.0f), 1.25f);
    EXPECT_EQ(zoomAt(1500.0f), 1.25f);
}

TEST_F(Wander, FieldOfViewFollowsTheZoom) {
    // With 1863 keys the track time equals the ticks since kStart, so each case's T is the zoom
    // argument itself.
    setUp(1863);
    struct Case {
        uint32_t T;
        double zoom;
    };
    for (const Case c : {Case{0, 1.0}, Case{100, 1.0}, Case{150, 1.125}, Case{200, 1.25}}) {
        clockAt(scenes::wander::kStart + c.T);
        scenes::wander::drawFrame(frame.data());
        // The set-up fields of view, pi / 3 across and pi / 4 down, are scaled by the zoom in
        // double and rounded to float once.
        EXPECT_EQ(stage.view.fovX, static_cast<float>(1.0471975511965976 * c.zoom)) << c.T;
        EXPECT_EQ(stage.view.fovY, static_cast<float>(0.7853981633974483 * c.zoom)) << c.T;
    }
    // At the entry's start the fields of view are the set-up values.
    clockAt(scenes::wander::kStart);
    scenes::wander::drawFrame(frame.data());
    EXPECT_EQ(stage.view.fovX, 1.0471976f);
    EXPECT_EQ(stage.view.fovY, 0.7853982f);
}

TEST_F(Wander, RecordsAreDrawnInTheTablesOrder) {
    setUp(21);
    // Resetting again replays the draws set-up consumed: nine per record, in the order heading,
    // period, phase, bob, swing, turn rate, red, green, blue.
    base::resetDemoRandom();
    for (int i = 0; i < scenes::wander::kWanderers; ++i) {
        SCOPED_TRACE(i);
        uint32_t r[9];
        for (uint32_t& v : r) v = static_cast<uint32_t>(base::demoRandom());
        const scenes::wander::Wanderer& w = wanderers[i];
        // Periods fall in 200..399, and the phase is drawn below the record's own period.
        const uint32_t period = r[1] % 200 + 200;
        EXPECT_EQ(w.heading, static_cast<float>((r[0] % 360) * std::numbers::pi / 180.0));
        EXPECT_EQ(w.period, period);
        EXPECT_EQ(w.phase, r[2] % period);
        EXPECT_EQ(w.bob, int32_t(r[3] % 30 + 30));
        EXPECT_EQ(w.swing, int32_t(r[4] % 50 + 375));
        EXPECT_EQ(w.turnRate, static_cast<float>((r[5] % 5 + 1) * 0.017453292519943295));
        EXPECT_EQ(w.red, float(r[6] % 85 + 170) / 256.0f);
        EXPECT_EQ(w.green, float(r[7] % 42 + 85) / 256.0f);
        EXPECT_EQ(w.blue, float(r[8] % 42 + 85) / 256.0f);
        // Record i drives the i-th light from the last, and its packed colour.
        const int slot = stage.scene.lightCount - 1 - i;
        EXPECT_EQ(stage.scene.lights[slot].colour.x, w.red);
        const uint32_t packed =
            uint32_t(w.red * 256) | uint32_t(w.green * 256) << 8 | uint32_t(w.blue * 256) << 16;
        EXPECT_EQ(stage.scene.lightColours[slot], packed);
    }
}

TEST_F(Wander, TheLightTrackLeavesTheTenAddedLightsToTheScene) {
    // The track holds records for all eleven lights; only the file's light may follow it.
    setUp(21, 11);
    ASSERT_EQ(stage.scene.lightCount, 11);
    clockAt(scenes::wander::kStart + 931);  // t = 10
    scenes::wander::drawFrame(frame.data());
    for (int slot = 1; slot < 11; ++slot) {
        SCOPED_TRACE(slot);
        const model::Vec3 p = stage.scene.lights[slot].position;
        // Every added light stays between 100 and 525 units horizontally from (840, 371) and
        // within 60 units above a height of 113.585114, wherever the track's records would put it.
        const double r = std::hypot(p.x - 840.0, p.y - 371.0);
        EXPECT_GE(r, 99.99);
        EXPECT_LE(r, 525.01);
        EXPECT_GE(p.z, 113.58f);
        EXPECT_LE(p.z, 113.585114f + 60.0f);
    }
    // The light points follow every light, the wandering ones included.
    const model::Mesh& points = stage.scene.meshes[stage.pointMesh];
    // The point mesh has one vertex per light, so its count matches the eleven lights.
    EXPECT_EQ(points.vertexCount, 11);
}

TEST_F(Wander, ALightWhosePeriodEndsStartsANewCircleFromTheInnerRadius) {
    setUp(21);
    scenes::wander::Wanderer& w = wanderers[0];
    // Putting the phase on its last step makes the next update end the period.
    w.phase = w.period - 1;
    const float turnRate = w.turnRate;
    base::resetDemoRandom();
    uint32_t r[7];
    // A restart draws seven values: period, heading, bob, swing, red, green, blue; the turn rate
    // is kept and the phase goes back to 0.
    for (uint32_t& v : r) v = static_cast<uint32_t>(base::demoRandom());
    base::resetDemoRandom();
    scenes::wander::updateWanderers();
    EXPECT_EQ(w.phase, 0u);
    EXPECT_EQ(w.period, r[0] % 200 + 200);
    // The new heading already includes one turn step taken in the same update.
    EXPECT_EQ(w.heading, static_cast<float>((r[1] % 360) * std::numbers::pi / 180.0) + turnRate);
    EXPECT_EQ(w.bob, int32_t(r[2] % 30 + 30));
    EXPECT_EQ(w.swing, int32_t(r[3] % 50 + 375));
    EXPECT_EQ(w.red, float(r[4] % 85 + 170) / 256.0f);
    EXPECT_EQ(w.turnRate, turnRate);
    const model::Light& light = stage.scene.lights[stage.scene.lightCount - 1];
    // A new circle starts 100 units from the centre at the base height, with the new red.
    EXPECT_NEAR(std::hypot(light.position.x - 840.0, light.position.y - 371.0), 100.0, 1e-3);
    EXPECT_EQ(light.position.z, 113.585114f);
    EXPECT_EQ(light.colour.x, w.red);
}

TEST_F(Wander, TheLoopReleasesTheCaveAndItself) {
    setUp(21);
    fixtures::writeFile(dir.file("jaskyna.3ds"), fixtures::modelBytes(squareModel()));
    scenes::setUpCave();
    ASSERT_TRUE(scenes::cave::stage.ready);
    // The clock already stands at the entry's end, so the loop reaches its release step.
    clockAt(8349);
    EXPECT_EQ(scenes::wanderLoop(6487, 8349), 0);
    EXPECT_FALSE(scenes::cave::stage.ready);
    EXPECT_EQ(scenes::cave::stage.scene.meshCount, 0);
    EXPECT_FALSE(stage.ready);
    EXPECT_EQ(stage.scene.lightCount, 0);
    // The preview stays for the rest of the run.
    EXPECT_NE(scenes::cavePreview(), nullptr);
}

}  // namespace
