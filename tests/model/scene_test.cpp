/*
 * Exercises the scene model: initScene sizes the fixed arrays, addMesh and addLight take the next
 * slot and refuse past capacity or 16-bit counts, and releaseScene empties everything.
 * fillLightPoints turns each enabled light into one point of a mesh sized from countActiveLights,
 * so the order is count, build, then fill. Also pins down outcode's plane tests and how render ids
 * pack a mesh slot and a face.
 */
#include "model/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using model::Scene;

// Fresh scene per test; SceneRelease below builds its own to release one that was never
// initialised.
class SceneModel : public ::testing::Test {
protected:
    void SetUp() override { model::initScene(scene); }
    void TearDown() override { model::releaseScene(scene); }
    Scene scene;
};

TEST_F(SceneModel, StartsEmptyWithItsFixedCapacities) {
    EXPECT_EQ(scene.renderList.size(), 8192u);
    EXPECT_EQ(scene.renderScratch.size(), 8192u);
    EXPECT_EQ(scene.meshes.size(), 100u);
    EXPECT_EQ(scene.lights.size(), 100u);
    EXPECT_EQ(scene.materials.size(), 64u);
    EXPECT_EQ(scene.renderCount, 0);
    EXPECT_EQ(scene.meshCount, 0);
    EXPECT_EQ(scene.lightCount, 0);
    EXPECT_EQ(scene.materialCount, 0);
    EXPECT_TRUE(scene.texturePool.empty());
    EXPECT_EQ(scene.lightScale, 400.0f);
}

// One colour to pack: the float channels, the expected packed word and the reason printed when it
// fails.
struct PackCase {
    float r, g, b;
    uint32_t want;
    const char* why;
};

const PackCase kPackCases[] = {
    {1.0f, 1.0f, 1.0f, 0x00FFFFFF, "full white is 255 per channel"},
    {0.5f, 0.25f, 1.0f, 0x00FF3F7F, "red in the low byte; 127.5 and 63.75 truncate"},
    {1.5f, 0.0f, 0.0f, 0x0000007E, "382 wraps to 0x7E instead of clamping"},
    {2.0f, 0.0f, 0.0f, 0x000000FE, "510 wraps to 0xFE"},
    {-0.5f, 0.0f, 0.0f, 0x00000081, "-127 keeps its low 8 bits"},
    {0.0f, 0.0f, 1.0f / 255.0f, 0x00010000, "blue goes to the third byte"},
    {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 0x0000FF00, "NaN packs as 0"},
    {std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0x00000000, "infinity packs as 0"},
    {3.0e38f, 0.0f, 0.0f, 0x00000000, "a huge channel wraps exactly (a multiple of 256)"},
};

TEST_F(SceneModel, AddLightPacksEachChannelTimes255WithoutClamping) {
    for (const PackCase& c : kPackCases) {
        // Read before the add, since addLight advances lightCount and this is the slot it should
        // fill.
        const uint16_t index = scene.lightCount;
        model::Light* light = model::addLight(scene, 1.0f, 2.0f, 3.0f, c.r, c.g, c.b);
        ASSERT_NE(light, nullptr) << c.why;
        EXPECT_EQ(light, &scene.lights[index]);
        EXPECT_EQ(scene.lightColours[index], c.want) << c.why;
        EXPECT_EQ(light->enabled, 1);
        EXPECT_EQ(light->position.z, 3.0f);
        // NaN never compares equal to itself, so that case is accepted through isnan.
        EXPECT_TRUE(light->colour.x == c.r || std::isnan(c.r))
            << "the float colour is kept as given";
    }
    EXPECT_EQ(scene.lightCount, std::size(kPackCases));
}

TEST_F(SceneModel, AddMeshTakesTheNextSlotWithItsCounts) {
    model::Mesh* first = model::addMesh(scene, 5, 3);
    // With only a vertex count the face count equals it: 4 points give 4 faces, one per point.
    model::Mesh* points = model::addMesh(scene, 4);
    model::Mesh* empty = model::addMesh(scene, 0, 0);
    ASSERT_TRUE(first && points && empty);
    EXPECT_EQ(first, &scene.meshes[0]);
    EXPECT_EQ(scene.meshCount, 3);
    EXPECT_EQ(first->vertexCount, 5);
    EXPECT_EQ(first->faceCount, 3);
    EXPECT_EQ(first->vertices.size(), 5u);
    EXPECT_EQ(first->faces.size(), 3u);
    EXPECT_EQ(points->vertexCount, 4);
    EXPECT_EQ(points->faceCount, 4);
    EXPECT_TRUE(empty->vertices.empty() && empty->faces.empty());
}

