// Entry 8, the endless lattice flight (ticks 9930 to 12419).
#include "scenes/lattice.h"

#include <cmath>
#include <numbers>

#include "runtime/clock.h"
#include "runtime/start.h"
#include "scenes/scenes.h"

namespace scenes::lattice {

s3d::Stage stage;
State state{0, 0, 0};

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kAxisLimit = 0.707106781;  // the forward row leans mostly along one axis
constexpr float kStepBack = 130.0f;
// Beyond this a coordinate is first reduced in one go, so that a wild track cannot make the
// fold loop for ever (far out, subtracting 65 no longer changes a float).
constexpr float kFarCoordinate = 1048576.0f;

struct LightColour {
    float r, g, b;
};
constexpr LightColour kColours[kLights] = {
    {0.095f, 0.095f, 0.145f}, {0.01f, 0.03f, 0.02f}, {0.01f, 0.02f, 0.03f}, {0.03f, 0.02f, 0.01f},
    {0.03f, 0.02f, 0.02f},    {0.0f, 0.03f, 0.03f},  {0.02f, 0.02f, 0.01f},
};

// The seven lights follow the file's own, if it has any, and the frame moves only these.
void addLights(model::Scene& scene) {
    state.firstLight = scene.lightCount;
    for (const auto& c : kColours) model::addLight(scene, 0, 0, 0, c.r, c.g, c.b);
}

// No light track: the lights travel with the camera instead.
constexpr s3d::Setting kSetting = {.meshFile = "matrix.3ds",
                                   .cameraFile = "matrix.3pz",
                                   .addToModel = addLights,
                                   .lightScale = kRestScale};

model::Light* light(int i) {
    const int slot = state.firstLight + i;
    return slot < stage.scene.lightCount ? &stage.scene.lights[slot] : nullptr;
}

void place(int i, double x, double y, double z) {
    if (model::Light* l = light(i)) {
        l->position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }
}

float stepBack(float x, float d) {
    if (d > kAxisLimit) return x - kStepBack;
    if (d < -kAxisLimit) return x + kStepBack;
    return x;
}

void endFade(uint32_t now) {
    const uint64_t a = now - kFadeFrom;
    const uint64_t drop = a * 109 / 150;
    // A frame drawn well past the end tick would take the scale below 0: it stays dark.
    stage.scene.lightScale = static_cast<float>(drop < 110 ? 110 - drop : 0);
    if (model::Light* l = light(0)) {
        const double ad = static_cast<double>(a);
        const float rg = static_cast<float>(0.095 - ad * 0.07 / 150.0);
        l->colour = {rg, rg, static_cast<float>(0.145 - ad * 0.1 / 150.0)};
    }
}

}  // namespace

void tick(uint32_t s) {
    if (stage.scene.lightScale > kRestScale) stage.scene.lightScale -= kFlashDecay;
    if (state.lastSync != s) {
        state.lastSync = s;
        stage.scene.lightScale = kFlashScale;
    }
}

float fieldScale(float t) {
    if (t > 30.0f) return 2.0f;
    return static_cast<float>(std::sin(double(t) * kPi / 60.0) * 1.9 + 0.1);
}

float fold(float x) {
    if (!std::isfinite(x)) return 0.0f;
    if (std::fabs(x) > kFarCoordinate) x = static_cast<float>(std::fmod(double(x), double(kCell)));
    while (x >= kHalfCell) x -= kCell;
    while (x < -kHalfCell) x += kCell;
    return x;
}

void foldEye(model::Vec3& eye, const model::Vec3& forward) {
    eye.x = fold(eye.x);
    eye.y = fold(eye.y);
    eye.z = fold(eye.z);
    eye.x = stepBack(eye.x, forward.x);
    eye.y = stepBack(eye.y, forward.y);
    eye.z = stepBack(eye.z, forward.z);
}

void placeLights(const model::Vec3& p, const model::Vec3& d, float t) {
    const double e = 1e-6;
    const double f = double(t) * 0.5 * kPi;
    const double px = p.x, py = p.y, pz = p.z;
    const double dx = d.x, dy = d.y, dz = d.z;
    const double ax = px + 100.0 * dx + e, ay = py + 100.0 * dy + e, az = pz + 100.0 * dz + e;
    using std::cos;
    using std::sin;
    place(0, px + 3.001 * dx + e, py + 3.001 * dy + e, pz + 3.001 * dz + e);
    place(1, ax - sin(f / 50) * 150, ay - cos(f / 40) * 150, az - cos(f / 35) * sin(f / 20) * 150);
    place(2, ax - sin(f / 40) * 150, ay - sin(f / 35) * sin(f / 40) * 150, az - sin(f / 20) * 150);
    place(3, ax - cos(f / 10) * cos(f / 30) * 150, ay - sin(f / 60) * 150,
          az - sin(f / 29) * sin(f / 80) * 150);
    place(4, ax - 40, ay - cos(f / 100) * 80, az - sin(f / 100) * 80);
    place(5, ax - sin(f / 40) * 80, ay - 80, az - sin(f / 20) * 80);
    place(6, ax - sin(f / 40) * cos(f / 70) * 80, ay - cos(f / 60) * 80, az - 60);
}

float trackTime() {
    return static_cast<float>(
        s3d::trackTime(runtime::preciseTick(kStart), stage.trackLength, kDuration, 0.08));
}

void drawFrame(uint32_t* pixels) {
    model::View& view = stage.view;
    const uint32_t now = runtime::currentTick();
    if (now > kFadeFrom) endFade(now);
    const float t = trackTime();
    engine::evaluateCameraTrack(view, stage.cameraTrack, t);
    const float g = fieldScale(t);
    view.fovX = static_cast<float>(g * s3d::kFovXExact);
    view.fovY = static_cast<float>(g * s3d::kFovYExact);
    // The forward row is last frame's: the fold must not depend on this frame's axes.
    foldEye(view.eye, view.axisZ);
    placeLights(view.eye, view.axisZ, t);
    s3d::renderView(stage.scene, view, pixels);
}

}  // namespace scenes::lattice

namespace scenes {

void setUpLattice() {
    s3d::setUp(lattice::stage, lattice::kSetting);
}

uint8_t latticeLoop(uint32_t start, uint32_t end) {
    using namespace lattice;
    state.lastSync = runtime::syncCount();
    state.lastTick = runtime::countFrom(start);
    const uint8_t escape = s3d::runLoop(
        end, 2,
        [] {
            const uint32_t s = runtime::syncCount();
            runtime::catchUp(state.lastTick, [s] { tick(s); });
        },
        drawFrame);
    s3d::release(stage);
    return escape;
}

}  // namespace scenes
