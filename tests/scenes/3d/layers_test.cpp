// The layered picture: the green key of each layer, the flat picture, the planes that line up
// with it, and the straight flight down through them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"
#include "support/png_io.h"

namespace {

using namespace scenes3dtest;
using scenes::layers::stage;

// The palette holds no green: entry i is 0x00100000 + i. The texels repeat 0 to 10 over a 256 x
// 256 texture. `texels` belongs to the caller, because the material only keeps its data pointer.
model::Material material(std::vector<uint8_t>& texels) {
    model::Material m;
    for (uint32_t i = 0; i < 256; ++i) m.palette[i] = 0x00100000 + i;
    texels.assign(65536, 0);
    for (int i = 0; i < 65536; ++i) texels[i] = uint8_t(i % 11);
    m.texels = texels.data();
    m.textureWidth = 256;
    m.textureHeight = 256;
    return m;
}

TEST(LayerKey, WithoutGreenIndexZeroTurnsTransparentInPlace) {
    std::vector<uint8_t> texels;
    model::Material m = material(texels);
    // With no green, index 0 becomes the key. Only the palette entry and the transparency change,
    // and the texels are left as they are.
    EXPECT_EQ(scenes::layers::keyLayer(m), 0);
    EXPECT_EQ(m.transparency, 100);
    EXPECT_EQ(m.palette[0], 0u);
    EXPECT_EQ(m.palette[5], 0x00100005u);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[5], 5);
}

TEST(LayerKey, TheLastGreenIsTheKeyAndTradesPlacesWithZero) {
    std::vector<uint8_t> texels;
    model::Material m = material(texels);
    // Two greens. Only the later one, 7, becomes the key.
    m.palette[3] = 0x00FF00;
    m.palette[7] = 0x00FF00;
    EXPECT_EQ(scenes::layers::keyLayer(m), 7);
    EXPECT_EQ(m.palette[0], 0u);
    EXPECT_EQ(m.palette[7], 0x00100000u) << "index 0's colour moves to the key";
    EXPECT_EQ(m.palette[3], 0u) << "an earlier green turns black and stays opaque";
    EXPECT_EQ(texels[7], 0) << "key texels are now transparent";
    // The texel values 0 and 7 are swapped everywhere. Texel 0 and texel 11 (11 % 11 = 0) become
    // 7, and texel 7 becomes 0.
    EXPECT_EQ(texels[0], 7) << "index 0 texels keep their colour through the key";
    EXPECT_EQ(texels[11], 7);
    EXPECT_EQ(texels[3], 3);
}

TEST(LayerKey, AMaterialWithoutTexelsChangesOnlyItsPalette) {
    model::Material m;
    // Only `palette[9]` is green, and the material has no texture at all.
    m.palette[9] = 0x00FF00;
    EXPECT_EQ(scenes::layers::keyLayer(m), 9);
    EXPECT_EQ(m.palette[9], 0u);
}

class Layers : public ::testing::Test {
protected:
    // Runs after the test body, while `dir` and `frame` still exist. That way the scenes are
    // released before the files and the buffers go away.
    void TearDown() override {
        scenes::releaseAllScenes();
        runtime::escapeRequested = 0;
    }
    // pic.3ds with `count` layers; layer k's texture is index (k + 1) on its row k and green
    // (index 200) elsewhere.
    void writeLayers(int count) {
        fixtures::ModelDesc model;
        for (int k = 0; k < count; ++k) {
            const std::string name = "layer" + std::to_string(k);
            std::vector<uint8_t> indices(65536, 200);
            for (int x = 0; x < 256; ++x) indices[k * 256 + x] = uint8_t(k + 1);
            std::vector<uint32_t> palette(256);
            // A grey ramp, so layer k's row shows as 0x010101 * (k + 1), which differs from the
            // frame's fill.
            for (uint32_t i = 0; i < 256; ++i) palette[i] = 0x00010101u * i;
            // Index 200 is the only green, so `keyLayer` keys it out, and every texel off row k
            // becomes transparent.
            palette[200] = 0x00FF00;
            fixtures::writePalettePng(dir.file(name + ".png"), 256, 256, indices, palette);
            fixtures::MaterialDesc m;
            m.name = name;
            m.texture = name + ".png";
            model.materials.push_back(m);
        }
        fixtures::writeFile(dir.file("pic.3ds"), fixtures::modelBytes(model));
    }
    WorkDir dir;
    // Pre-filled, so pixels that no opaque texel covers can be told apart.
    std::vector<uint32_t> frame = std::vector<uint32_t>(base::kFramePixels, 0x00123456);
};

TEST_F(Layers, FlatPictureDrawsOpaqueTexelsOverTheFrame) {
    writeLayers(7);
    scenes::setUpLayers();
    for (int k = 0; k < 7; ++k) scenes::layers::drawLayer(frame.data(), k);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        // Each layer is 256 texels wide in a 320-pixel row. Layers 0 to 2 start at column 0, and
        // layers 3 to 6 start at column 64, which leaves column 63 unchanged.
        const int d = k < 3 ? 0 : 64;
        const uint32_t colour = 0x00010101u * uint32_t(k + 1);
        EXPECT_EQ(frame[k * 320 + d], colour);
        EXPECT_EQ(frame[k * 320 + d + 255], colour);
        if (d == 64) {
            EXPECT_EQ(frame[k * 320 + 63], 0x00123456u);
        }
    }
    EXPECT_EQ(frame[100 * 320 + 100], 0x00123456u) << "holes keep what the frame held";
    EXPECT_EQ(frame[0 * 320 + 300], 0x00123456u);
}

