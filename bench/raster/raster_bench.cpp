// Speed of the fills by routine and triangle size (triangles and pixels per second), of the
// flares by size, and of a whole draw pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/lighting.h"
#include "raster/raster.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A 320 × 240 View and one 8-bit textured material shared by the fill and flare benchmarks. The
// texture is 256 × 256.
struct Target {
    Target() {
        engine::initView(view, model::CAMERA_TARGET, kWidth, kHeight);
        for (int v = 0; v < 256; ++v) {
            // Each texel is u XOR v; for example u = 5, v = 3 gives 6.
            for (int u = 0; u < 256; ++u) texels[v * 256 + u] = static_cast<uint8_t>(u ^ v);
        }
        // A grey ramp: index 128 maps to 0x808080.
        for (int i = 0; i < 256; ++i) material.palette[i] = 0x010101u * i;
        material.textured = 1;
        material.textureBits = 8;
        material.textureWidth = 256;
        material.textureHeight = 256;
        material.texels = texels.data();
        material.colour = {0.8f, 0.7f, 0.6f};
    }
    // Sets every cell to the given depth and the colour 0x404040. BM_Fill uses depth 0 for an
    // empty view and 0xFFFFFFFF for one in which every pixel is hidden.
    void fill(uint32_t depth) {
        for (int i = 0; i < kWidth * kHeight; ++i) view.cells[i] = {depth, 0x404040u};
    }
    model::View view{};
    std::vector<uint8_t> texels = std::vector<uint8_t>(65536);
    model::Material material{};
};

// Built on first use and shared by every benchmark here. Cells and material fields left by one
// benchmark carry into the next, which is why each benchmark fills the view and draw() sets the
// transparency on every call.
Target& target() {
    static Target t;
    return t;
}

// A triangle of about size x size / 2 pixels with light and texture coordinates varying.
void makeTriangle(int size, model::Vertex* corners) {
    // The corners are (x, y), (x + s, y + s/3) and (x + s/4, y + s). The cross product is s²·(1 −
    // 1/12), so the area is 11/24·s². Size 64 gives about 1877 pixels. Size 200 still lands inside
    // 320 × 240, with the lowest corner at y = 210.5.
    const float x = 20.25f, y = 10.5f, s = static_cast<float>(size);
    const float position[3][2] = {{x, y}, {x + s, y + s / 3}, {x + s / 4, y + s}};
    const float light[3][3] = {{0.9f, 0.2f, 0.4f}, {0.3f, 0.8f, 0.1f}, {0.5f, 0.5f, 0.95f}};
    for (int k = 0; k < 3; ++k) {
        corners[k] = model::Vertex{};
        corners[k].screenX = position[k][0];
        corners[k].screenY = position[k][1];
        // Camera depths of 10, 15 and 20 give each corner a different depth.
        corners[k].camera = {0, 0, 10.0f + 5.0f * k};
        corners[k].light = {light[k][0], light[k][1], light[k][2]};
        corners[k].u = 0.1f + 0.3f * k;
        corners[k].v = 0.7f - 0.25f * k;
    }
}

enum Routine { kGouraud, kGouraudAverage, kTextured, kTexturedAdd, kTexturedKeyed };

void draw(Routine routine, model::Vertex* c) {
    Target& t = target();
    switch (routine) {
        case kGouraud:
            raster::fillGouraudTriangle(t.view, c[0], c[1], c[2], nullptr);
            break;
        case kGouraudAverage:
            // Set on every call because the material is shared with the textured cases, which
            // change it.
            t.material.transparency = 50;
            raster::fillGouraudTriangle(t.view, c[0], c[1], c[2], &t.material);
            break;
        case kTextured:
        case kTexturedAdd:
        case kTexturedKeyed:
            t.material.transparency = routine == kTextured ? 0 : routine == kTexturedAdd ? 50 : 100;
            raster::fillTexturedTriangle(t.view, c[0], c[1], c[2], t.material);
            break;
    }
}

