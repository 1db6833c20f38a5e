#include "engine/tracks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/extended.h"

namespace engine {

using model::CAMERA_MATRIX;
using model::CAMERA_TARGET;
using model::kCameraKeyBytes;
using model::kLightRecordBytes;
using model::kMatrixKeyBytes;
using model::Light;
using model::Mesh;
using model::readFixedPair;
using model::readFloat;
using model::Scene;
using model::Track;
using model::View;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTurn = 2.0 * kPi;
// Beyond this many radians the turn-by-turn reduction would take thousands of steps per frame;
// no real track rolls that far, so such an angle is first brought near one turn in one go.
constexpr double kFarAngle = 1.0e4;

// Where track time t falls: keys i and j (j = i + 1 inside the track) and the blend f between
// them, formed in extended precision. A time before the first key holds key 0, a time at or
// past the last key holds the last key: nothing is read past the keys the track holds.
struct KeyPosition {
    size_t i, j;
    base::Extended f;
};

KeyPosition keyPosition(float t, size_t keyCount) {
    const size_t last = keyCount - 1;
    if (!(t > 0.0f)) return {0, std::min<size_t>(1, last), 0.0};
    if (double(t) >= double(last)) return {last, last, 0.0};
    const size_t i = static_cast<size_t>(t);
    return {i, i + 1, static_cast<base::Extended>(t) - static_cast<base::Extended>(i)};
}

float blend(double a, double b, base::Extended f) {
    const base::Extended la = a;
    return static_cast<float>(la + (static_cast<base::Extended>(b) - la) * f);
}

// A stored roll in degrees as a View roll: radians with the quarter turn that makes roll 0
// an upright picture, reduced by whole turns from above (negative angles are kept).
float rollRadians(double degrees) {
    float r = static_cast<float>(degrees * kPi / 180.0 + kPi / 2.0);
    if (r > kFarAngle) r = static_cast<float>(std::fmod(double(r), kTurn));
    while (r >= kTurn) r = static_cast<float>(r - kTurn);
    return r;
}

void evaluateTargetKeys(View& view, const uint8_t* a, const uint8_t* b, base::Extended f) {
    view.eye = {blend(readFixedPair(a + 0), readFixedPair(b + 0), f),
                blend(readFixedPair(a + 8), readFixedPair(b + 8), f),
                blend(readFixedPair(a + 16), readFixedPair(b + 16), f)};
    view.target = {blend(readFixedPair(a + 24), readFixedPair(b + 24), f),
                   blend(readFixedPair(a + 32), readFixedPair(b + 32), f),
                   blend(readFixedPair(a + 40), readFixedPair(b + 40), f)};
    float ri = rollRadians(readFixedPair(a + 48));
    float rj = rollRadians(readFixedPair(b + 48));
    // Turn the short way round: the larger angle gives up a turn.
    if (std::fabs(double(ri) - double(rj)) > kPi) {
        if (ri > rj) {
            ri = static_cast<float>(ri - kTurn);
        } else {
            rj = static_cast<float>(rj - kTurn);
        }
    }
    view.roll = blend(ri, rj, f);
}

void evaluateMatrixKeys(View& view, const uint8_t* a, const uint8_t* b, base::Extended f) {
    float values[14];
    for (int k = 0; k < 14; ++k) values[k] = blend(readFloat(a + 4 * k), readFloat(b + 4 * k), f);
    view.eye = {values[0], values[1], values[2]};
    std::copy(values + 3, values + 12, view.trackMatrix);
    view.fovX = values[12];
    view.fovY = values[13];
}

uint32_t colourByte(float channel) {
    if (channel >= 1.0f) return 255;
    if (!(channel >= 0.0f)) return 0;  // negative, or not a number
    return static_cast<uint32_t>(channel * 256.0f);
}

// Records are key-major with `stride` records per key; lights 0..stride-1 of the scene follow
// them, as far as the scene has lights.
void evaluateLights(Scene& scene, const Track& track, float t, int stride) {
    if (stride <= 0) return;
    const size_t records = track.size() / kLightRecordBytes;
    const size_t keyCount = records / size_t(stride);
    if (keyCount == 0) return;
    const KeyPosition at = keyPosition(t, keyCount);
    const size_t lights = std::min(
        {size_t(stride), size_t(scene.lightCount), scene.lights.size(), size_t(model::kMaxLights)});
    for (size_t j = 0; j < lights; ++j) {
        const uint8_t* a = track.data() + (at.i * size_t(stride) + j) * kLightRecordBytes;
        const uint8_t* b = track.data() + (at.j * size_t(stride) + j) * kLightRecordBytes;
        Light& light = scene.lights[j];
        light.position = {blend(readFixedPair(a + 0), readFixedPair(b + 0), at.f),
                          blend(readFixedPair(a + 8), readFixedPair(b + 8), at.f),
                          blend(readFixedPair(a + 16), readFixedPair(b + 16), at.f)};
        // Colours step from key to key; the file keeps them at half strength.
        light.colour = {static_cast<float>(2.0 * readFixedPair(a + 24)),
                        static_cast<float>(2.0 * readFixedPair(a + 32)),
                        static_cast<float>(2.0 * readFixedPair(a + 40))};
        scene.lightColours[j] = colourByte(light.colour.x) | colourByte(light.colour.y) << 8 |
                                colourByte(light.colour.z) << 16;
    }
}

}  // namespace

void evaluateCameraTrack(View& view, const Track& track, float t) {
    if (view.cameraKind == CAMERA_TARGET) {
        const size_t keyCount = track.size() / kCameraKeyBytes;
        if (keyCount == 0) return;
        const KeyPosition at = keyPosition(t, keyCount);
        evaluateTargetKeys(view, track.data() + at.i * kCameraKeyBytes,
                           track.data() + at.j * kCameraKeyBytes, at.f);
    } else if (view.cameraKind == CAMERA_MATRIX) {
        const size_t keyCount = track.size() / kMatrixKeyBytes;
        if (keyCount == 0) return;
        const KeyPosition at = keyPosition(t, keyCount);
        evaluateMatrixKeys(view, track.data() + at.i * kMatrixKeyBytes,
                           track.data() + at.j * kMatrixKeyBytes, at.f);
    }
}

// The light points are refreshed even when the track holds no key: lights that the scene
// moves itself still need their flares to follow.
void evaluateLightTrack(Scene& scene, const Track& track, float t, Mesh& pointMesh) {
    evaluateLights(scene, track, t, scene.lightCount);
    model::fillLightPoints(scene, pointMesh);
}

void evaluateLightTrack(Scene& scene, const Track& track, float t, Mesh& pointMesh, int n) {
    evaluateLights(scene, track, t, n);
    model::fillLightPoints(scene, pointMesh);
}

void evaluateLightTrack(Scene& scene, const Track& track, float t) {
    evaluateLights(scene, track, t, scene.lightCount);
}

}  // namespace engine
