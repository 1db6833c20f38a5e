// Gathering the lights, the scalar form of the corner lighting, and the choice between forms.
#include "raster/corner_light.h"

#include <algorithm>
#include <cmath>

namespace raster {

void gatherLights(const model::Scene& scene, LightSet& lights) {
    const int count = static_cast<int>(std::min<size_t>(
        {scene.lightCount, scene.lights.size(), static_cast<size_t>(model::kMaxLights)}));
    lights.count = count;
    lights.padded = (count + LightSet::kLanes - 1) / LightSet::kLanes * LightSet::kLanes;
    lights.scale = scene.lightScale;
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        const model::Light& light = scene.lights[i];
        lights.x[i] = light.position.x;
        lights.y[i] = light.position.y;
        lights.z[i] = light.position.z;
        lights.colour[i][0] = light.colour.x;
        lights.colour[i][1] = light.colour.y;
        lights.colour[i][2] = light.colour.z;
        lights.colour[i][3] = 0.0;
        finite = finite && std::isfinite(light.colour.x) && std::isfinite(light.colour.y) &&
                 std::isfinite(light.colour.z);
    }
    lights.finiteColours = finite;
    // A light that is not a number faces nothing: the padding never shines.
    for (int i = count; i < lights.padded; ++i) {
        lights.x[i] = lights.y[i] = lights.z[i] = NAN;
        lights.colour[i][0] = lights.colour[i][1] = lights.colour[i][2] = lights.colour[i][3] = 0;
    }
}

namespace scalar {

namespace {

void lightCorner(const LightSet& lights, model::Vertex& vertex) {
    const double px = vertex.position.x, py = vertex.position.y, pz = vertex.position.z;
    const double nx = vertex.normal.x, ny = vertex.normal.y, nz = vertex.normal.z;
    double r = 0.0, g = 0.0, b = 0.0;
    for (int i = 0; i < lights.count; ++i) {
        const double lx = lights.x[i] - px;
        const double ly = lights.y[i] - py;
        const double lz = lights.z[i] - pz;
        const double dot = lx * nx + ly * ny + lz * nz;
        if (!(dot > 0.0)) continue;
        const double distance = std::sqrt(lx * lx + ly * ly + lz * lz);
        const float inverse = static_cast<float>(1.0 / distance);
        if (!(inverse < INFINITY)) continue;  // on the light itself, or a distance that is NaN
        const double cosine = dot * inverse;
        if (cosine > 0.0) {
            const double k = inverse * lights.scale;
            const double w = k * k * cosine;
            r += lights.colour[i][0] * w;
            g += lights.colour[i][1] * w;
            b += lights.colour[i][2] * w;
        }
    }
    vertex.light = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
}

}  // namespace

void lightCorners(const LightSet& lights, model::Vertex& a, model::Vertex& b, model::Vertex& c) {
    lightCorner(lights, a);
    lightCorner(lights, b);
    lightCorner(lights, c);
}

}  // namespace scalar

void beginPass(DistanceCache& cache, size_t slots, const LightSet& lights) {
    // With few lights the square roots are cheap, and each corner's own are fewer still: it
    // skips the lights behind its face, which a vertex's shared distances cannot. Measured on
    // the show's scenes (5 to 29 lights), keeping distances pays from about a dozen lights on.
    constexpr int kFewestLights = 12;
    constexpr size_t kMostBytes = size_t(32) << 20;
    const size_t stride = static_cast<size_t>(lights.padded);
    cache.enabled = lights.count >= kFewestLights && slots * stride * sizeof(float) <= kMostBytes;
    if (!cache.enabled) return;
    cache.stride = static_cast<int>(stride);
    if (cache.inverse.size() < slots * stride) cache.inverse.resize(slots * stride);
    if (cache.pass.size() < slots) {
        cache.pass.assign(slots, 0);
        cache.current = 0;
    }
    if (++cache.current == 0) {
        // After four billion passes the stamps start again; none may look current.
        std::fill(cache.pass.begin(), cache.pass.end(), 0u);
        cache.current = 1;
    }
}

namespace {
void scalarForm(const LightSet& lights, DistanceCache&, LitCorner a, LitCorner b, LitCorner c) {
    scalar::lightCorners(lights, *a.vertex, *b.vertex, *c.vertex);
}
}  // namespace

CornerLighting chooseCornerLighting() {
    return base::chooseForm<CornerLighting>(scalarForm, LOCKSTEP_SSE2_FORM(sse2::lightCorners),
                                            LOCKSTEP_AVX2_FORM(avx2::lightCorners));
}

}  // namespace raster
