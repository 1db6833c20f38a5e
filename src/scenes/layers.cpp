// Entry 10, the layered picture fly-through (ticks 13580 to 14299). From the camera's start the
// planes cover exactly the columns the flat layers cover, so the flight begins on the picture
// that was shown flat.
#include "scenes/layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/frame.h"
#include "runtime/clock.h"
#include "scenes/grid_mesh.h"
#include "scenes/scenes.h"

namespace scenes::layers {

s3d::Stage stage;
State state{0, -1};

namespace {

constexpr int kGrid = 5;  // vertices per side of a plane
constexpr int kRightColumn = 64;  // where the right layers start in the flat picture
constexpr int kFirstRightLayer = 3;

struct PlaneSpec {
    float y;
    int material;
    bool right;
};
// Far to near as seen from the start; left and right layers interleave.
constexpr PlaneSpec kPlanes[kLayers] = {
    {-800.0f, 1, false}, {-775.0f, 4, true}, {-750.0f, 0, false}, {-725.0f, 5, true},
    {-700.0f, 2, false}, {-675.0f, 6, true}, {-650.0f, 3, true},
};

model::Material* layerMaterial(int k) {
    return k < stage.scene.materialCount ? &stage.scene.materials[k] : nullptr;
}

// The keyed layers, the light in front of the camera and the planes, on the loaded picture.
void addLayers(model::Scene& scene) {
    const int layerCount = std::min<int>(scene.materialCount, kLayers);
    if (scene.materialCount > 0 && layerCount < kLayers) {
        std::fprintf(stderr, "pic.3ds: %d materials, not 7; the missing layers are left out\n",
                     layerCount);
    }
    for (int k = 0; k < layerCount; ++k) keyLayer(scene.materials[k]);
    // Past the file's own lights, if it has any: the frame moves only this one.
    state.light = model::addLight(scene, 80.0f, 250.0f, 80.0f, 10.62f, 10.62f, 10.62f)
                      ? scene.lightCount - 1
                      : -1;
    for (const PlaneSpec& plane : kPlanes) {
        if (plane.material < layerCount) {
            addPlane(plane.y, &scene.materials[plane.material], plane.right);
        }
    }
}

// No tracks: the frame moves the eye in a straight line toward a fixed target.
constexpr s3d::Setting kSetting = {.meshFile = "pic.3ds",
                                   .addToModel = addLayers,
                                   .lightScale = 300.0f,
                                   .lens = {.kind = model::CAMERA_TARGET, .eye = kStartEye}};

}  // namespace

uint8_t keyLayer(model::Material& material) {
    material.transparency = 100;
    uint8_t key = 0;
    for (int i = 0; i < 256; ++i) {
        if (material.palette[i] == kHoleColour) {
            material.palette[i] = 0;
            key = static_cast<uint8_t>(i);
        }
    }
    material.palette[key] = material.palette[0];
    material.palette[0] = 0;
    if (material.texels != nullptr && key != 0) {
        uint8_t* texel = material.texels;
        const int count =
            std::min(material.textureWidth * material.textureHeight, model::kTextureSlotBytes);
        for (int i = 0; i < count; ++i) {
            if (texel[i] == key) {
                texel[i] = 0;
            } else if (texel[i] == 0) {
                texel[i] = key;
            }
        }
    }
    return key;
}

void addPlane(float y, model::Material* material, bool right) {
    const double hx = static_cast<float>(double(y) * std::tan(std::numbers::pi / 6.0));
    const double hb = static_cast<float>(double(y) * std::tan(std::numbers::pi / 8.0));
    const double o = right ? 1.0 : 0.0;
    addGridMesh(stage.scene, kGrid, kGrid, model::MESH_TEXTURED, material,
                [&](model::Vertex& v, int r, int c) {
                    const float z = static_cast<float>(hx + (c + o) * (-0.4 * hx));
                    v.position = {static_cast<float>(hb + r * (-0.5 * hb)), y, z};
                    v.u = static_cast<float>((double(z) - hx - o * (-0.4 * hx)) / (-1.6 * hx));
                    // Rows 0 to 239 of the texture: the picture's height.
                    v.v = static_cast<float>((1.0 - r / 4.0) / 1.0666666666666667);
                });
}

void drawLayer(uint32_t* pixels, int k) {
    const model::Material* material = layerMaterial(k);
    if (material == nullptr || material->texels == nullptr) return;
    const int d = k < kFirstRightLayer ? 0 : kRightColumn;
    const uint8_t* texel = material->texels;
    for (int row = 0; row < kLayerRows; ++row, texel += kTextureSize) {
        uint32_t* out = pixels + row * base::kFrameWidth + d;
        for (int col = 0; col < kTextureSize; ++col) {
            if (texel[col] != 0) out[col] = material->palette[texel[col]];
        }
    }
}

float trackTime() {
    return static_cast<float>(
        s3d::trackTime(runtime::preciseTick(kFlyFrom), kTrackLength, kDuration, 0.09));
}

void drawFrame(uint32_t* pixels) {
    model::View& view = stage.view;
    const double t = trackTime();
    const auto along = [t](float from, float to) {
        return static_cast<float>(from + (double(to) - from) * t * 0.001);
    };
    view.eye = {along(kStartEye.x, kEndEye.x), along(kStartEye.y, kEndEye.y),
                along(kStartEye.z, kEndEye.z)};
    if (state.light >= 0 && state.light < stage.scene.lightCount) {
        // Just ahead along last frame's view direction.
        const model::Vec3& d = view.axisZ;
        stage.scene.lights[state.light].position = {static_cast<float>(view.eye.x + 0.1 * d.x),
                                                    static_cast<float>(view.eye.y + 0.1 * d.y),
                                                    static_cast<float>(view.eye.z + 0.1 * d.z)};
    }
    s3d::renderView(stage.scene, view, pixels);
}

}  // namespace scenes::layers

namespace scenes {

void setUpLayers() {
    using namespace layers;
    s3d::setUp(stage, kSetting);
    model::View& view = stage.view;
    view.target = {1.0f, -851.0f, 1.0f};
    view.roll = 0.0001f;
    const float rows[9] = {0, 0, 1, -1, 0, 0, 0, -1, 0};
    std::copy(rows, rows + 9, view.trackMatrix);
}

uint8_t layersLoop(uint32_t, uint32_t end) {
    using namespace layers;
    for (int k = 0; k < kLayers; ++k) drawLayer(runtime::lockFrame(), k);
    runtime::presentFrame();
    while (runtime::currentTick() < kFlyFrom && runtime::escapeRequested == 0) {
        runtime::waitPass();
        runtime::drainKeys();
    }
    state.lastTick = runtime::currentTick();
    const uint8_t escape = s3d::runLoop(
        end, 1, [] { runtime::catchUp(state.lastTick); }, drawFrame);
    s3d::release(stage);
    return escape;
}

}  // namespace scenes
