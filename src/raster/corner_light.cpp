// Gathering the lights, the scalar form of the corner lighting, and the choice between forms.
#include "raster/corner_light.h"

#include <algorithm>
#include <cmath>

#include "raster/cpu.h"

namespace raster {

void gatherLights(const engine::Scene& scene, LightSet& lights) {
    const int count = static_cast<int>(std::min<size_t>(
        {scene.lightCount, scene.lights.size(), static_cast<size_t>(engine::kMaxLights)}));
    lights.count = count;
    lights.padded = (count + LightSet::kLanes - 1) / LightSet::kLanes * LightSet::kLanes;
    lights.scale = scene.lightScale;
    for (int i = 0; i < count; ++i) {
        const engine::Light& light = scene.lights[i];
        lights.x[i] = light.position.x;
        lights.y[i] = light.position.y;
        lights.z[i] = light.position.z;
        lights.colour[i][0] = light.colour.x;
        lights.colour[i][1] = light.colour.y;
        lights.colour[i][2] = light.colour.z;
        lights.colour[i][3] = 0.0;
    }
    // A light that is not a number faces nothing: the padding never shines.
    for (int i = count; i < lights.padded; ++i) {
        lights.x[i] = lights.y[i] = lights.z[i] = NAN;
        lights.colour[i][0] = lights.colour[i][1] = lights.colour[i][2] = lights.colour[i][3] = 0;
    }
}

namespace scalar {

namespace {

void lightCorner(const LightSet& lights, engine::Vertex& vertex) {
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

void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c) {
    lightCorner(lights, a);
    lightCorner(lights, b);
    lightCorner(lights, c);
}

}  // namespace scalar

namespace {

using CornerLighting = void (*)(const LightSet&, engine::Vertex&, engine::Vertex&, engine::Vertex&);

CornerLighting chooseForm() {
#if defined(__SSE2__)
    return avx2::available() ? avx2::lightCorners : sse2::lightCorners;
#else
    return scalar::lightCorners;
#endif
}

}  // namespace

void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c) {
    static const CornerLighting form = chooseForm();
    form(lights, a, b, c);
}

}  // namespace raster