TEST_F(Layers, PlanesAreBuiltFromTheTable) {
    writeLayers(7);
    scenes::setUpLayers();
    // Seven planes after the file's meshes (none here); one light in front of the camera.
    ASSERT_EQ(stage.scene.meshCount, 7);
    ASSERT_EQ(stage.scene.lightCount, 1);
    const model::Mesh& far = stage.scene.meshes[0];  // y -800, material 1, left
    EXPECT_EQ(far.flags, model::MESH_TEXTURED);
    // Each plane is a 5 x 5 grid: 4 x 4 cells of two faces each.
    ASSERT_EQ(far.vertexCount, 25);
    ASSERT_EQ(far.faceCount, 32);
    // Half-widths of the plane at distance -800, from tan(pi/6) and tan(pi/8).
    const float hx = static_cast<float>(-800.0 * std::tan(std::numbers::pi / 6));
    const float hb = static_cast<float>(-800.0 * std::tan(std::numbers::pi / 8));
    EXPECT_EQ(far.vertices[0].position.x, hb);
    EXPECT_EQ(far.vertices[0].position.y, -800.0f);
    EXPECT_EQ(far.vertices[0].position.z, hx);
    // Across 4 steps, x runs from hb to -hb, and z runs from hx to -0.6 * hx.
    EXPECT_EQ(far.vertices[24].position.x, float(hb + 4 * (-0.5 * hb)));
    EXPECT_EQ(far.vertices[24].position.z, float(hx + 4 * (-0.4 * double(hx))));
    EXPECT_EQ(far.vertices[0].u, 0.0f);
    EXPECT_EQ(far.vertices[0].v, 0.9375f);
    EXPECT_NEAR(far.vertices[24].u, 1.0f, 1e-6);
    EXPECT_EQ(far.vertices[24].v, 0.0f);
    // Quad 5 has top-left vertex 1 * 5 + 1 = 6. Its second face is (top-right, bottom-right,
    // bottom-left), so b is the bottom-right vertex, 12.
    EXPECT_EQ(far.faces[2 * 5].a, 6);  // quad 5: second row, second column
    EXPECT_EQ(far.faces[2 * 5 + 1].b, 12);
    EXPECT_EQ(far.faces[0].material, &stage.scene.materials[1]);
    const model::Mesh& right = stage.scene.meshes[1];  // y -775, material 4, right
    const float hx2 = static_cast<float>(-775.0 * std::tan(std::numbers::pi / 6));
    // The right plane's first vertex starts one z step in from `hx2`.
    EXPECT_EQ(right.vertices[0].position.z, float(hx2 + 1 * (-0.4 * double(hx2))));
    // u comes from the rounded z, so a right layer's edge is 0 only to float precision.
    EXPECT_NEAR(right.vertices[0].u, 0.0f, 1e-7);
    EXPECT_EQ(right.faces[0].material, &stage.scene.materials[4]);
    // Material 6 was keyed by `keyLayer`, so its transparency is 100.
    EXPECT_EQ(stage.scene.materials[6].transparency, 100);
}

TEST_F(Layers, FlightRunsFromTheStartToTheEndPoint) {
    writeLayers(7);
    scenes::setUpLayers();
    clockAt(scenes::layers::kFlyFrom);
    EXPECT_EQ(scenes::layers::trackTime(), 0.0f);
    scenes::layers::drawFrame(frame.data());
    EXPECT_EQ(stage.view.eye.x, 2.0f);
    EXPECT_EQ(stage.view.eye.y, -2.0f);
    EXPECT_EQ(stage.view.eye.z, -2.0f);
    // Each test layer is a single opaque row of texels, keyed out elsewhere.
    EXPECT_GT(litPixels(frame.data()), 0);

    clockAt(14299);
    // 14299 is one tick before the closing scene's start. The flight time runs from 0 to 1000.
    EXPECT_EQ(scenes::layers::trackTime(), 999.91f);
    scenes::layers::drawFrame(frame.data());
    // The eye moves in a straight line from (2, -2, -2). It has gone 0.99991 of the way toward
    // -808 in y and -998 in z.
    EXPECT_NEAR(stage.view.eye.y, -2.0 - 808.0 * 0.99991, 1e-3);
    EXPECT_NEAR(stage.view.eye.z, -2.0 - 998.0 * 0.99991, 1e-3);
    // The light rides a tenth of a unit ahead of the camera.
    const model::Vec3 light = stage.scene.lights[0].position;
    EXPECT_NEAR(std::hypot(light.x - stage.view.eye.x, light.y - stage.view.eye.y,
                           light.z - stage.view.eye.z),
                0.1, 1e-4);
}

TEST_F(Layers, FewerLayersLeaveTheirPlanesOut) {
    writeLayers(3);
    scenes::setUpLayers();
    // Planes of materials 1, 0 and 2 only.
    EXPECT_EQ(stage.scene.meshCount, 3);
    // The layers that are missing, 3 to 6, are still drawn, and so is a frame of the flight. Both
    // calls have to finish even with planes left out.
    for (int k = 0; k < 7; ++k) scenes::layers::drawLayer(frame.data(), k);
    clockAt(scenes::layers::kFlyFrom + 100);
    scenes::layers::drawFrame(frame.data());
}

}  // namespace
