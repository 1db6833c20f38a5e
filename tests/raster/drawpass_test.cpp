// The visible-face list, its sort and the two passes of the draw pass.
#include <gtest/gtest.h>

#include <vector>

#include "base/fixed.h"
#include "engine/camera.h"
#include "raster/drawpass.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/scene_fixture.h"

namespace {

using rastertest::Corner3;
using rastertest::TestScene;

// Two triangles covering the square |x|, |y| <= half at depth z (camera space).
std::vector<Corner3> square(float half, float z) {
    return {{-half, -half, z}, {half, -half, z}, {-half, half, z},
            {half, -half, z},  {half, half, z},  {-half, half, z}};
}

std::vector<Corner3> join(std::vector<Corner3> a, const std::vector<Corner3>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint32_t centre(TestScene& s) {
    return s.view.at(160, 120).colour;
}

TEST(RenderList, KeepsTheFacesThatCanShowWithTheirDepthKeys) {
    TestScene s;
    model::Mesh& mesh = s.addTriangles(model::MESH_TRIANGLES,
                                       {
                                           {-1, -1, 10.7f},
                                           {1, -1, 3.2f},
                                           {0, 1, 5},  //
                                           {-1, -1, 3000},
                                           {1, -1, 3000},
                                           {0, 1, 3000},  //
                                           {50, 0, 10},
                                           {-50, 0, 10},
                                           {0, 1, 10},  //
                                           {-1, -1, 10},
                                           {1, -1, 10},
                                           {0, 1, 10},  //
                                           {-1, -1, 9},
                                           {1, -1, 10},
                                           {0, 1, 11},  //
                                           {-1, -1, 10},
                                           {1, -1, 10},
                                           {0, 1, 10},  //
                                       },
                                       nullptr);
    mesh.faces[3].normal = {0, 0, 1};  // turned away from the eye
    mesh.faces[4].normal = {1, 0, 0};  // seen exactly edge-on: its centre has x = 0
    mesh.faces[5].c = 999;             // names a vertex the mesh does not have
    model::Mesh& points = *model::addMesh(s.scene, 2);
    points.flags = model::MESH_LIGHTPOINTS;
    points.vertices[0].position = {0, 0, 7.9f};
    points.vertices[1].position = {100, 0, 7.9f};  // beyond the right plane
    for (uint16_t i = 0; i < 2; ++i) points.faces[i].a = points.faces[i].b = points.faces[i].c = i;
    s.addTriangles(2, square(1, 10), nullptr);  // a kind that is never drawn

    engine::transformScene(s.scene, *s.view.view);
    raster::buildRenderList(s.scene, *s.view.view);
    struct Entry {
        uint32_t key, id;
    };
    const Entry want[] = {
        {13, 0},         // trunc(10.7) + trunc(3.2)
        {20, 2},         // one corner right of the view, one left: no shared bit
        {20, 4},         // edge-on stays
        {14, 1u << 16},  // a light point: 2 x trunc(7.9)
    };
    ASSERT_EQ(s.scene.renderCount, std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(s.scene.renderList[i].key, want[i].key) << i;
        EXPECT_EQ(s.scene.renderList[i].id, want[i].id) << i;
    }
}

TEST(RenderList, SortsFarToNearOnTwelveBitsKeepingTheOrderOfEqualKeys) {
    TestScene s;
    const uint32_t keys[] = {5, 4096, 7, 5, 4100, 0xFFF, 2};
    for (uint32_t i = 0; i < std::size(keys); ++i) s.scene.renderList[i] = {keys[i], i};
    s.scene.renderCount = std::size(keys);
    raster::sortRenderList(s.scene);
    // 0xFFF first; 4100 sorts like 4 and 4096 like 0, after everything else.
    const uint32_t order[] = {5, 2, 0, 3, 4, 6, 1};
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(s.scene.renderList[i].id, order[i]) << i;
        EXPECT_EQ(s.scene.renderList[i].key, keys[order[i]]) << "keys are not clamped";
    }
}

TEST(RenderList, DropsFacesBeyondItsRoom) {
    TestScene s;
    std::vector<Corner3> corners;
    for (int i = 0; i < model::kMaxRenderEntries + 8; ++i) {
        corners.insert(corners.end(), {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
    }
    s.addTriangles(model::MESH_TRIANGLES, corners, nullptr);
    engine::transformScene(s.scene, *s.view.view);
    raster::buildRenderList(s.scene, *s.view.view);
    ASSERT_EQ(s.scene.renderCount, model::kMaxRenderEntries);
    EXPECT_EQ(s.scene.renderList[model::kMaxRenderEntries - 1].id,
              static_cast<uint32_t>(model::kMaxRenderEntries - 1));
    raster::drawScene(s.scene, *s.view.view, nullptr);
}

TEST(DrawScene, DrawsFarToNearWithEqualKeysInMeshAndFaceOrder) {
    // Keyed faces neither test nor write depth, so the face drawn last is the one that shows.
    struct Case {
        bool withFarthest;
        uint32_t want;
        const char* why;
    };
    const Case cases[] = {
        {false, 0x00FE00u, "equal keys: the later face of the mesh comes last"},
        {true, 0x0000FEu, "a key of 4096 sorts as the nearest and is drawn last of all"},
    };
    for (const Case& c : cases) {
        TestScene s;
        s.addFloodLight();
        model::Material& red = s.addTexturedMaterial(100, 1, 0xFF0000u);
        model::Material& green = s.addTexturedMaterial(100, 1, 0x00FF00u);
        model::Material& blue = s.addTexturedMaterial(100, 1, 0x0000FFu);
        if (c.withFarthest) s.addTriangles(model::MESH_TEXTURED, square(1024, 2048), &blue);
        model::Mesh& mesh =
            s.addTriangles(model::MESH_TEXTURED, join(square(50, 100), square(50, 100)), &red);
        mesh.faces[2].material = &green;
        mesh.faces[3].material = &green;
        s.render();
        EXPECT_EQ(centre(s), c.want) << c.why;
    }
}

TEST(DrawScene, DrawsHalfTransparentFacesAfterEveryOpaqueOne) {
    // The green half-transparent triangle reaches from depth 10 back to 60, so it sorts before
    // the red square at 20; near its top edge it is nonetheless in front of the square, and
    // there it must blend with the square, not with the empty cell behind it.
    TestScene s;
    s.addFloodLight();
    model::Material& red = s.addMaterial({1, 0, 0}, 0);
    model::Material& green = s.addMaterial({0, 1, 0}, 50);
    s.addTriangles(model::MESH_TRIANGLES, {{-5, -5, 10}, {5, -5, 10}, {0, 5, 60}}, &green);
    s.addTriangles(model::MESH_TRIANGLES, square(4, 20), &red);
    s.render();
    EXPECT_EQ(s.view.at(160, 98).colour, 0x7F7F00u);
    EXPECT_EQ(s.view.at(160, 70).colour, 0x007F00u) << "over the empty cell";
    EXPECT_EQ(s.view.at(160, 140).colour, 0xFF0000u) << "the square alone";
}

TEST(DrawScene, ChoosesTheFillByTextureAndTransparency) {
    struct Case {
        uint16_t flags;
        int material;  // -1 none, 0 plain blue, 1 blue without texels, 2 textured, 3 keyed
        int32_t transparency;
        uint32_t want;
        const char* why;
    };
    const Case cases[] = {
        {model::MESH_TRIANGLES, -1, 0, 0xFFFFFFu, "no material: the light's own colour"},
        {model::MESH_TRIANGLES, 0, 100, 0x0000FFu, "untextured, keyed: drawn opaque"},
        {model::MESH_TRIANGLES, 0, 30, 0x0000FFu, "untextured, other: drawn opaque"},
        {model::MESH_TEXTURED, 2, 0, 0xFEFE00u, "textured: the texel under full light"},
        {model::MESH_TEXTURED, 2, 30, 0u, "textured with transparency 30 draws nothing"},
        {model::MESH_TEXTURED, -1, 0, 0xFFFFFFu, "textured without a material: untextured"},
        {model::MESH_TEXTURED, 1, 0, 0x0000FEu, "texture missing: the material's colour"},
        {model::MESH_TEXTURED, 1, 50, 0x0000FEu, "texture missing, half: added, as textured"},
        {model::MESH_TEXTURED, 1, 100, 0x0000FEu, "texture missing, keyed: no texel is the key"},
        {model::MESH_TEXTURED, 1, 30, 0u, "texture missing, transparency 30: still nothing"},
        {model::MESH_LIGHTPOINTS, 0, 0, 0u, "a light-point mesh draws no faces"},
        {2, 0, 0, 0u, "nor does a mesh of another kind"},
    };
    for (const Case& c : cases) {
        TestScene s;
        s.addFloodLight();
        model::Material* material = nullptr;
        if (c.material == 0 || c.material == 1) {
            material = &s.addMaterial({0, 0, 1}, c.transparency);
            material->textured = c.material;
        } else if (c.material == 2) {
            material = &s.addTexturedMaterial(c.transparency, 4, 0xFFFF00u);
        }
        s.addTriangles(c.flags, square(2, 10), material);
        s.render();
        EXPECT_EQ(centre(s), c.want) << c.why;
    }
}

TEST(DrawScene, LightsFlatMeshesWithTheFaceNormal) {
    for (uint16_t flags : {model::MESH_TRIANGLES, model::MESH_SMOOTH}) {
        TestScene s;
        s.addFloodLight();
        model::Mesh& mesh = s.addTriangles(flags, square(2, 10), nullptr);
        for (model::Vertex& v : mesh.vertices) v.normal = {0, 0, 1};  // facing away
        s.render();
        const bool flat = flags == model::MESH_TRIANGLES;
        EXPECT_EQ(mesh.vertices[0].normal.z, flat ? -1.0f : 1.0f) << flags;
        EXPECT_EQ(centre(s), flat ? 0xFFFFFFu : 0u) << "lit only by the face's own normal";
    }
}

TEST(DrawScene, FillsTheViewWithAFaceLargerThanItOnEverySide) {
    // Cut by all four side planes and drawn as a fan: the clipped polygon is the view's own
    // rectangle, x and y from 1 to 319 and 239, so the cells inside it are all drawn.
    TestScene s;
    s.addFloodLight();
    s.addTriangles(model::MESH_TRIANGLES,
                   {{-1000, -1000, 10}, {3000, -1000, 10}, {-1000, 3000, 10}}, nullptr);
    s.render();
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 1 && x <= 318 && y >= 1 && y <= 238;
            ASSERT_EQ(s.view.at(x, y).colour, inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    }
}

TEST(DrawScene, CutsAFaceAtTheNearPlane) {
    // A floor running from behind the eye far ahead: only what lies beyond z = 1 is drawn, and
    // no depth nearer than z = 1 is written.
    TestScene s;
    s.addFloodLight();
    s.addTriangles(model::MESH_TRIANGLES, {{-40, 5, -20}, {40, 5, -20}, {0, 5, 200}}, nullptr);
    s.render();
    int drawn = 0;
    for (const model::Cell& cell : s.view.cells) {
        if (cell.depth == 0) continue;
        ++drawn;
        ASSERT_LE(cell.depth, base::depthValue(1.0f));
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(s.view.at(160, 100).depth, 0u) << "above the horizon of the floor";
}

TEST(DrawScene, DrawsAFlareForEachVisibleLightPointInItsLightsColour) {
    const uint8_t* flareImage = rastertest::testFlareImage().data();
    TestScene s;
    // Dim lights (packed 25 each), 40 pixels apart: small flares that do not meet.
    model::addLight(s.scene, -5, 0, 20, 0.1f, 0, 0);
    model::addLight(s.scene, 0, 0, 20, 0, 0.1f, 0)->enabled = 0;
    model::addLight(s.scene, 5, 0, 20, 0, 0, 0.1f);
    model::addLight(s.scene, 0, 0, -20, 0.1f, 0.1f, 0.1f);  // behind the eye
    s.addLightPoints();
    s.render(flareImage);
    const uint32_t left = s.view.at(120, 120).colour;
    const uint32_t right = s.view.at(200, 120).colour;
    EXPECT_NE(left & 0xFF0000u, 0u);
    EXPECT_EQ(left & 0x00FFFFu, 0u) << "light 0 is red";
    EXPECT_NE(right & 0x0000FFu, 0u);
    EXPECT_EQ(right & 0xFFFF00u, 0u) << "the second light point stands for light 2: blue";
    EXPECT_EQ(centre(s), 0u) << "the disabled light has no flare";
    for (const model::Cell& cell : s.view.cells) ASSERT_EQ(cell.depth, 0u);
}

TEST(DrawScene, HidesAFlareBehindANearerFaceAtItsCentre) {
    const uint8_t* flareImage = rastertest::testFlareImage().data();
    TestScene s;
    s.addFloodLight();  // on the eye: its light point has no screen position and no flare
    model::addLight(s.scene, 0, 0, 40, 1, 1, 1);
    s.addLightPoints();
    s.addTriangles(model::MESH_TRIANGLES, square(1, 10), nullptr);
    s.render(flareImage);
    EXPECT_EQ(centre(s), 0xFFFFFFu);
    EXPECT_EQ(s.view.at(210, 120).colour, 0u) << "the flare would reach here";

    TestScene open;
    open.addFloodLight();
    model::addLight(open.scene, 0, 0, 40, 1, 1, 1);
    open.addLightPoints();
    open.render(flareImage);
    EXPECT_NE(open.view.at(210, 120).colour, 0u) << "nothing in front of it";
}

TEST(DrawScene, InterleavesFlaresWithHalfTransparentFacesByDepth) {
    const uint8_t* flareImage = rastertest::testFlareImage().data();
    auto flareScene = [flareImage](TestScene& s, float faceDepth) {
        s.addFloodLight();
        model::addLight(s.scene, 0, 0, 40, 0.5f, 0.5f, 0.5f);
        s.addLightPoints();
        if (faceDepth > 0) {
            model::Material& green = s.addMaterial({0, 1, 0}, 50);
            s.addTriangles(model::MESH_TRIANGLES, square(faceDepth / 4, faceDepth), &green);
        }
        s.render(flareImage);
    };
    TestScene alone;
    flareScene(alone, 0);
    const uint32_t flare = alone.view.at(165, 118).colour;
    ASSERT_NE(flare, 0u);

    // Nearer than the flare: the face blends over it.
    TestScene front;
    flareScene(front, 10);
    const uint32_t averaged = ((flare & 0xFEFEFEu) >> 1) + ((0x00FF00u & 0xFEFEFEu) >> 1) +
                              (flare & 0x00FF00u & 0x010101u);
    EXPECT_EQ(front.view.at(165, 118).colour, averaged);

    // Behind it: the flare blends over the face.
    TestScene behind;
    flareScene(behind, 60);
    rastertest::TestView expected(320, 240);
    expected.fill(0, 0x007F00u);
    raster::drawFlare(*expected.view, flareImage, 160, 120, static_cast<float>(24.0 / 40.0),
                      0x7F7F7Fu, base::depthValue(40));
    EXPECT_EQ(behind.view.at(165, 118).colour, expected.at(165, 118).colour);
}

TEST(DrawScene, DrawsNoFlareWithoutTheFlareImage) {
    TestScene s;
    model::addLight(s.scene, 0, 0, 40, 1, 1, 1);
    s.addLightPoints();
    s.render();
    for (const model::Cell& cell : s.view.cells) ASSERT_EQ(cell.colour, 0u);
}

}  // namespace
