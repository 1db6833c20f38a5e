#pragma once
// The light at the three corners of a face, as engine::accumulateVertexLight gives it corner by
// corner, to the last bit. The draw pass lights every corner of every face it draws, so this is
// the renderer's busiest arithmetic: the lights are taken several at a time, each light's
// contribution is masked rather than branched on, and the three corners' sums run side by side.
// Each light's contribution is still added in light order, as the scalar form adds it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vector_forms.h"
#include "model/scene.h"

namespace raster {

// The scene's lights in the form the corner lighting reads: positions and colours widened to
// double, laid out by component, padded with lights that never shine. Built once per pass; the
// lights must not move until the pass has lit its corners.
struct LightSet {
    static constexpr int kLanes = 4;  // the widest form takes four lights at a time
    static constexpr int kRoom = model::kMaxLights + kLanes;
    int count;   // the scene's lights
    int padded;  // count rounded up to whole lanes
    double scale;
    // Every colour is a finite number. The vector forms then mask a light's weight rather than
    // its contribution: a colour times +0 is ±0, which leaves a sum as it is. A colour that is
    // infinite or not a number would turn that into NaN, so such a set is lit by the scalar form.
    bool finiteColours;
    alignas(32) double x[kRoom];
    alignas(32) double y[kRoom];
    alignas(32) double z[kRoom];
    alignas(32) double colour[kRoom][4];  // r, g, b, 0
};

void gatherLights(const model::Scene& scene, LightSet& lights);

// The reciprocal distance from a vertex to each light, rounded to a float as the lighting rounds
// it, kept for one pass: a vertex that several drawn faces share (three or four on average in the
// show's scenes) has its square roots and divisions done once. Where the vertex is on the light
// (an infinite reciprocal) or the distance is not a number, 0 is kept instead: the light's cosine
// then never comes out positive, so it does not shine. Vertices are known by a slot number,
// unique within the pass.
struct DistanceCache {
    std::vector<uint32_t> pass;  // per slot: the pass its distances were worked out in
    std::vector<float> inverse;  // per slot: `stride` values, one per light of the padded set
    int stride = 0;
    uint32_t current = 0;
    bool enabled = false;
};

// The row of a vertex's distances in the cache, or nullptr when the pass keeps none. `missing`
// says the row is still to be worked out by the caller; from this call on it counts as this
// pass's own.
inline float* distanceRow(DistanceCache& cache, uint32_t slot, bool& missing) {
    missing = false;
    if (!cache.enabled) return nullptr;
    missing = cache.pass[slot] != cache.current;
    cache.pass[slot] = cache.current;
    return cache.inverse.data() + static_cast<size_t>(slot) * cache.stride;
}

// Starts a pass over `slots` vertices with these lights: distances of earlier passes are
// forgotten. The cache is used only where it pays, with a dozen lights or more, and grows when a
// scene larger than any before is drawn (so not in a steady run of frames); a scene too large
// for a sensible cache (over 32 MB of distances) is lit without one.
void beginPass(DistanceCache& cache, size_t slots, const LightSet& lights);

// A corner to light: its vertex and the vertex's slot.
struct LitCorner {
    model::Vertex* vertex;
    uint32_t slot;
};

// The forms lightCorners chooses between; all give the same bits. The scalar one lights the
// three corners one after the other with engine::accumulateVertexLight's own arithmetic and
// keeps no distances.
namespace scalar {
void lightCorners(const LightSet& lights, model::Vertex& a, model::Vertex& b, model::Vertex& c);
}
#if defined(LOCKSTEP_HAVE_SSE2)
namespace sse2 {
void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a, LitCorner b,
                  LitCorner c);
}
#endif
#if defined(LOCKSTEP_HAVE_AVX2)
namespace avx2 {
void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a, LitCorner b,
                  LitCorner c);
}
#endif

// The form this processor runs best, chosen once.
using CornerLighting = void (*)(const LightSet&, DistanceCache&, LitCorner, LitCorner, LitCorner);
CornerLighting chooseCornerLighting();

// Overwrites the light of the three corners with the light each receives from every light of
// the set; the same vertex may be passed more than once. Inline, so that the corners are built
// where the chosen form reads them: a corner passed on through a second call is copied as a
// whole from the halves just stored, a stall on every face.
inline void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a, LitCorner b,
                         LitCorner c) {
    static const CornerLighting form = chooseCornerLighting();
    form(lights, cache, a, b, c);
}

}  // namespace raster
