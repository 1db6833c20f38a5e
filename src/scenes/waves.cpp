// Entry 7, the wave planes with greetings (ticks 8350 to 9929). The waves follow the counted
// ticks, the upper texture's drift follows the frames. Each frame is presented twice: once by
// the frame itself and once by the loop.
#include "scenes/waves.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/material.h"
#include "runtime/images.h"
#include "scenes/grid_mesh.h"
#include "scenes/picture_forms.h"
#include "scenes/scenes.h"

namespace scenes::waves {

s3d::Stage stage;
State state{};

namespace {

constexpr uint32_t kFadeIn = 100;      // ticks of the light fade-in
constexpr uint32_t kFadeOutAt = 9690;  // after this tick the light fades out
constexpr uint32_t kFadeOut = 240;
constexpr uint32_t kFullScale = 400;
constexpr uint32_t kLeastScale = 10;
// The drift of the upper plane's texture per frame (4 and 3 texels of 255).
constexpr double kDriftU = 0.015686275;
constexpr double kDriftV = 0.011764706;

struct Plane {
    float base;    // height of the flat plane
    int material;  // index in the file's materials
    float scale;   // texture repeats
};
constexpr Plane kLower = {-500.0f, 1, 1.0f};
constexpr Plane kUpper = {0.0f, 0, 3.0f};

const uint8_t* greetings = nullptr;  // 256 bytes per row, greetingsRows rows
uint32_t greetingsRows = 0;

model::Material* materialOf(model::Scene& scene, int index) {
    return index < scene.materialCount ? &scene.materials[index] : nullptr;
}

int addPlane(model::Scene& scene, const Plane& plane) {
    const double s = plane.scale;
    // Rows run along x and columns along z, 40 units apart.
    const model::Mesh* mesh =
        addGridMesh(scene, kColumns, kRows, model::MESH_TEXTURED | model::MESH_SMOOTH,
                    materialOf(scene, plane.material), [&](model::Vertex& v, int r, int c) {
                        v.position = {static_cast<float>(40 * r), plane.base,
                                      static_cast<float>(40 * c)};
                        v.u = static_cast<float>(s * (double(v.position.z) / 800.0));
                        v.v = static_cast<float>(1.0 - s * (double(v.position.x) / 600.0));
                    });
    return mesh != nullptr ? scene.meshCount - 1 : -1;
}

// The two planes and the two lights, on the loaded model.
void addPlanes(model::Scene& scene) {
    if (scene.materialCount < 2) {
        std::fprintf(stderr, "plochy.3ds: %u materials, not 2; the planes go untextured\n",
                     unsigned(scene.materialCount));
    }
    state.lowerMesh = addPlane(scene, kLower);
    state.upperMesh = addPlane(scene, kUpper);
    model::addLight(scene, 400.0f, 250.0f, 320.0f, 0.62f, 0.62f, 0.62f);
    model::addLight(scene, 400.0f, -250.0f, 320.0f, 0.09f, 0.09f, 0.09f);
}

// No tracks: a fixed camera whose axes are set once. Dark at first: the light fades in.
constexpr s3d::Setting kSetting = {
    .meshFile = "plochy.3ds",
    .addToModel = addPlanes,
    .lightScale = 0.0f,
    .lens = {.kind = model::CAMERA_MATRIX, .eye = {274.55f, 300.44f, 385.7f}}};

// The greetings picture scrolls through the lower plane's texture, in its own palette.
void takeGreetings() {
    const assets::Image& greets = runtime::picture(runtime::Picture::Greets2);
    greetings = nullptr;
    greetingsRows = 0;
    if (greets.width == kHeightSize && greets.height >= kWindowRows &&
        bytePlane(greets, greets.width, greets.height) != nullptr) {
        greetings = greets.pixels.data();
        greetingsRows = uint32_t(greets.height);
        if (model::Material* material = materialOf(stage.scene, kLower.material)) {
            if (greets.palette.size() == 256) {
                std::copy(greets.palette.begin(), greets.palette.end(), material->palette);
            }
        }
    } else {
        reportPictureForm(greets, "greets2.png", "8-bit, 256 wide and 256 or more rows",
                          "the lower plane keeps its own texture");
    }
}

// One grid of sums: two samples slide diagonally in opposite senses, the middle one stands.
void fillGrid(uint32_t grid[kColumns][kRows], uint8_t p0, uint8_t p1) {
    const auto& T = state.heights;
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            grid[c][r] = uint32_t(T[(p0 + 12 * c) & 255][(p1 + 13 * r) & 255]) +
                         T[(12 * c) & 255][(13 * r) & 255] +
                         T[(256 - p1 + 12 * c) & 255][(p0 + 13 * r) & 255];
        }
    }
}

