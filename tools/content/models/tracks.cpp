/*
 * Serialises camera and light tracks and samples timed splines. Each value is written as a fixed
 * pair of two 32-bit integers after a kind byte and a key count, and the write functions gzip the
 * resulting byte streams. sample finds the knot segment containing the time and blends it with
 * cubic Hermite terms, using tangents built from neighbouring slopes.
 */
#include "content/models/tracks.h"

#include <cmath>
#include <cstdio>

#include "common/files.h"

namespace gen::models {

namespace {

void putFixed(ByteWriter& w, double value) {
    const FixedPair pair = toFixedPair(value);
    putI32(w, pair.whole);
    putI32(w, pair.fraction);
}

void putHeader(ByteWriter& w, size_t keyCount) {
    putU8(w, 0);  // CAMERA_TARGET: both files of a scene carry the kind its view is built for
    putU32(w, static_cast<uint32_t>(keyCount));
}

// Hermite basis on one segment.
template <typename T>
T hermite(T p0, T m0, T p1, T m1, double h, double u) {
    // The tangents are per tick while u runs 0..1 over the segment, so they are multiplied by the
    // segment length h.
    const double u2 = u * u, u3 = u2 * u;
    return p0 * (2 * u3 - 3 * u2 + 1) + m0 * (h * (u3 - 2 * u2 + u)) + p1 * (-2 * u3 + 3 * u2) +
           m1 * (h * (u3 - u2));
}

// Needs knots in strictly increasing time, or h is zero. The while loop stops because time is
// below the last knot's time here.
template <typename K, typename T>
T sample(const std::vector<K>& knots, double time, T zero) {
    if (knots.empty()) return zero;
    if (time <= knots.front().time) return knots.front().value;
    if (time >= knots.back().time) return knots.back().value;
    size_t i = 0;
    while (knots[i + 1].time <= time) ++i;
    auto slope = [&](size_t a) {
        return (knots[a + 1].value - knots[a].value) * (1.0 / (knots[a + 1].time - knots[a].time));
    };
    auto tangent = [&](size_t k) {
        if (knots[k].ease) return zero;
        // The end knots take the one-sided slope of their only segment.
        if (k == 0) return slope(0);
        if (k + 1 == knots.size()) return slope(k - 1);
        const double before = knots[k].time - knots[k - 1].time;
        const double after = knots[k + 1].time - knots[k].time;
        // Each slope is weighted by the other segment's length. Example: before 1, after 3, slopes
        // 2 and 6 give (2 * 3 + 6 * 1) / 4 = 3, so the shorter segment's slope weighs more.
        return (slope(k - 1) * after + slope(k) * before) * (1.0 / (before + after));
    };
    const double h = knots[i + 1].time - knots[i].time;
    const double u = (time - knots[i].time) / h;
    return hermite(knots[i].value, tangent(i), knots[i + 1].value, tangent(i + 1), h, u);
}

}  // namespace

FixedPair toFixedPair(double value) {
    const double whole = std::trunc(value);
    // Example: 2.5 gives whole 2 and fraction round(32767.5) = 32768; -2.5 gives -2 and -32768,
    // the sign kept.
    double fraction = std::round((value - whole) * 65535.0);
    double w = whole;
    // Example: 0.999999 rounds its fraction to 65535, which carries into whole 1 with fraction 0.
    if (fraction >= 65535.0) {
        w += 1.0;
        fraction = 0.0;
    } else if (fraction <= -65535.0) {
        w -= 1.0;
        fraction = 0.0;
    }
    return {static_cast<int32_t>(w), static_cast<int32_t>(fraction)};
}

std::vector<uint8_t> cameraTrackBytes(const std::vector<CameraKey>& keys) {
    ByteWriter w;
    putHeader(w, keys.size());
    for (const CameraKey& key : keys) {
        for (double v : {key.eye.x, key.eye.y, key.eye.z, key.target.x, key.target.y, key.target.z,
                         key.roll, 0.0}) {
            putFixed(w, v);
        }
    }
    return std::move(w.bytes);
}

std::vector<uint8_t> lightTrackBytes(const std::vector<std::vector<LightKey>>& keys) {
    ByteWriter w;
    putHeader(w, keys.size());
    for (const std::vector<LightKey>& key : keys) {
        for (const LightKey& light : key) {
            for (double v : {light.position.x, light.position.y, light.position.z}) {
                putFixed(w, v);
            }
            for (float c : {light.colour.r, light.colour.g, light.colour.b}) {
                // Halved here because the show doubles what it reads.
                putFixed(w, c * 0.5);
            }
        }
    }
    return std::move(w.bytes);
}

bool writeCameraTrack(const std::string& path, const std::vector<CameraKey>& keys) {
    return writeGzipFile(path, cameraTrackBytes(keys));
}

bool writeLightTrack(const std::string& path, const std::vector<std::vector<LightKey>>& keys) {
    for (const std::vector<LightKey>& key : keys) {
        if (key.size() != keys.front().size()) {
            std::fprintf(stderr, "%s: keys hold different numbers of lights\n", path.c_str());
            return false;
        }
    }
    return writeGzipFile(path, lightTrackBytes(keys));
}

V3 sampleCurve(const std::vector<Knot>& knots, double time) {
    return sample(knots, time, V3{0, 0, 0});
}

double sampleCurve(const std::vector<ScalarKnot>& knots, double time) {
    return sample(knots, time, 0.0);
}

}  // namespace gen::models
