#pragma once
// Evaluation of camera and light tracks at a track time (linear between neighbouring keys).
#include <cstdint>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"

namespace engine {

using Track = std::vector<uint8_t>;  // the keys or records as stored in the file

// Track time t selects keys trunc(t) and trunc(t) + 1 among the whole keys the track holds; a
// time before the first key holds key 0 and one at or past the last key holds the last key, so
// no key is read past the end. A track without a whole key changes nothing.

// The key layout follows view.cameraKind; other kinds change nothing.
void evaluateCameraTrack(View& view, const Track& track, float t);
// Colours come from key trunc(t) alone, doubled, and are packed into lightColours as 0x00BBGGRR
// with each channel clamped to 0..255. The light points are refreshed even when the track
// holds no key, so that lights the scene moves itself keep their flares.

// Lights 0..lightCount-1, then fillLightPoints over the point mesh.
void evaluateLightTrack(Scene& scene, const Track& track, float t, Mesh& pointMesh);
// Lights 0..n-1 (n records per key; lights beyond lightCount are not written), then
// fillLightPoints over all lights.
void evaluateLightTrack(Scene& scene, const Track& track, float t, Mesh& pointMesh, int n);
// Lights 0..lightCount-1, no light points.
void evaluateLightTrack(Scene& scene, const Track& track, float t);

}  // namespace engine
