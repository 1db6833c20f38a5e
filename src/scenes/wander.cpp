// Entry 6, the scene with wandering lights (ticks 6487 to 8349). The wandering lights move once
// per drawn frame, so their speed follows the frame rate; everything else follows the clock.
#include "scenes/wander.h"

#include <cmath>
#include <numbers>

#include "base/random.h"
#include "engine/tracks.h"
#include "runtime/clock.h"
#include "scenes/cave.h"
#include "scenes/scenes.h"

namespace scenes::wander {

s3d::Stage stage;
Wanderer wanderers[kWanderers];
int addedLights = 0;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = 0.017453292519943295;
// The circle the lights wander about, and the floor their bob starts from.
constexpr double kCentreX = 840.0;
constexpr double kCentreY = 371.0;
constexpr double kFloor = 113.585114;

uint32_t draw() {
    return static_cast<uint32_t>(base::demoRandom());
}

float headingDrawn() {
    return static_cast<float>(static_cast<double>(draw() % 360) * kPi / 180.0);
}
uint32_t periodDrawn() {
    return draw() % 200 + 200;
}
int32_t bobDrawn() {
    return static_cast<int32_t>(draw() % 30 + 30);
}
int32_t swingDrawn() {
    return static_cast<int32_t>(draw() % 50 + 375);
}
float redDrawn() {
    return static_cast<float>(draw() % 85 + 170) / 256.0f;
}
float greenOrBlueDrawn() {
    return static_cast<float>(draw() % 42 + 85) / 256.0f;
}

uint32_t channelByte(float value) {
    if (value >= 1.0f) return 255;
    if (value <= 0.0f) return 0;
    return static_cast<uint32_t>(value * 256.0f);
}

// The scene light a record drives, or nullptr when the set-up could not add it.
model::Light* drivenLight(int i) {
    if (i >= addedLights) return nullptr;
    return &stage.scene.lights[stage.scene.lightCount - 1 - i];
}

// Past the file's own lights, before the light points are counted: each wanderer is a flare.
void addWanderingLights(model::Scene& scene) {
    addedLights = 0;
    for (int i = 0; i < kWanderers; ++i) {
        if (model::addLight(scene, 0, 0, 0, 0.06f, 0.06f, 0.06f) != nullptr) ++addedLights;
    }
}

// The light track counts only the file's lights, so it must not set the key count.
constexpr s3d::Setting kSetting = {.meshFile = "ambient.3ds",
                                   .cameraFile = "ambient.3pz",
                                   .lightFile = "ambient.3lz",
                                   .lightHeader = s3d::LightHeader::KindOnly,
                                   .addToModel = addWanderingLights,
                                   .lightPoints = true,
                                   .lightScale = 120.0f};

void setColour(int i, const Wanderer& w) {
    model::Light* light = drivenLight(i);
    if (light == nullptr) return;
    light->colour = {w.red, w.green, w.blue};
    stage.scene.lightColours[stage.scene.lightCount - 1 - i] =
        channelByte(w.red) | channelByte(w.green) << 8 | channelByte(w.blue) << 16;
}

}  // namespace

Wanderer drawWanderer() {
    Wanderer w{};
    w.heading = headingDrawn();
    w.period = periodDrawn();
    w.phase = draw() % w.period;
    w.bob = bobDrawn();
    w.swing = swingDrawn();
    w.turnRate = static_cast<float>(static_cast<double>(draw() % 5 + 1) * kDegree);
    w.red = redDrawn();
    w.green = greenOrBlueDrawn();
    w.blue = greenOrBlueDrawn();
    return w;
}

void updateWanderers() {
    for (int i = 0; i < kWanderers; ++i) {
        Wanderer& w = wanderers[i];
        if (++w.phase == w.period) {
            // A new circle, starting from the inner radius; the turn rate is kept.
            w.phase = 0;
            w.period = periodDrawn();
            w.heading = headingDrawn();
            w.bob = bobDrawn();
            w.swing = swingDrawn();
            w.red = redDrawn();
            w.green = greenOrBlueDrawn();
            w.blue = greenOrBlueDrawn();
        }
        setColour(i, w);
        w.heading += w.turnRate;
        const double phase = w.phase;
        const double period = w.period;
        const float r =
            static_cast<float>(100.0 + w.swing * std::fabs(std::sin(kPi * phase / (2.0 * period))));
        model::Light* light = drivenLight(i);
        if (light == nullptr) continue;
        const double bobAngle = kPi * phase / period;
        const double bob =
            std::sin(std::sin(std::sin(std::sin(std::sin(bobAngle))))) * static_cast<double>(w.bob);
        light->position = {static_cast<float>(kCentreX + r * std::sin(double(w.heading))),
                           static_cast<float>(kCentreY + r * std::cos(double(w.heading))),
                           static_cast<float>(kFloor + std::fabs(bob))};
    }
}

float zoomAt(float t) {
    if (t < 100.0f) return 1.0f;
    if (t < 200.0f) return static_cast<float>(1.0 + (double(t) - 100.0) / 100.0 * 0.25);
    return 1.25f;
}

float trackTime() {
    const base::Extended T = runtime::preciseTick(kStart);
    const float t = static_cast<float>(T * stage.trackLength / kDuration);
    return static_cast<float>(s3d::limitTrackTime(t, stage.trackLength, 0.01));
}

void drawFrame(uint32_t* pixels) {
    const float t = trackTime();
    const float zoom = zoomAt(t);
    stage.view.fovX = static_cast<float>(s3d::kFovXExact * zoom);
    stage.view.fovY = static_cast<float>(s3d::kFovYExact * zoom);
    engine::evaluateCameraTrack(stage.view, stage.cameraTrack, t);
    if (stage.view.cameraKind == model::CAMERA_TARGET && stage.pointMesh >= 0) {
        // The track holds only the file's lights; the wandering ones follow it in `lights`.
        engine::evaluateLightTrack(stage.scene, stage.lightTrack, t,
                                   stage.scene.meshes[stage.pointMesh],
                                   stage.scene.lightCount - addedLights);
    }
    updateWanderers();
    s3d::renderView(stage.scene, stage.view, pixels);
}

}  // namespace scenes::wander

namespace scenes {

void setUpWander() {
    using namespace wander;
    s3d::setUp(stage, kSetting);
    for (int i = 0; i < kWanderers; ++i) {
        wanderers[i] = drawWanderer();
        setColour(i, wanderers[i]);
    }
}

uint8_t wanderLoop(uint32_t, uint32_t end) {
    const uint8_t escape = s3d::runLoop(
        end, 1, [] {}, wander::drawFrame);
    cave::release();
    s3d::release(wander::stage);
    return escape;
}

}  // namespace scenes
