#pragma once
// Evaluation of camera and light tracks at a track time (linear between neighbouring keys).
#include "model/scene.h"
#include "model/track.h"
#include "model/view.h"

namespace engine {

// Track time t selects keys trunc(t) and trunc(t) + 1 among the whole keys the track holds; a
// time before the first key holds key 0 and one at or past the last key holds the last key, so
// no key is read past the end. A track without a whole key changes nothing.

// The key layout follows view.cameraKind; other kinds change nothing.
void evaluateCameraTrack(model::View& view, const model::Track& track, float t);
// Colours come from key trunc(t) alone, doubled, and are packed into lightColours as 0x00BBGGRR
// with each channel clamped to 0..255. The light points are refreshed even when the track
// holds no key, so that lights the scene moves itself keep their flares.

// Lights 0..lightCount-1, then fillLightPoints over the point mesh.
void evaluateLightTrack(model::Scene& scene, const model::Track& track, float t,
                        model::Mesh& pointMesh);
// Lights 0..n-1 (n records per key; lights beyond lightCount are not written), then
// fillLightPoints over all lights.
void evaluateLightTrack(model::Scene& scene, const model::Track& track, float t,
                        model::Mesh& pointMesh, int n);
// Lights 0..lightCount-1, no light points.
void evaluateLightTrack(model::Scene& scene, const model::Track& track, float t);

}  // namespace engine
