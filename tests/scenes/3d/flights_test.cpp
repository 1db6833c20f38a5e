// The six entries that follow a camera track, on small tracks written here: the track time at
// and past the end of the path, the camera it gives, and what the set-up does when files are
// missing or do not fit together.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/cave.h"
#include "scenes/closing.h"
#include "scenes/credits.h"
#include "scenes/lattice.h"
#include "scenes/room.h"
#include "scenes/scenes.h"
#include "scenes/wander.h"

namespace {

using namespace scenes3dtest;

// One row per 3D scene that follows a camera track. `start` is the tick at which `trackTime` reads
// 0, and `duration` is the number of ticks it takes to cross the whole track. `margin` is how far
// short of the last key the time is held at and past the end. `setUp`, `trackTime`, `drawFrame`
// and `stage` reach the scene's own entry points and state.
struct Flight {
    const char* name;
    const char* stem;  // the files are stem.3ds, stem.3pz, stem.3lz
    // When true, the model gets one front light and a `.3lz` light track is written beside the
    // camera path.
    bool readsLights;
    uint32_t start;
    uint32_t duration;
    double margin;
    // Written keys that `trackLength` does not count. For example, the cave gets 21 - 5 = 16.
    uint32_t unusedKeys;
    void (*setUp)();
    float (*trackTime)();
    void (*drawFrame)(uint32_t*);
    scenes::s3d::Stage* stage;
};

// Other tests pick rows by index (0 is the room, 2 is the wander scene) and identify rows by
// comparing `stage` pointers, so the order matters.
const Flight kFlights[] = {
    {"room", "izba1", true, 0, 2330, 0.01, 1, scenes::setUpRoom, scenes::room::trackTime,
     scenes::room::drawFrame, &scenes::room::stage},
    {"cave", "jaskyna", true, 4750, 1736, 0.01, 5, scenes::setUpCave, scenes::cave::trackTime,
     scenes::cave::drawFrame, &scenes::cave::stage},
    {"wander", "ambient", true, 6487, 1862, 0.01, 1, scenes::setUpWander, scenes::wander::trackTime,
     scenes::wander::drawFrame, &scenes::wander::stage},
    {"lattice", "matrix", false, 9930, 2489, 0.08, 1, scenes::setUpLattice,
     scenes::lattice::trackTime, scenes::lattice::drawFrame, &scenes::lattice::stage},
    {"credits", "creditz", true, 12420, 1159, 0.1, 1, scenes::setUpCredits,
     scenes::credits::trackTime, scenes::credits::drawFrame, &scenes::credits::stage},
    {"closing", "koniec", true, 14300, 1169, 0.11, 1, scenes::setUpClosing,
     scenes::closing::trackTime, scenes::closing::drawFrame, &scenes::closing::stage},
};

// Keys written to every track. A scene with one unused key gets `trackLength` 20.
constexpr int kKeys = 21;

std::string file(const Flight& f, const char* extension) {
    return std::string(f.stem) + extension;
}

// Always writes the model and the camera path. The light and the light track depend on
// `readsLights`, so the lattice gets neither.
void writeFlight(const WorkDir& dir, const Flight& f, int keys) {
    fixtures::writeFile(
        dir.file(file(f, ".3ds")),
        fixtures::modelBytes(squareModel(f.readsLights ? std::vector{frontLight()}
                                                       : std::vector<fixtures::LightDesc>{})));
    writePath(dir.file(file(f, ".3pz")), keys);
    if (f.readsLights) writeLightPath(dir.file(file(f, ".3lz")), keys, 1);
}

class Flights : public ::testing::Test {
protected:
    // Runs even when an assertion ends a test inside its loop, so no scene state or escape flag
    // carries into the next test.
    void TearDown() override {
        scenes::releaseAllScenes();
        runtime::escapeRequested = 0;
    }
    std::vector<uint32_t> frame = std::vector<uint32_t>(base::kFramePixels);
};

TEST_F(Flights, TrackTimeStopsShortOfTheLastKeyAtAndPastTheEnd) {
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(f.name);
        WorkDir dir;
        writeFlight(dir, f, kKeys);
        f.setUp();
        // For example, the room gives 21 - 1 = 20 and the cave gives 21 - 5 = 16.
        const uint32_t length = kKeys - f.unusedKeys;
        ASSERT_EQ(f.stage->trackLength, length);
        // Built in double and then narrowed to float, because the result is compared with
        // `EXPECT_EQ`. For the room this is 20 - 0.01 = 19.99.
        const float clamped = static_cast<float>(double(length) - f.margin);

        clockAt(f.start);
        EXPECT_EQ(f.trackTime(), 0.0f);
        clockAt(f.start + f.duration / 2);
        // The integer half of the duration is used. For the room, 1165 ticks of 2330 over 20 keys
        // give 10. For the wander scene, 931 of 1862 give 10. For the cave, 868 of 1736 over 16
        // keys give 8.
        EXPECT_NEAR(f.trackTime(), double(f.duration / 2) * length / f.duration, 1e-4);
        for (uint32_t tick :
             {f.start + f.duration, f.start + f.duration + 1, f.start + f.duration + 500}) {
            clockAt(tick);
            EXPECT_EQ(f.trackTime(), clamped) << "tick " << tick;
        }
        // The camera stands where the path is at the clamped time, between the last two keys.
        f.drawFrame(frame.data());
        // This relies on the written path putting each key's eye at an x equal to its key index,
        // so the eye's x reads as the track time.
        EXPECT_NEAR(f.stage->view.eye.x, clamped, 1e-3);
        EXPECT_LT(f.stage->view.eye.x, float(length));
        // Each row is released before the next one is set up, because `TearDown` only runs after
        // the whole loop.
        scenes::releaseAllScenes();
    }
}