// state.range(0): triangle size; state.range(1): 1 when every pixel is hidden.
void BM_Fill(benchmark::State& state, Routine routine) {
    Target& t = target();
    model::Vertex corners[3];
    makeTriangle(static_cast<int>(state.range(0)), corners);
    // One untimed draw onto an empty view counts the pixels the triangle covers: the cells whose
    // depth became nonzero. The keyed routine is counted instead by the cells whose colour changed
    // from the fill colour.
    t.fill(0);
    draw(routine, corners);
    int64_t pixels = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) pixels += t.view.cells[i].depth != 0;
    if (routine == kTexturedKeyed) {
        pixels = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) pixels += t.view.cells[i].colour != 0x404040u;
    }
    const bool hidden = state.range(1) != 0;
    // The view is filled only once before the loop. Later iterations therefore draw over the
    // previous iteration's output.
    t.fill(hidden ? 0xFFFFFFFFu : 0);
    for (auto _ : state) {
        draw(routine, corners);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // The count from the untimed draw is scaled by iterations and divided by time to give a rate.
    // The hidden case keeps the count of pixels it would have covered.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pixels"] = static_cast<double>(pixels);
}

void triangleSizes(benchmark::internal::Benchmark* b) {
    // Four visible sizes plus size 64 with every pixel hidden.
    for (int size : {4, 16, 64, 200}) b->Args({size, 0});
    b->Args({64, 1});
}

BENCHMARK_CAPTURE(BM_Fill, gouraud, kGouraud)->Apply(triangleSizes);
BENCHMARK_CAPTURE(BM_Fill, gouraud_average, kGouraudAverage)->Apply(triangleSizes);
BENCHMARK_CAPTURE(BM_Fill, textured, kTextured)->Apply(triangleSizes);
BENCHMARK_CAPTURE(BM_Fill, textured_add, kTexturedAdd)->Apply(triangleSizes);
// The keyed routine gets only the visible sizes.
BENCHMARK_CAPTURE(BM_Fill, textured_keyed, kTexturedKeyed)
    ->Args({4, 0})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Args({200, 0});

// A 256 × 256 radial falloff built once. r is the distance from (127.5, 127.5) divided by 128.
// Inside r < 1 the value is 255·(1 − r), and outside it is 0. Near the centre (127, 127) the value
// is 253; at (255, 127) r is about 0.996, giving 0.
const std::vector<uint8_t>& glow() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> pixels(65536);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const double r = std::hypot(x - 127.5, y - 127.5) / 128.0;
                pixels[y * 256 + x] = static_cast<uint8_t>(r < 1 ? 255 * (1 - r) : 0);
            }
        }
        return pixels;
    }();
    return image;
}

