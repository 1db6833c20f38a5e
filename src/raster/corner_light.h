#pragma once
// The light at the three corners of a face, as engine::accumulateVertexLight gives it corner by
// corner, to the last bit. The draw pass lights every corner of every face it draws, so this is
// the renderer's busiest arithmetic: the lights are taken several at a time, each light's
// contribution is masked rather than branched on, and the three corners' sums run side by side.
// Each light's contribution is still added in light order, as the scalar form adds it.
#include <cstdint>

#include "engine/scene.h"

namespace raster {

// The scene's lights in the form the corner lighting reads: positions and colours widened to
// double, laid out by component, padded with lights that never shine. Built once per pass; the
// lights must not move until the pass has lit its corners.
struct LightSet {
    static constexpr int kLanes = 4;  // the widest form takes four lights at a time
    static constexpr int kRoom = engine::kMaxLights + kLanes;
    int count;   // the scene's lights
    int padded;  // count rounded up to whole lanes
    double scale;
    alignas(32) double x[kRoom];
    alignas(32) double y[kRoom];
    alignas(32) double z[kRoom];
    alignas(32) double colour[kRoom][4];  // r, g, b, 0
};

void gatherLights(const engine::Scene& scene, LightSet& lights);

// Overwrites the light of a, b and c with the light each receives from every light of the set;
// the same vertex may be passed more than once.
void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c);

// The forms lightCorners chooses between; all give the same bits. The scalar one lights the
// three corners one after the other with engine::accumulateVertexLight's own arithmetic.
namespace scalar {
void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c);
}
namespace sse2 {
void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c);
}
namespace avx2 {
void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c);
}

}  // namespace raster