TEST_F(Flights, TheFrameShowsTheLitSquare) {
    for (const Flight& f : kFlights) {
        // The lattice folds the camera into its cell, away from the square.
        if (f.stage == &scenes::lattice::stage) continue;
        SCOPED_TRACE(f.name);
        WorkDir dir;
        writeFlight(dir, f, kKeys);
        f.setUp();
        // The closing scene starts dark and fades its light in tick by tick.
        if (f.stage->scene.lightScale == 0.0f) f.stage->scene.lightScale = 300.0f;
        clockAt(f.start);
        f.drawFrame(frame.data());
        // The square fills most of the picture (100 units wide, 100 units away).
        EXPECT_GT(litPixels(frame.data()), base::kFramePixels / 4);
        scenes::releaseAllScenes();
    }
}

TEST_F(Flights, MissingFilesLeaveTheCameraAtItsStart) {
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(f.name);
        // The directory stays empty, so the set-up finds no model and no track files.
        WorkDir dir;
        f.setUp();
        EXPECT_EQ(f.stage->trackLength, 0u);
        // The flare mesh is the only one the set-up adds on its own, so the mesh count is 1
        // exactly when `pointMesh` was made.
        EXPECT_EQ(f.stage->scene.meshCount, f.stage->pointMesh >= 0 ? 1 : 0);
        // Covers one tick at the start and one past the end, and the time stays 0 at both.
        for (uint32_t tick : {f.start, f.start + f.duration + 10}) {
            clockAt(tick);
            EXPECT_EQ(f.trackTime(), 0.0f);
            f.drawFrame(frame.data());
            if (f.stage != &scenes::lattice::stage) {
                // The lattice folds even the start position into its cell.
                EXPECT_EQ(f.stage->view.eye.x, 1.5f);
                EXPECT_EQ(f.stage->view.eye.y, 2.3f);
                EXPECT_EQ(f.stage->view.eye.z, 4.5f);
            }
        }
        scenes::releaseAllScenes();
    }
}

TEST_F(Flights, ACameraTrackWithoutItsLightTrackKeepsItsOwnLength) {
    // Left to itself, a missing light file would replace the key count with 0 and stop the
    // camera at its first key.
    const Flight& room = kFlights[0];
    WorkDir dir;
    writeFlight(dir, room, kKeys);
    // Only the light file is removed after writing, so the model and the camera path are still in
    // place.
    std::remove(dir.file("izba1.3lz").c_str());
    scenes::setUpRoom();
    // This is 21 camera keys, giving 20, which is the count the camera path gives on its own.
    EXPECT_EQ(scenes::room::stage.trackLength, uint32_t(kKeys - 1));
    EXPECT_TRUE(scenes::room::stage.lightTrack.empty());
}

TEST_F(Flights, TheLightTrackReplacesTheKeyCountExceptInTheWanderingScene) {
    // The room and the wander scene both read light tracks, so they show the two outcomes side by
    // side.
    for (const Flight* f : {&kFlights[0], &kFlights[2]}) {
        SCOPED_TRACE(f->name);
        WorkDir dir;
        writeFlight(dir, *f, kKeys);
        // Overwrites the 21-key light track with one of 11 keys.
        writeLightPath(dir.file(file(*f, ".3lz")), 11, 1);
        f->setUp();
        // In the room, 11 light keys give 10, so the light track sets the count. The wander scene
        // keeps the camera path's 20.
        EXPECT_EQ(f->stage->trackLength, f == &kFlights[0] ? 10u : uint32_t(kKeys - 1));
        scenes::releaseAllScenes();
    }
}

TEST_F(Flights, ALightTrackOfAnotherKindIsRefused) {
    WorkDir dir;
    const Flight& room = kFlights[0];
    writeFlight(dir, room, kKeys);
    // Default-built records written with `lightTrackBytes`. The set-up refuses this file, while
    // the camera stays a target camera and the frame is still drawn lit.
    std::vector<fixtures::LightRecord> records(kKeys);
    fixtures::writeTrackFile(dir.file("izba1.3lz"), fixtures::lightTrackBytes(1, kKeys, records));
    scenes::setUpRoom();
    EXPECT_EQ(scenes::room::stage.view.cameraKind, model::CAMERA_TARGET);
    EXPECT_TRUE(scenes::room::stage.lightTrack.empty());
    clockAt(1000);
    scenes::room::drawFrame(frame.data());
    EXPECT_GT(litPixels(frame.data()), 0);
}

