#pragma once
// Evaluation of camera and light tracks at a track time (linear between neighbouring keys).
#include <cstdint>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"

namespace engine {

using Track = std::vector<uint8_t>;  // the keys or records as stored in the file

void evaluateCameraTrack(View& view, const Track& track, float t);
// Lights 0..lightCount-1, then fillLightPoints over the point mesh.
void evaluateLightTrack(Scene& scene, const Track& track, float t, Mesh& pointMesh);
// Lights 0..n-1 (n records per key), then fillLightPoints over all lights.
void evaluateLightTrack(Scene& scene, const Track& track, float t, Mesh& pointMesh, int n);
// Lights 0..lightCount-1, no light points.
void evaluateLightTrack(Scene& scene, const Track& track, float t);

}  // namespace engine
