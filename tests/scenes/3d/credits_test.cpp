// The credits: the roll sways on top of the track's own, and the fifth mesh is shaded smooth.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/credits.h"
#include "scenes/scenes.h"

namespace {

using namespace scenes3dtest;
using scenes::credits::stage;

class Credits : public ::testing::Test {
protected:
    void TearDown() override { scenes::releaseAllScenes(); }
    WorkDir dir;
    std::vector<uint32_t> frame = std::vector<uint32_t>(base::kFramePixels);
};

TEST_F(Credits, RollSwaysAFifthOfARadianEachWayOnTopOfTheTrack) {
    // 1160 keys: the track time is the ticks since the entry's start.
    fixtures::writeFile(dir.file("creditz.3ds"), fixtures::modelBytes(squareModel()));
    // 1160 keys give trackLength 1159, one less than the key count.
    writePath(dir.file("creditz.3pz"), 1160, 0.01, 30.0);
    writeLightPath(dir.file("creditz.3lz"), 1160, 0);
    scenes::setUpCredits();
    ASSERT_EQ(stage.trackLength, 1159u);
    // The track's own roll: 30 degrees plus a quarter turn, in radians.
    const float trackRoll =
        static_cast<float>(30.0 * std::numbers::pi / 180.0 + std::numbers::pi / 2);
    struct Case {
        uint32_t t;
        double sway;
    };
    // The sway is +0.35 at 0 and 400 ticks, 0 at 100 and -0.35 at 200 ticks after the entry
    // starts.
    for (const Case c : {Case{0, 0.35}, Case{100, 0.0}, Case{200, -0.35}, Case{400, 0.35}}) {
        clockAt(scenes::credits::kStart + c.t);
        scenes::credits::drawFrame(frame.data());
        EXPECT_NEAR(stage.view.roll, trackRoll + c.sway, 1e-6) << c.t;
    }
    // Each frame starts again from the track's roll: the sway never piles up.
    clockAt(scenes::credits::kStart);
    scenes::credits::drawFrame(frame.data());
    scenes::credits::drawFrame(frame.data());
    EXPECT_EQ(stage.view.roll, static_cast<float>(trackRoll + 0.35));
    // At 100 ticks the sway is zero, so swayed returns the roll unchanged.
    EXPECT_EQ(scenes::credits::swayed(trackRoll, 100.0f), trackRoll);
}

TEST_F(Credits, TheFifthMeshIsShadedSmooth) {
    fixtures::ModelDesc model = squareModel();
    // Adds five copies of the square, six meshes in all, so index 4 is the fifth.
    for (int i = 1; i < 6; ++i) {
        fixtures::MeshDesc mesh = model.meshes[0];
        mesh.name = "part" + std::to_string(i);
        model.meshes.push_back(mesh);
    }
    fixtures::writeFile(dir.file("creditz.3ds"), fixtures::modelBytes(model));
    scenes::setUpCredits();
    ASSERT_EQ(stage.scene.meshCount, 6);
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ((stage.scene.meshes[m].flags & model::MESH_SMOOTH) != 0, m == 4) << m;
    }
}

TEST_F(Credits, FewerThanFiveMeshesStayFlat) {
    fixtures::writeFile(dir.file("creditz.3ds"), fixtures::modelBytes(squareModel()));
    // With a single mesh, none is flagged smooth, and a frame still draws.
    scenes::setUpCredits();
    ASSERT_EQ(stage.scene.meshCount, 1);
    EXPECT_EQ(stage.scene.meshes[0].flags & model::MESH_SMOOTH, 0);
    clockAt(scenes::credits::kStart + 10);
    scenes::credits::drawFrame(frame.data());
}

}  // namespace
