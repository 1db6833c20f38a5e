// Entry 9, the credits fly-through (ticks 12420 to 13579).
#include "scenes/credits.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "runtime/clock.h"
#include "scenes/scenes.h"

namespace scenes::credits {

s3d::Stage stage;
uint32_t lastTick = 0;

namespace {

// Only mesh index 4 is smoothed, so the model needs at least 5 meshes. A model with none is left
// alone without a message.
void smoothOneMesh(model::Scene& scene) {
    if (scene.meshCount > kSmoothMesh) {
        scene.meshes[kSmoothMesh].flags |= model::MESH_SMOOTH;
    } else if (scene.meshCount > 0) {
        std::fprintf(stderr, "creditz.3ds: %u meshes, not 5; all of them stay flat-shaded\n",
                     unsigned(scene.meshCount));
    }
}

constexpr s3d::Setting kSetting = {.meshFile = "creditz.3ds",
                                   .cameraFile = "creditz.3pz",
                                   .lightFile = "creditz.3lz",
                                   .addToModel = smoothOneMesh,
                                   .lightScale = 500.0f};

}  // namespace

// The cosine has a period of 400 track-time units. At t = 0 the roll gains 0.35, at t = 100
// nothing, and at t = 200 it loses 0.35.
float swayed(float roll, float t) {
    // A target track sets the roll afresh every frame, so the sway never accumulates.
    return static_cast<float>(roll + std::cos(double(t) * std::numbers::pi / 200.0) * 0.35);
}

float trackTime() {
    return static_cast<float>(
        s3d::trackTime(runtime::preciseTick(kStart), stage.trackLength, kDuration, 0.1));
}

void drawFrame(uint32_t* pixels) {
    const float t = trackTime();
    s3d::evaluateTracks(stage, t);
    // Must follow evaluateTracks, which sets the track's roll, and precede renderView, which reads
    // it.
    stage.view.roll = swayed(stage.view.roll, t);
    s3d::renderView(stage.scene, stage.view, pixels);
}

}  // namespace scenes::credits

namespace scenes {

void setUpCredits() {
    s3d::setUp(credits::stage, credits::kSetting);
}

// The start tick is unused; the counter begins at the current tick, and catchUp here only advances
// it, with no per-tick work.
uint8_t creditsLoop(uint32_t, uint32_t end) {
    credits::lastTick = runtime::currentTick();
    const uint8_t escape = s3d::runLoop(
        end, 1, [] { runtime::catchUp(credits::lastTick); }, credits::drawFrame);
    s3d::release(credits::stage);
    return escape;
}

}  // namespace scenes
