// The corner lighting on hand-placed lights, against engine::accumulateVertexLight: the lights
// behind a face, lights on or next to a corner, colours that are not finite, and every count of
// lights, with the kept distances and without. The forms skip or mask lights in ways that only
// such placements tell apart; the random cases live with the other forms' tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/vector_forms.h"
#include "engine/lighting.h"
#include "model/scene.h"
#include "raster/corner_light.h"

namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Form = void (*)(const raster::LightSet&, raster::DistanceCache&, raster::LitCorner,
                      raster::LitCorner, raster::LitCorner);

void scalarForm(const raster::LightSet& lights, raster::DistanceCache&, raster::LitCorner a,
                raster::LitCorner b, raster::LitCorner c) {
    raster::scalar::lightCorners(lights, *a.vertex, *b.vertex, *c.vertex);
}

std::vector<std::pair<const char*, Form>> forms() {
    std::vector<std::pair<const char*, Form>> all = {{"scalar", scalarForm}};
#if defined(LOCKSTEP_HAVE_SSE2)
    all.push_back({"sse2", raster::sse2::lightCorners});
#endif
#if defined(LOCKSTEP_HAVE_AVX2)
    if (base::runsForm(base::VectorForm::kAvx2))
        all.push_back({"avx2", raster::avx2::lightCorners});
#endif
    return all;
}

// Lights the faces (three vertex indices each) in one pass with every form, and checks each
// corner against the engine's own lighting of that vertex.
void expectEngineLight(const model::Scene& scene, const std::vector<model::Vertex>& vertices,
                       const std::vector<std::array<uint32_t, 3>>& faces,
                       const std::vector<model::Vec3>& normals, const std::string& what) {
    raster::LightSet lights;
    raster::gatherLights(scene, lights);
    for (const auto& [name, form] : forms()) {
        std::vector<model::Vertex> lit = vertices;
        raster::DistanceCache cache;
        raster::beginPass(cache, lit.size(), lights);
        for (size_t f = 0; f < faces.size(); ++f) {
            const auto& face = faces[f];
            for (uint32_t k : face) lit[k].normal = normals[f];
            form(lights, cache, {&lit[face[0]], face[0]}, {&lit[face[1]], face[1]},
                 {&lit[face[2]], face[2]});
            for (int k = 0; k < 3; ++k) {
                model::Vertex want = lit[face[k]];
                engine::accumulateVertexLight(scene, want);
                const model::Vec3 got = lit[face[k]].light;
                ASSERT_TRUE(sameBits(got.x, want.light.x) && sameBits(got.y, want.light.y) &&
                            sameBits(got.z, want.light.z))
                    << what << ", " << name << " form, face " << f << " corner " << k << " ("
                    << lights.count << " lights): " << got.x << " " << got.y << " " << got.z
                    << " want " << want.light.x << " " << want.light.y << " " << want.light.z;
            }
        }
    }
}

// A face in the plane z = 0 and two more sharing its corners (so a kept distance is used again).
struct Floor {
    std::vector<model::Vertex> vertices;
    std::vector<std::array<uint32_t, 3>> faces = {{0, 1, 2}, {1, 3, 2}, {0, 2, 3}};
    Floor() {
        const model::Vec3 at[4] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}};
        for (const model::Vec3& p : at) {
            model::Vertex v{};
            v.position = p;
            vertices.push_back(v);
        }
    }
};

struct Placement {
    const char* name;
    // Adds lights to the scene; `count` is how many the case asks for.
    std::function<void(model::Scene&, int count)> place;
    // The normals of the three faces.
    std::vector<model::Vec3> normals;
};

const model::Vec3 kUp = {0, 0, 1};

TEST(CornerLightPlacement, EveryFormGivesTheEnginesLight) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Placement> placements = {
        {"every light behind the face",
         [](model::Scene& s, int n) {
             for (int i = 0; i < n; ++i) model::addLight(s, 10.0f * i, 50, -5.0f - i, 1, 1, 1);
         },
         {kUp, kUp, kUp}},
        {"lights behind some groups of four, in front of the others",
         [](model::Scene& s, int n) {
             for (int i = 0; i < n; ++i) {
                 const float z = (i / 4) % 2 == 0 ? -40.0f : 40.0f;
                 model::addLight(s, 30, 7.0f * i, z, 0.5f, 0.25f * i, 2);
             }
         },
         {kUp, kUp, kUp}},
        {"lights in the face's plane and behind every other one",
         [](model::Scene& s, int n) {
             for (int i = 0; i < n; ++i) {
                 const float z = i % 3 == 0 ? 0.0f : (i % 2 == 0 ? -20.0f : 60.0f);
                 model::addLight(s, 13.0f * i - 50, 40, z, 3, 0.1f, 1);
             }
         },
         {kUp, kUp, kUp}},
        {"tilted corners that face some lights only",
         [](model::Scene& s, int n) {
             for (int i = 0; i < n; ++i) {
                 model::addLight(s, i % 2 == 0 ? -300.0f : 400.0f, 50, 10.0f + i, 1, 2, 3);
             }
         },
         {{0.8f, 0, 0.6f}, {-0.8f, 0, 0.6f}, {0, 0.6f, 0.8f}}},
        {"a light on a corner and one a hair away",
         [](model::Scene& s, int n) {
             for (int i = 0; i < n; ++i) {
                 if (i % 5 == 0) {
                     model::addLight(s, 100, 0, 0, 4, 4, 4);  // on corner 1
                 } else if (i % 5 == 1) {
                     model::addLight(s, 0, 0, std::nextafter(0.0f, 1.0f), 2, 1, 0.5f);
                 } else {
                     model::addLight(s, 20.0f * i, 80, 30, 0.3f, 0.6f, 0.9f);
                 }
             }
         },
         {kUp, kUp, kUp}},
        {"colours that are infinite or not a number",
         [&](model::Scene& s, int n) {
             for (int i = 0; i < n; ++i) {
                 const float bad = i % 2 == 0 ? inf : nan;
                 const float z = i % 3 == 0 ? -10.0f : 25.0f;  // behind some, lighting others
                 model::addLight(s, 9.0f * i, 20, z, i % 4 == 1 ? bad : 1.0f, 0.5f,
                                 i % 7 == 3 ? -bad : 0.25f);
             }
         },
         {kUp, kUp, kUp}},
    };
    const Floor floor;
    for (const Placement& placement : placements) {
        // Every count, so that each padding of the lanes occurs, with the kept distances (from a
        // dozen lights on) and without.
        for (int count = 1; count <= model::kMaxLights; ++count) {
            model::Scene scene;
            model::initScene(scene);
            scene.lightScale = 400.0f;
            placement.place(scene, count);
            expectEngineLight(
                scene, floor.vertices, floor.faces, placement.normals,
                std::string(placement.name) + ", " + std::to_string(count) + " lights");
            model::releaseScene(scene);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
