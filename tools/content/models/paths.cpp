// Shared steps of the scene writers: sampling camera paths into keys, writing a scene's files.
#include <cmath>

#include "common/files.h"
#include "common/noise.h"
#include "content/models/format3ds.h"
#include "content/models/scenes.h"

namespace gen::models {

std::vector<CameraKey> sampleCamera(const std::vector<Knot>& eye, const std::vector<Knot>& target,
                                    const std::vector<ScalarKnot>& roll, int keyCount, int span,
                                    double duration) {
    std::vector<CameraKey> keys;
    keys.reserve(keyCount);
    for (int k = 0; k < keyCount; ++k) {
        const double tick = keyTick(k, span, duration);
        keys.push_back(
            {sampleCurve(eye, tick), sampleCurve(target, tick), sampleCurve(roll, tick)});
    }
    return keys;
}

bool writeScene(const std::string& dir, const std::string& base, const Model& model,
                const std::vector<CameraKey>& camera,
                const std::vector<std::vector<LightKey>>& lights) {
    if (!write3ds(joinPath(dir, base + ".3ds"), model)) return false;
    if (!camera.empty() && !writeCameraTrack(joinPath(dir, base + ".3pz"), camera)) return false;
    if (!lights.empty() && !writeLightTrack(joinPath(dir, base + ".3lz"), lights)) return false;
    return true;
}

double flicker(int light, double tick, double depth, double speed) {
    // Two octaves of smooth noise in time: a slow breathing and a quick flutter.
    const double slow = simplex(static_cast<float>(tick * 0.021 * speed), light * 7.3f, 811u);
    const double fast =
        simplex(static_cast<float>(tick * 0.11 * speed), light * 3.1f + 50.0f, 812u);
    return 1.0 + depth * (0.6 * slow + 0.4 * fast);
}

}  // namespace gen::models
