#pragma once
// Camera tracks (.3pz) and light tracks (.3lz), and the timed splines the paths are drawn
// with. Both files are gzip-compressed streams of keys sampled at equal steps of track time.
#include <cstdint>
#include <string>
#include <vector>

#include "common/colour.h"
#include "content/models/model.h"

namespace gen::models {

// whole + fraction / 65535, both parts carrying the value's sign.
struct FixedPair {
    int32_t whole, fraction;
};
// The nearest pair; a fraction that rounds to a whole unit carries into the whole part.
FixedPair toFixedPair(double value);

// A key of a target camera: eye, the point looked at, roll in degrees (0: level horizon).
struct CameraKey {
    V3 eye, target;
    double roll;
};

// One light at one key, as the show uses it: the file stores the colour at half strength
// because the show doubles what it reads.
struct LightKey {
    V3 position;
    Rgb colour;
};

// Kind byte 0 (target camera), the key count, then eight fixed pairs per key (eye, target,
// roll, and an unused eighth).
std::vector<uint8_t> cameraTrackBytes(const std::vector<CameraKey>& keys);
// Kind byte 0, the key count, then one record of six fixed pairs per light per key, key-major.
// Every key must hold the same number of lights.
std::vector<uint8_t> lightTrackBytes(const std::vector<std::vector<LightKey>>& keys);

bool writeCameraTrack(const std::string& path, const std::vector<CameraKey>& keys);
bool writeLightTrack(const std::string& path, const std::vector<std::vector<LightKey>>& keys);

// A value at a moment (in ticks of the scene's track time). The curve through a list of knots
// is a cubic Hermite spline whose tangents are the time-weighted mean of the neighbouring
// slopes, so motion is smooth (C1) and paces itself by the knots' times; an `ease` knot has a
// zero tangent (the motion settles there). Before the first knot and after the last the curve
// holds still.
struct Knot {
    double time;
    V3 value;
    bool ease = false;
};
struct ScalarKnot {
    double time;
    double value;
    bool ease = false;
};
V3 sampleCurve(const std::vector<Knot>& knots, double time);
double sampleCurve(const std::vector<ScalarKnot>& knots, double time);

// The scene-time tick at which key k is shown, for a track whose used span of `span` keys
// (the scene's trackLength) runs over `duration` ticks.
inline double keyTick(int k, int span, double duration) {
    return k * duration / span;
}

}  // namespace gen::models