void placeGrid(int meshSlot, const uint32_t grid[kColumns][kRows], double scale, double offset) {
    if (meshSlot < 0) return;
    model::Vertex* v = stage.scene.meshes[meshSlot].vertices.data();
    for (int k = 0; k < kGridVertices; ++k) {
        v[k].position.y = static_cast<float>(grid[k % kColumns][k / kColumns] * scale + offset);
    }
}

void driftUpper() {
    if (state.upperMesh < 0) return;
    for (model::Vertex& v : stage.scene.meshes[state.upperMesh].vertices) {
        v.u = static_cast<float>(v.u - kDriftU);
        v.v = static_cast<float>(v.v - kDriftV);
    }
}

void showWindow(uint32_t L) {
    model::Material* material = materialOf(stage.scene, kLower.material);
    if (greetings == nullptr || material == nullptr || material->texels == nullptr) return;
    const uint32_t row = windowRow(greetingsRows, L);
    std::memcpy(material->texels, greetings + size_t(row) * kHeightSize,
                size_t(kWindowRows) * kHeightSize);
}

}  // namespace

void setHeights(const uint8_t* plane) {
    for (int row = 0; row < kHeightSize; ++row) {
        for (int col = 0; col < kHeightSize; ++col) {
            state.heights[row][col] =
                plane != nullptr ? plane[(255 - row) * kHeightSize + (255 - col)] : 0;
        }
    }
}

void updateHeights() {
    ++state.a0;
    --state.a1;
    fillGrid(state.gridA, state.a0, state.a1);
    --state.b0;
    ++state.b1;
    fillGrid(state.gridB, state.b0, state.b1);
}

void tick() {
    if ((state.lastTick & 3) == 0) updateHeights();
}

float lightScaleAt(uint32_t L) {
    const uint32_t since = L - kStart;
    uint32_t s = since <= kFadeIn - 1 ? 4 * since : kFullScale;
    // A frame that counts past the entry's end keeps the least light instead of wrapping.
    if (L > kFadeOutAt) s = L < kEnd ? ((kEnd - L) * kFullScale) / kFadeOut : 0;
    return static_cast<float>(std::max(s, kLeastScale));
}

uint32_t windowRow(uint32_t height, uint32_t L) {
    if (height < kWindowRows) return 0;
    const uint32_t last = height - kWindowRows;
    // A frame counted past the entry's last tick would reach beyond the picture's last row.
    return std::min(last * (L - kStart) / kScroll, last);
}

void drawFrame() {
    const uint32_t L = state.lastTick;
    stage.scene.lightScale = lightScaleAt(L);
    placeGrid(state.lowerMesh, state.gridA, 1.0, -500.0);
    placeGrid(state.upperMesh, state.gridB, 0.4, -300.0);
    driftUpper();
    showWindow(L);
    s3d::computeNormals(stage.scene);
    s3d::renderView(stage.scene, stage.view, runtime::lockFrame());
    runtime::presentFrame();
    runtime::unlockFrame();
}

}  // namespace scenes::waves

namespace scenes {

void setUpWaves() {
    using namespace waves;
    state.lastTick = runtime::currentTick();
    const assets::Image& heights = runtime::picture(runtime::Picture::Txtra2);
    const uint8_t* plane = bytePlane(heights, kHeightSize, kHeightSize);
    if (plane == nullptr) {
        reportPictureForm(heights, "txtra2.png", "256 x 256 8-bit", "the planes stay flat");
    }
    setHeights(plane);
    state.a0 = state.a1 = state.b0 = state.b1 = 0;

    s3d::setUp(stage, kSetting);
    takeGreetings();
    const float rows[9] = {0.001f, 0.001f, 1.001f,  -1.001f, 0.001f,
                           0.001f, 0.001f, -1.001f, 0.001f};
    std::copy(rows, rows + 9, stage.view.trackMatrix);
    updateHeights();
}

uint8_t wavesLoop(uint32_t, uint32_t end) {
    while (runtime::sceneRunning(end)) {
        runtime::catchUp(waves::state.lastTick, waves::tick);
        runtime::lockFrame();
        waves::drawFrame();
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    runtime::finishDrawing();
    // The planes are released with the other scenes at exit.
    return runtime::escapeRequested;
}

}  // namespace scenes