TEST_F(Flights, AMatrixCameraReadsNoLightTrackAndTheLightsStay) {
    WorkDir dir;
    const Flight& room = kFlights[0];
    writeFlight(dir, room, kKeys);
    std::vector<fixtures::MatrixKey> keys(kKeys);
    // Each key holds 14 values: the eye, the right axis, the down axis, the view direction, and
    // the two fields of view. The fields of view match the ones `SceneSettingsOfTheSetUps`
    // expects.
    for (int k = 0; k < kKeys; ++k) {
        // Eye (k, -100, 0), screen right +x, screen down -z, looking along +y.
        keys[k].values = {float(k), -100, 0, 1, 0, 0, 0, 0, -1, 0, 1, 0, 1.0471976f, 0.7853982f};
    }
    fixtures::writeTrackFile(dir.file("izba1.3pz"), fixtures::matrixTrackBytes(keys));
    scenes::setUpRoom();
    EXPECT_EQ(scenes::room::stage.view.cameraKind, model::CAMERA_MATRIX);
    EXPECT_TRUE(scenes::room::stage.lightTrack.empty());
    const model::Vec3 before = scenes::room::stage.scene.lights[0].position;
    // At tick 1165, half of the room's 2330 ticks over 20 keys gives time 10. That puts the eye at
    // key 10, whose x is 10.
    clockAt(1165);
    scenes::room::drawFrame(frame.data());
    EXPECT_NEAR(scenes::room::stage.view.eye.x, 10.0f, 1e-4);
    // No light track was read, so the light keeps the position the model gave it.
    EXPECT_EQ(scenes::room::stage.scene.lights[0].position.y, before.y);
    EXPECT_GT(litPixels(frame.data()), base::kFramePixels / 4);
}

TEST_F(Flights, EveryEnabledLightGetsALightPointAndNoneMeansAnEmptyMesh) {
    WorkDir dir;
    const Flight& room = kFlights[0];
    writeFlight(dir, room, kKeys);
    fixtures::LightDesc off = frontLight("off");
    off.off = true;
    // Three lights, with the middle one switched off, so two light points are expected.
    fixtures::writeFile(dir.file("izba1.3ds"),
                        fixtures::modelBytes(squareModel({frontLight("a"), off, frontLight("b")})));
    scenes::setUpRoom();
    const scenes::s3d::Stage& stage = scenes::room::stage;
    ASSERT_GE(stage.pointMesh, 0);
    EXPECT_EQ(stage.scene.meshes[stage.pointMesh].vertexCount, 2);
    EXPECT_EQ(stage.scene.meshes[stage.pointMesh].flags & model::MESH_KIND_MASK,
              model::MESH_LIGHTPOINTS);

    // The scene is set up again with only the switched-off light. The point mesh still exists, but
    // it has no vertices and no faces.
    fixtures::writeFile(dir.file("izba1.3ds"), fixtures::modelBytes(squareModel({off})));
    scenes::setUpRoom();
    ASSERT_GE(stage.pointMesh, 0);
    EXPECT_EQ(stage.scene.meshes[stage.pointMesh].vertexCount, 0);
    EXPECT_EQ(stage.scene.meshes[stage.pointMesh].faceCount, 0);
}

TEST_F(Flights, SceneSettingsOfTheSetUps) {
    struct Setting {
        const Flight* flight;
        float lightScale;
    };
    // Expected light scale per row. The closing scene starts at 0 and fades in.
    const Setting settings[] = {{&kFlights[0], 300.0f}, {&kFlights[1], 120.0f},
                                {&kFlights[2], 120.0f}, {&kFlights[3], 140.0f},
                                {&kFlights[4], 500.0f}, {&kFlights[5], 0.0f}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.flight->name);
        WorkDir dir;
        writeFlight(dir, *s.flight, kKeys);
        s.flight->setUp();
        const model::View& view = s.flight->stage->view;
        EXPECT_EQ(s.flight->stage->scene.lightScale, s.lightScale);
        EXPECT_EQ(view.fovX, 1.0471976f);
        EXPECT_EQ(view.fovY, 0.7853982f);
        // The cave has drawn its preview, at the first key, already.
        EXPECT_EQ(view.eye.x, s.flight->stage == &scenes::cave::stage ? 0.0f : 1.5f);
        EXPECT_EQ(view.offsetYaw, 0.0f);
        EXPECT_EQ(view.width, 320);
        EXPECT_EQ(view.height, 240);
        // Flares only where the entry draws them.
        const bool flares =
            s.flight == &kFlights[0] || s.flight == &kFlights[1] || s.flight == &kFlights[2];
        EXPECT_EQ(s.flight->stage->pointMesh >= 0, flares);
        scenes::releaseAllScenes();
    }
}

}  // namespace