// state.range(0): flare diameter in pixels.
void BM_Flare(benchmark::State& state) {
    Target& t = target();
    t.fill(0);
    // The diameter is divided by 255, plus a small offset; for example, 64 gives about 0.2511.
    const float s = static_cast<float>(state.range(0)) / 255.0f + 1e-4f;
    for (auto _ : state) {
        raster::drawFlare(t.view, glow().data(), 160, 120, s, 0x00FFC080u, 1000);
        benchmark::ClobberMemory();
    }
    // Estimates pixels as the flare's square clipped to the frame. 200 gives 200 × 200 = 40000;
    // 600 gives 240 × 320 = 76800.
    const double side = static_cast<double>(std::min<int64_t>(state.range(0), kHeight));
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels/s"] =
        benchmark::Counter(side * std::min<double>(static_cast<double>(state.range(0)), kWidth),
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Flare)->Arg(16)->Arg(64)->Arg(200)->Arg(600);

// A draw pass over a field of lit, textured and flat boxes seen through a moving camera,
// including the render list, lighting, clipping and the final present.
struct Field {
    Field() {
        model::initScene(scene);
        scene.lightScale = 120.0f;
        texels.assign(65536, 0);
        // A fixed byte pattern built from shifted copies of the index, so the texture varies
        // across it.
        for (int i = 0; i < 65536; ++i) texels[i] = static_cast<uint8_t>((i >> 3) ^ (i >> 11));
        model::Material& flat = *model::addMaterial(scene, "flat");
        flat.colour = {0.7f, 0.6f, 0.5f};
        flat.transparency = 0;
        model::Material& tex = *model::addMaterial(scene, "tex");
        tex.colour = {1, 1, 1};
        tex.transparency = 0;
        tex.textured = 1;
        tex.textureWidth = tex.textureHeight = 256;
        tex.texels = texels.data();
        // i / 3 scaled by 0x010203 gives a tinted ramp. At i = 255 it is 85 × 0x010203 = 0x55AAFF,
        // with no byte carrying into the next.
        for (int i = 0; i < 256; ++i) tex.palette[i] = 0x010203u * (i / 3);
        // Two meshes of boxes, a chessboard of flat and textured ones.
        std::vector<std::pair<float, float>> flatBoxes, texturedBoxes;
        // 13 columns by 14 rows gives 182 boxes, 40 units apart. (gx + gy) & 1 alternates them; it
        // holds for negative gx too, so each mesh gets 91 boxes (728 vertices, 1092 faces).
        for (int gx = -6; gx <= 6; ++gx) {
            for (int gy = 0; gy < 14; ++gy) {
                (((gx + gy) & 1) ? texturedBoxes : flatBoxes).push_back({gx * 40.0f, gy * 40.0f});
            }
        }
        addBoxes(flatBoxes, &flat, false);
        addBoxes(texturedBoxes, &tex, true);
        model::addLight(scene, 0, 100, 60, 1.2f, 1.0f, 0.8f);
        model::addLight(scene, -80, 300, 40, 0.4f, 0.5f, 1.0f);
        // Runs only after every mesh has been added.
        engine::computeFaceNormals(scene);
        engine::computeVertexNormals(scene);
        engine::computeFaceCentres(scene);
        engine::initView(view, model::CAMERA_TARGET, kWidth, kHeight);
        view.eye = {10, -60, 45};
        view.target = {0, 200, 0};
        view.roll = 1.5707964f;
        view.fovX = 1.0471976f;
        view.fovY = 0.7853982f;
        engine::updateCamera(view);
    }
    ~Field() { model::releaseScene(scene); }
    void addBoxes(const std::vector<std::pair<float, float>>& places, model::Material* material,
                  bool textured) {
        // Bit 0 of a corner index picks +x, bit 1 picks +y and bit 2 the top (z = 24). Each pair
        // of triangles covers one of the six sides.
        static const int kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 7, 5}, {4, 6, 7},
                                          {0, 5, 1}, {0, 4, 5}, {2, 3, 7}, {2, 7, 6},
                                          {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        const int n = static_cast<int>(places.size());
        // Indices are 16-bit, so 8·n − 1 must stay within 65535, which means at most 8192 boxes
        // per mesh.
        model::Mesh& mesh = *model::addMesh(scene, 8 * n, 12 * n);
        mesh.flags = textured ? model::MESH_TEXTURED : model::MESH_TRIANGLES;
        for (int b = 0; b < n; ++b) {
            const auto [x, y] = places[b];
            for (int i = 0; i < 8; ++i) {
                model::Vertex& v = mesh.vertices[8 * b + i];
                v = model::Vertex{};
                // For example, corner 5 (bits 101) sits at x + 12, y − 12, z = 24. Each box is 24
                // units wide and 24 tall.
                v.position = {x + ((i & 1) ? 12.0f : -12.0f), y + ((i & 2) ? 12.0f : -12.0f),
                              (i & 4) ? 24.0f : 0.0f};
                // u is 1 on the +x corners. v is 1 on any corner with bit 1 or bit 2 set.
                v.u = (i & 1) ? 1.0f : 0.0f;
                v.v = (i & 6) ? 1.0f : 0.0f;
            }
            for (int f = 0; f < 12; ++f) {
                model::Face& face = mesh.faces[12 * b + f];
                face = model::Face{};
                face.a = static_cast<uint16_t>(8 * b + kFaces[f][0]);
                face.b = static_cast<uint16_t>(8 * b + kFaces[f][1]);
                face.c = static_cast<uint16_t>(8 * b + kFaces[f][2]);
                face.material = material;
            }
        }
    }
    model::Scene scene;
    model::View view{};
    std::vector<uint8_t> texels;
    std::vector<uint32_t> frame = std::vector<uint32_t>(kWidth * kHeight);
};

void BM_DrawPass(benchmark::State& state) {
    // The field is built once on the first run. The scene is transformed once outside the timing,
    // since the camera does not move; every iteration reuses those transformed vertices.
    static Field field;
    engine::transformScene(field.scene, field.view);
    int64_t faces = 0;
    for (auto _ : state) {
        // The render list is rebuilt before each draw. `faces` keeps the last iteration's count.
        raster::buildRenderList(field.scene, field.view);
        faces = field.scene.renderCount;
        raster::drawScene(field.scene, field.view, nullptr);
        engine::presentView(field.view, field.frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_DrawPass);

}  // namespace
