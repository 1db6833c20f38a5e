// Per-frame cost of the engine steps: the vertex transform, the hand-over of the cells to the
// frame, the normals of a moving mesh and the light at one vertex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "engine/camera.h"
#include "engine/lighting.h"
#include "model/scene.h"

namespace {

using namespace engine;
using namespace model;

// A grid of side x side vertices, two triangles per square, rippled so that the normals vary.
Mesh& addGrid(Scene& scene, int side) {
    // The mesh has side² vertices and 2·(side − 1)² faces; for side 32 that is 1024 and 1922. Face
    // indices are 16-bit, so side must stay at or below 256 (side² − 1 ≤ 65535).
    Mesh& mesh = *addMesh(scene, side * side, 2 * (side - 1) * (side - 1));
    mesh.flags = MESH_TRIANGLES | MESH_SMOOTH;
    // The fixed seed gives the same grid and normals on every run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> bump(-2.0f, 2.0f);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            mesh.vertices[y * side + x].position = {4.0f * x, 4.0f * y, bump(random)};
    }
    int f = 0;
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            // a is the square's top-left corner, b the one to its right, c the one below a, and d
            // the one below b. The square is split into triangles a-b-c and b-d-c.
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side),
                           d = uint16_t(c + 1);
            mesh.faces[f++] = Face{a, b, c, nullptr, {}, {}};
            mesh.faces[f++] = Face{b, d, c, nullptr, {}, {}};
        }
    }
    return mesh;
}

// The grid spans 0 to 4·(side − 1) in x and y, so the target lies close to its middle.
// updateCamera runs last, after every field it reads has been set.
View cameraOverGrid(int side) {
    View view;
    initView(view, CAMERA_TARGET, 320, 240);
    view.eye = {-20.0f, -20.0f, 60.0f};
    view.target = {2.0f * side, 2.0f * side, 0.0f};
    view.roll = static_cast<float>(std::numbers::pi / 2);
    // Sets fields of view of pi/3 across (60 degrees) and pi/4 down (45 degrees).
    view.fovX = static_cast<float>(std::numbers::pi / 3);
    view.fovY = static_cast<float>(std::numbers::pi / 4);
    updateCamera(view);
    return view;
}

void BM_TransformScene(benchmark::State& state) {
    const int side = int(state.range(0));
    Scene scene;
    initScene(scene);
    addGrid(scene, side);
    const View view = cameraOverGrid(side);
    for (auto _ : state) {
        transformScene(scene, view);
        benchmark::ClobberMemory();
    }
    // Items are vertices, so items per second reads as vertices per second; side 100 is 10000 per
    // iteration.
    state.SetItemsProcessed(state.iterations() * side * side);
    state.counters["vertices"] = side * side;
    releaseScene(scene);
}
// The arguments give 1024, 10000 and 32400 vertices.
BENCHMARK(BM_TransformScene)->Arg(32)->Arg(100)->Arg(180);

void BM_PresentView(benchmark::State& state) {
    View view;
    initView(view, CAMERA_TARGET, 320, 240);
    std::vector<uint32_t> pixels(320 * 240);
    for (auto _ : state) {
        // A frame's worth of drawn cells, so the copy is not of an already-empty buffer.
        state.PauseTiming();
        // Filling is kept out of the timing. i | 1 keeps each filled cell's depth nonzero even at
        // i = 0, and every third cell is filled.
        for (int i = 0; i < 320 * 240; i += 3) view.cells[i] = {uint32_t(i) | 1u, uint32_t(i)};
        state.ResumeTiming();
        presentView(view, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320 * 240);
    // Each pixel reads one Cell and writes one 32-bit pixel.
    state.SetBytesProcessed(state.iterations() * 320 * 240 * (sizeof(Cell) + sizeof(uint32_t)));
}
BENCHMARK(BM_PresentView);

void BM_MeshNormals(benchmark::State& state) {
    const int side = int(state.range(0));
    Scene scene;
    initScene(scene);
    addGrid(scene, side);
    for (auto _ : state) {
        // Uses the same order the draw-pass set-up in the raster benchmarks uses: face normals,
        // then vertex normals, then face centres.
        computeFaceNormals(scene);
        computeVertexNormals(scene);
        computeFaceCentres(scene);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * (side - 1) * (side - 1));
    state.counters["faces"] = 2 * (side - 1) * (side - 1);
    releaseScene(scene);
}
// Side 65 gives 2 · 64 · 64 = 8192 faces.
BENCHMARK(BM_MeshNormals)->Arg(32)->Arg(65);

void BM_AccumulateVertexLight(benchmark::State& state) {
    const int lights = int(state.range(0));
    Scene scene;
    initScene(scene);
    scene.lightScale = 300.0f;
    std::mt19937 random(777);
    std::uniform_real_distribution<float> place(-500.0f, 500.0f);
    // Lights are scattered uniformly through a cube from −500 to 500 on each axis, with a fixed
    // seed.
    for (int i = 0; i < lights; ++i)
        addLight(scene, place(random), place(random), place(random), 0.5f, 0.4f, 0.3f);
    Vertex vertex{};
    vertex.normal = {0.0f, 0.6f, 0.8f};
    for (auto _ : state) {
        accumulateVertexLight(scene, vertex);
        benchmark::DoNotOptimize(vertex.light);
    }
    // Each drawn face lights three corners, so corners per second bound the faces per second.
    state.SetItemsProcessed(state.iterations());
    state.counters["lights"] = lights;
    releaseScene(scene);
}
BENCHMARK(BM_AccumulateVertexLight)->Arg(1)->Arg(7)->Arg(17)->Arg(100);

}  // namespace