TEST_F(SceneModel, RefusesWhatDoesNotFitInsteadOfOverrunning) {
    for (int i = 0; i < model::kMaxMeshes; ++i) ASSERT_NE(model::addMesh(scene, 1, 1), nullptr);
    EXPECT_EQ(model::addMesh(scene, 1, 1), nullptr);
    EXPECT_EQ(scene.meshCount, model::kMaxMeshes);

    for (int i = 0; i < model::kMaxLights; ++i) {
        ASSERT_NE(model::addLight(scene, 0, 0, 0, 1, 1, 1), nullptr);
    }
    EXPECT_EQ(model::addLight(scene, 0, 0, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(scene.lightCount, model::kMaxLights);

    Scene other;
    model::initScene(other);
    // 65536 does not fit a 16-bit count and -1 is negative; both are refused without taking a
    // slot, while 65535 of each is accepted.
    EXPECT_EQ(model::addMesh(other, 65536, 1), nullptr) << "counts are 16-bit";
    EXPECT_EQ(model::addMesh(other, 1, -1), nullptr);
    EXPECT_EQ(other.meshCount, 0);
    EXPECT_NE(model::addMesh(other, 65535, 65535), nullptr);
    model::releaseScene(other);
    // After releaseScene the scene has no slots, so adds return null.
    EXPECT_EQ(model::addMesh(other, 1, 1), nullptr) << "a released scene has no slots";
    EXPECT_EQ(model::addLight(other, 0, 0, 0, 1, 1, 1), nullptr);
}

TEST_F(SceneModel, CountsOnlyEnabledLights) {
    EXPECT_EQ(model::countActiveLights(scene), 0);
    for (int i = 0; i < 3; ++i) model::addLight(scene, 0, 0, 0, 1, 1, 1)->enabled = 0;
    EXPECT_EQ(model::countActiveLights(scene), 0);
    // A count of zero gives an empty point mesh, and filling it must write nothing.
    model::Mesh* points = model::addMesh(scene, model::countActiveLights(scene));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->vertexCount, 0);
    EXPECT_EQ(points->faceCount, 0);
    model::fillLightPoints(scene, *points);  // nothing to write, nothing written

    scene.lights[1].enabled = 7;  // any non-zero value is on
    EXPECT_EQ(model::countActiveLights(scene), 1);
}

TEST_F(SceneModel, LightPointsSkipDisabledLights) {
    model::addLight(scene, 1, 2, 3, 0.1f, 0.2f, 0.3f);
    model::addLight(scene, 4, 5, 6, 0.4f, 0.5f, 0.6f)->enabled = 0;
    model::addLight(scene, 7, 8, 9, 0.7f, 0.8f, 0.9f);
    // Two of the three lights are on, so the mesh gets two vertices and two faces.
    model::Mesh* mesh = model::addMesh(scene, model::countActiveLights(scene));
    ASSERT_NE(mesh, nullptr);
    mesh->flags = model::MESH_LIGHTPOINTS;
    mesh->faces[1].material = &scene.materials[0];  // not the fill's to touch

    model::fillLightPoints(scene, *mesh);
    EXPECT_EQ(mesh->vertices[0].position.x, 1.0f);
    EXPECT_EQ(mesh->vertices[0].light.z, 0.3f);
    EXPECT_EQ(mesh->vertices[1].position.x, 7.0f);
    EXPECT_EQ(mesh->vertices[1].position.z, 9.0f);
    EXPECT_EQ(mesh->vertices[1].light.x, 0.7f);
    // Each enabled light fills the next vertex with its position and float colour, and its face
    // becomes a single point with a, b and c all equal to that vertex index; the disabled middle
    // light leaves no gap, so the third light lands in vertex 1.
    EXPECT_EQ(mesh->faces[0].a, 0);
    EXPECT_EQ(mesh->faces[0].c, 0);
    EXPECT_EQ(mesh->faces[1].a, 1);
    EXPECT_EQ(mesh->faces[1].b, 1);
    EXPECT_EQ(mesh->faces[1].c, 1);
    EXPECT_EQ(mesh->faces[1].material, &scene.materials[0]);
    // The fill leaves vertexCount and flags as they were.
    EXPECT_EQ(mesh->vertexCount, 2);
    EXPECT_EQ(mesh->flags, model::MESH_LIGHTPOINTS);
}

TEST_F(SceneModel, LightPointsStopAtTheMeshsSize) {
    // A light switched on after the point mesh was built: the mesh has no slot for it.
    model::addLight(scene, 1, 0, 0, 1, 1, 1);
    model::addLight(scene, 2, 0, 0, 1, 1, 1)->enabled = 0;
    model::Mesh* mesh = model::addMesh(scene, model::countActiveLights(scene));
    // The mesh was built for one active light; this makes two, and the fill must stop after the
    // first vertex instead of writing past the array.
    scene.lights[1].enabled = 1;
    model::fillLightPoints(scene, *mesh);
    EXPECT_EQ(mesh->vertices.size(), 1u);
    EXPECT_EQ(mesh->vertices[0].position.x, 1.0f);
}

TEST(SceneRelease, IsHarmlessTwiceAndOnANeverInitialisedScene) {
    Scene scene;
    model::releaseScene(scene);
    model::initScene(scene);
    model::addMesh(scene, 10, 10);
    model::addLight(scene, 0, 0, 0, 1, 1, 1);
    // Grow the pool so release has a real block to give back; a capacity of 0 afterwards shows it
    // was freed, not just cleared.
    scene.texturePool.resize(3 * 65536);
    model::releaseScene(scene);
    EXPECT_EQ(scene.meshCount, 0);
    EXPECT_EQ(scene.lightCount, 0);
    EXPECT_EQ(scene.materialCount, 0);
    EXPECT_TRUE(scene.meshes.empty());
    EXPECT_EQ(scene.texturePool.capacity(), 0u) << "the pool's block is given back";
    model::releaseScene(scene);  // the exit-time clean-up does this for every scene
    EXPECT_EQ(model::countActiveLights(scene), 0);
}

// The transform flags vertices and the clipper flags its crossings with this one function.
TEST(Outcode, UsesStrictComparesOnEveryPlane) {
    struct Case {
        float x, y, z;
        uint32_t want;
    };
    // The inside is abs(x) <= z and abs(y) <= z with 1 <= z <= 2048, boundaries included: x = 10
    // at z = 10 is in, 10.5 is out. Positive y past z is BOTTOM, negative is TOP. A NaN coordinate
    // counts as outside both sides of its axis.
    const Case cases[] = {
        {0, 0, 10, 0},
        {10, 0, 10, 0},  // on the right plane: inside
        {10.5f, 0, 10, model::CLIP_RIGHT},
        {-10.5f, 0, 10, model::CLIP_LEFT},
        {0, 10.5f, 10, model::CLIP_BOTTOM},
        {0, -10.5f, 10, model::CLIP_TOP},
        {0, 0, 0.5f, model::CLIP_NEAR},
        {0, 0, 1.0f, 0},
        {0, 0, 2048.0f, 0},
        {0, 0, 2048.5f, model::CLIP_FAR},
        {0, 0, -5, 0x1F},  // straight behind: all four sides and near
        {NAN, 0, 10, model::CLIP_RIGHT | model::CLIP_LEFT},  // not a number: outside both
        {0, 0, NAN, 0x3F},                                   // outside every plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model::outcode(c.x, c.y, c.z), c.want) << c.x << "," << c.y << "," << c.z;
    }
}

// The draw pass finds a face again from its render entry's id.
TEST(RenderId, KeepsTheMeshSlotAndTheFaceIndexApart) {
    const struct {
        uint32_t mesh, face, id;
    } cases[] = {{0, 0, 0}, {3, 7, 0x30007}, {99, 0xFFFF, 0x63FFFF}, {1, 0, 0x10000}};
    for (const auto& c : cases) {
        EXPECT_EQ(model::renderId(c.mesh, c.face), c.id);
        EXPECT_EQ(model::meshOfId(c.id), c.mesh);
        EXPECT_EQ(model::faceOfId(c.id), c.face) << "the largest face index stays in its half";
    }
}

}  // namespace
