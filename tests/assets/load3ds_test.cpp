/*
 * Checks assets::load3ds against 3DS files built in memory from chunk trees by the fixtures. Most
 * tests serialize roomModel(), write it to the scratch directory, load it into a scene and compare
 * the materials, meshes and lights that result. The expected status is 0 for a loaded file, 1 for
 * a file that cannot be read as a regular file, and 2 for one that is not a 3DS mesh or is
 * refused. The malformed cases each edit the room's chunk tree and may also truncate its bytes.
 * Each refused case must print its message and leave the scene exactly as describe() saw it
 * before.
 */
#include "assets/load3ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/material.h"
#include "model/scene.h"
#include "support/model_fixtures.h"
#include "support/nonregular_files.h"

namespace {

using fixtures::Chunk;
using fixtures::ModelDesc;
using fixtures::ScratchDir;

// The scene is set up fresh for each test and released after it, so the counts start at zero
// unless a test adds to them first.
class Load3ds : public ::testing::Test {
protected:
    void SetUp() override { model::initScene(scene); }
    void TearDown() override { model::releaseScene(scene); }

    // Every call overwrites the same "model.3ds" and sets path to it, so the expected messages can
    // be built as path + ": ". Standard output is captured around the load because that is where
    // the loader reports problems. A failed write is only an expectation, so the load still runs
    // and its result is still returned.
    int load(const std::vector<uint8_t>& bytes, std::string* printed = nullptr) {
        path = dir.file("model.3ds");
        EXPECT_TRUE(fixtures::writeFile(path, bytes));
        testing::internal::CaptureStdout();
        const int result = assets::load3ds(scene, path.c_str());
        const std::string text = testing::internal::GetCapturedStdout();
        if (printed != nullptr) *printed = text;
        return result;
    }

    ScratchDir dir;
    std::string path;
    model::Scene scene;
};

// A room with a textured floor and a plain wall, two lamps (one off) and a camera.
ModelDesc roomModel() {
    // Material 0 has a diffuse colour, a texture and transparency 50; material 1 has none of
    // these. Material 2 reuses the name "floor", which lets the tests check both duplicate adding
    // and first-match lookup.
    ModelDesc model;
    model.materials = {
        {"floor", std::array<uint8_t, 3>{255, 128, 0}, "floor.png", uint16_t{50}},
        {"wall", std::nullopt, std::nullopt, std::nullopt},
        {"floor", std::array<uint8_t, 3>{1, 2, 3}, std::nullopt, std::nullopt},
    };
    fixtures::MeshDesc floor;
    floor.name = "Floor";
    floor.points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // Face 3 lists the same vertices as face 2 in reverse order, and no group names it.
    floor.faces = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}, {3, 2, 1}};
    // Face 2 is in both "floor" and "wall", face 1 is only in a group whose name matches no
    // material, and face 3 is in no group at all.
    floor.groups = {{"floor", {0, 2}}, {"nothing such", {1}}, {"wall", {2}}};
    // The first and last v values let the test see v come back negated: 0.75 becomes -0.75 and
    // -0.5 becomes 0.5.
    floor.mapping = {{0.25f, 0.75f}, {1, 0}, {1, 1}, {0, -0.5f}};
    floor.hasMapping = true;
    fixtures::MeshDesc wall;
    wall.name = "Wall";
    wall.points = {{0, 0, 0}, {0, 0, 5}, {5, 0, 5}};
    wall.faces = {{0, 1, 2}};
    fixtures::MeshDesc pointsOnly;
    pointsOnly.name = "Dust";
    pointsOnly.points = {{1, 1, 1}};
    // A mesh with a point but no face list; the tests expect it to add no mesh.
    pointsOnly.hasFaces = false;
    model.meshes = {floor, wall, pointsOnly};
    // The last field of each light is its off switch: the tests expect Lamp to load enabled and
    // Spare disabled.
    model.lights = {{"Lamp", {1, 2, 3}, {0.5f, 0.25f, 1.0f}, false},
                    {"Spare", {4, 5, 6}, {1, 1, 1}, true}};
    // A camera object; the light test checks that it adds no light.
    model.cameras = {"Camera01"};
    return model;
}

TEST_F(Load3ds, ReadsMaterialsAsTheFileDescribesThem) {
    ASSERT_EQ(load(fixtures::modelBytes(roomModel())), 0);
    ASSERT_EQ(scene.materialCount, 3);
    const model::Material& floor = scene.materials[0];
    EXPECT_EQ(floor.name, "floor");
    // Colour bytes come out divided by 256, not 255: 255 gives 0.99609375, 128 gives 0.5 and 3
    // gives 3/256.
    EXPECT_EQ(floor.colour.r, 0.99609375f);
    EXPECT_EQ(floor.colour.g, 0.5f);
    EXPECT_EQ(floor.colour.b, 0.0f);
    EXPECT_EQ(floor.textured, 1);
    EXPECT_EQ(floor.textureFile, "floor.png");
    EXPECT_EQ(floor.transparency, 50);
    // Loading only records the texture file name; texels stay null until textures are bound later.
    EXPECT_EQ(floor.texels, nullptr) << "textures are bound later";

    const model::Material& wall = scene.materials[1];
    EXPECT_EQ(wall.colour.r, 1.0f) << "no diffuse chunk: full white";
    EXPECT_EQ(wall.colour.b, 1.0f);
    EXPECT_EQ(wall.textured, 0);
    EXPECT_TRUE(wall.textureFile.empty());
    EXPECT_EQ(wall.transparency, 0);

    EXPECT_EQ(scene.materials[2].name, "floor") << "a second material of the same name is added";
    EXPECT_EQ(scene.materials[2].colour.b, 3 / 256.0f);
}

TEST_F(Load3ds, ReadsMeshesWithGroupsAndMapping) {
    ASSERT_EQ(load(fixtures::modelBytes(roomModel())), 0);
    // The file holds three objects, but only Floor and Wall have faces.
    ASSERT_EQ(scene.meshCount, 2) << "the object with points but no faces adds nothing";

    const model::Mesh& floor = scene.meshes[0];
    // Floor carries mapping coordinates, so it is flagged as textured; Wall has none and its flags
    // stay 0.
    EXPECT_EQ(floor.flags, model::MESH_TEXTURED);
    ASSERT_EQ(floor.vertexCount, 4);
    ASSERT_EQ(floor.faceCount, 4);
    EXPECT_EQ(floor.vertices[2].position.x, 10.0f);
    EXPECT_EQ(floor.vertices[2].position.y, 10.0f);
    EXPECT_EQ(floor.vertices[0].u, 0.25f);
    EXPECT_EQ(floor.vertices[0].v, -0.75f);
    EXPECT_EQ(floor.vertices[3].v, 0.5f);
    // Face 1 is {0, 2, 3} in the file, so this checks that indices are copied in order.
    EXPECT_EQ(floor.faces[1].a, 0);
    EXPECT_EQ(floor.faces[1].b, 2);
    EXPECT_EQ(floor.faces[1].c, 3);

    struct {
        int face;
        const model::Material* want;
        const char* why;
    } const groups[] = {
        {0, &scene.materials[0], "the first material of a shared name"},
        {1, nullptr, "a group naming no material"},
        {2, &scene.materials[1], "a face in two groups keeps the last"},
        {3, nullptr, "a face in no group"},
    };
    // Each row gives the material that a face's group lookup should resolve to, or null when no
    // group gives the face a material.
    for (const auto& g : groups) EXPECT_EQ(floor.faces[g.face].material, g.want) << g.why;

    const model::Mesh& wall = scene.meshes[1];
    EXPECT_EQ(wall.flags, 0);
    EXPECT_EQ(wall.vertices[1].position.z, 5.0f);
    EXPECT_EQ(wall.faces[0].material, nullptr);
}

TEST_F(Load3ds, ReadsOmniLightsAndTheirOffSwitch) {
    ASSERT_EQ(load(fixtures::modelBytes(roomModel())), 0);
    ASSERT_EQ(scene.lightCount, 2) << "the camera adds nothing";
    EXPECT_EQ(scene.lights[0].position.y, 2.0f);
    EXPECT_EQ(scene.lights[0].colour.y, 0.25f);
    EXPECT_EQ(scene.lights[0].enabled, 1);
    // Packed as 0x00BBGGRR from the colour (0.5, 0.25, 1.0), matching each channel scaled by 255
    // and truncated: 127.5 gives 0x7F, 63.75 gives 0x3F and 1.0 gives 0xFF.
    EXPECT_EQ(scene.lightColours[0], 0x00FF3F7Fu);
    EXPECT_EQ(scene.lights[1].enabled, 0) << "still a light, but without a light point";
    EXPECT_EQ(scene.lightColours[1], 0x00FFFFFFu);
    // Of the two lights in the scene, only Lamp is counted as active.
    EXPECT_EQ(model::countActiveLights(scene), 1);
}

TEST_F(Load3ds, AppendsToWhatTheSceneHolds) {
    // The scene already holds a "wall" material and one light before the load, so the new items
    // must come after them: 1 + 3 materials and 1 + 2 lights.
    model::Material* earlier = model::addMaterial(scene, "wall");
    model::addLight(scene, 0, 0, 0, 1, 1, 1);
    ASSERT_EQ(load(fixtures::modelBytes(roomModel())), 0);
    EXPECT_EQ(scene.materialCount, 4);
    EXPECT_EQ(scene.lightCount, 3);
    EXPECT_EQ(scene.meshes[0].faces[2].material, earlier)
        << "the lookup finds the first of the name, also from before this file";
}

TEST_F(Load3ds, MissingAndForeignFilesKeepTheirMessages) {
    testing::internal::CaptureStdout();
    // A missing file gets status 1 and a fixed message that does not name the file.
    EXPECT_EQ(assets::load3ds(scene, dir.file("absent.3ds").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3DS Loader: input file not found\n");
    // Never opened for reading, so never waited on; the message says what is there instead.
    for (const fixtures::SpecialFile& special : fixtures::specialFiles()) {
        const std::string path = dir.file(special.name + std::string(".3ds"));
        ASSERT_TRUE(special.make(path)) << special.name;
        testing::internal::CaptureStdout();
        EXPECT_EQ(assets::load3ds(scene, path.c_str()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), path + ": " + special.described + "\n");
    }

    // Three inputs that are not 3DS meshes: one with a different leading id, an empty file, and a
    // single byte, which is too short for a chunk header. All of them give status 2.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{'M', 'Z', 0, 0, 0, 0, 0, 0},
                                              std::vector<uint8_t>{}, std::vector<uint8_t>{0x4D}}) {
        std::string printed;
        EXPECT_EQ(load(bytes, &printed), 2);
        EXPECT_EQ(printed, "3DS Loader: input file is not a 3DS mesh\n");
    }
    // None of the refused files added anything to the scene.
    EXPECT_EQ(scene.meshCount + scene.materialCount + scene.lightCount, 0);
}

// ---- malformed files ----

// What a refusal must leave alone: the whole visible state of the scene.
std::string describe(const model::Scene& scene) {
    std::ostringstream out;
    // The first line holds the mesh, light and material counts, in that order.
    out << scene.meshCount << ' ' << scene.lightCount << ' ' << scene.materialCount << '\n';
    for (int i = 0; i < scene.materialCount; ++i) {
        const model::Material& m = scene.materials[i];
        out << m.name << ' ' << m.textured << ' ' << m.textureFile << ' ' << m.transparency << ' '
            << m.colour.r << '\n';
    }
    for (int i = 0; i < scene.meshCount; ++i) {
        const model::Mesh& mesh = scene.meshes[i];
        out << mesh.flags << ' ' << mesh.vertexCount << ' ' << mesh.faceCount << ' '
            << mesh.vertices.size() << ' ' << mesh.faces.size() << '\n';
    }
    for (int i = 0; i < scene.lightCount; ++i) {
        out << scene.lights[i].position.x << ' ' << scene.lights[i].enabled << ' '
            << scene.lightColours[i] << '\n';
    }
    // Slots past the counts must not have been written either.
    out << scene.meshes[scene.meshCount].vertices.size() << ' '
        << scene.materials[scene.materialCount].name << '\n';
    return out.str();
}

using Edit = std::function<void(Chunk& root, ModelDesc& model)>;

// A malformed case is built from roomModel() by editing its chunk tree, serializing it and then
// optionally truncating the bytes.
struct Malformed {
    const char* name;
    Edit edit;            // applied to the tree of roomModel()
    const char* message;  // after "<file>: "; a trailing '*' matches any rest of the line
    // When null, the serialized bytes are loaded unchanged.
    std::function<void(std::vector<uint8_t>&)> cut = nullptr;  // then applied to the bytes
};

// Returns the fixtures' encoding of a single float. The cases copy its 4 bytes into chunk data.
std::vector<uint8_t> floatBytes(float value) {
    std::vector<uint8_t> out;
    fixtures::putFloat(out, value);
    return out;
}

// The chunk ids are the ones named in the expected messages. Each edit damages one thing, so each
// message shows which check caught the damage.
const Malformed kMalformed[] = {
    {"main chunk shorter than a header", [](Chunk& r, ModelDesc&) { r.length = 5; },
     "chunk 0x4D4D has a length below 6"},
    {"main chunk past the file", [](Chunk& r, ModelDesc&) { r.length = 1u << 30; },
     "chunk 0x4D4D runs past the end of the file"},
    {"file cut in the middle", [](Chunk&, ModelDesc&) {},
     "chunk 0x4D4D runs past the end of the file",
     [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
    {"file of a bare main id", [](Chunk&, ModelDesc&) {},
     "chunk 0x4D4D runs past the end of the file", [](std::vector<uint8_t>& b) { b.resize(4); }},
    {"a chunk of length 0 would loop for ever",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0x0100)->length = 0; },
     "chunk 0x0100 has a length below 6"},
    {"face array past its parent",
     [](Chunk& r, ModelDesc&) {
         Chunk* faces = fixtures::findChunk(r, 0x4120);
         // Claims 400 bytes more than the chunk holds, which reaches past the end of the object
         // that contains it.
         faces->length = fixtures::chunkSize(*faces) + 400;
     },
     "chunk 0x4120 runs past the end of its parent"},
    {"a header cut by its parent's end",
     [](Chunk& r, ModelDesc&) {
         // The editor chunk keeps a single child that is only a 6-byte header. The editor and main
         // chunk lengths, and the file, are then cut by 3, so that header sticks out 3 bytes past
         // its parent's end. Its offset depends on the layout, so the message matches it with '*'.
         fixtures::findChunk(r, 0x3D3D)->data.clear();
         fixtures::findChunk(r, 0x3D3D)->children.push_back(fixtures::chunk(0x1234));
         fixtures::findChunk(r, 0x1234)->length = 6;
         fixtures::findChunk(r, 0x3D3D)->length =
             fixtures::chunkSize(*fixtures::findChunk(r, 0x3D3D)) - 3;
         r.length = fixtures::chunkSize(r) - 3;
     },
     "chunk header at offset * runs past the end of its parent",
     [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
    {"no editor chunk", [](Chunk& r, ModelDesc&) { fixtures::removeChunk(r, 0x3D3D); },
     "the file holds no editor chunk 0x3D3D"},
    {"material without a name", [](Chunk& r, ModelDesc&) { fixtures::removeChunk(r, 0xA000); },
     "chunk 0xAFFF has no chunk 0xA000"},
    {"material name without its end",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0xA000)->data.pop_back(); },
     "the text in chunk 0xA000 runs past the end of its chunk"},
    {"diffuse colour without its colour",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0xA020)->children.clear(); },
     "chunk 0xA020 has no chunk 0x0011"},
    {"colour of two bytes",
     [](Chunk& r, ModelDesc&) {
         fixtures::findChunk(*fixtures::findChunk(r, 0xA020), 0x0011)->data.resize(2);
     },
     "chunk 0x0011 is too short for its colour"},
    {"texture map without a file name",
     [](Chunk& r, ModelDesc&) { fixtures::removeChunk(r, 0xA300); },
     "chunk 0xA200 has no chunk 0xA300"},
    {"transparency without a percentage",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0xA050)->children.clear(); },
     "chunk 0xA050 has no chunk 0x0030"},
    {"object name without its end",
     [](Chunk& r, ModelDesc&) {
         Chunk* object = fixtures::findChunk(r, 0x4000);
         // Two characters with no terminator, and no children after them, so the name text runs to
         // the end of the chunk.
         object->data = {'F', 'l'};
         object->children.clear();
     },
     "the text in chunk 0x4000 runs past the end of its chunk"},
    {"more points counted than held",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0x4110)->data.resize(2 + 12 * 3); },
     "chunk 0x4110 counts 4 points but holds fewer"},
    {"point array without a count",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0x4110)->data.resize(1); },
     "chunk 0x4110 is too short for its point count"},
    {"a point that is not a number",
     [](Chunk& r, ModelDesc&) {
         const auto nan = floatBytes(std::numeric_limits<float>::quiet_NaN());
         // Offset 2 + 12 + 4 is the second float of point 1.
         std::memcpy(fixtures::findChunk(r, 0x4110)->data.data() + 2 + 12 + 4, nan.data(), 4);
     },
     "chunk 0x4110 holds a number that is not finite"},
    {"more faces counted than held",
     [](Chunk& r, ModelDesc&) {
         Chunk* faces = fixtures::findChunk(r, 0x4120);
         // Sets the low byte of the face count to 200 while the data still holds only 4 faces.
         faces->data[0] = 200;
     },
     "chunk 0x4120 counts 200 faces but holds fewer"},
    {"a face naming a vertex past the mesh",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0x4120)->data[2 + 8 + 2] = 9; },
     "face 1 names vertex 9 of a mesh with 4 vertices"},
    {"a group naming a face past the mesh",
     [](Chunk& r, ModelDesc&) {
         Chunk* group = fixtures::findChunk(r, 0x4130);
         // The last 2-byte entry of the "floor" group is its face 2. Writing 4 into its low byte
         // names a face past the valid range 0 to 3.
         group->data[group->data.size() - 2] = 4;
     },
     "material group \"floor\" names face 4 of a mesh with 4 faces"},
    {"a group counting more faces than it holds",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0x4130)->data.pop_back(); },
     "chunk 0x4130 counts 2 faces but holds fewer"},
    {"mapping for fewer points than the mesh has",
     [](Chunk& r, ModelDesc&) { fixtures::findChunk(r, 0x4140)->data.resize(2 + 8 * 3); },
     "chunk 0x4140 is too short for its mapping coordinates"},
    {"a light without a colour", [](Chunk& r, ModelDesc&) { fixtures::removeChunk(r, 0x0010); },
     "chunk 0x4600 has no chunk 0x0010"},
    {"a light without a whole position",
     [](Chunk& r, ModelDesc&) {
         Chunk* light = fixtures::findChunk(r, 0x4600);
         // Eight bytes hold only two of the three position floats.
         light->data.resize(8);
         light->children.clear();
     },
     "chunk 0x4600 is too short for its position"},
    {"a light at infinity",
     [](Chunk& r, ModelDesc&) {
         // The position becomes (infinity, 0, 0).
         fixtures::findChunk(r, 0x4600)->data = floatBytes(INFINITY);
         for (int i = 0; i < 2; ++i) {
             const auto zero = floatBytes(0);
             fixtures::findChunk(r, 0x4600)->data.insert(fixtures::findChunk(r, 0x4600)->data.end(),
                                                         zero.begin(), zero.end());
         }
     },
     "chunk 0x4600 holds a number that is not finite"},
};

TEST_F(Load3ds, RefusesMalformedFilesAndLeavesTheSceneAsItWas) {
    // Something in the scene already, so that "unchanged" means more than "still empty".
    ASSERT_EQ(load(fixtures::modelBytes(roomModel())), 0);
    const std::string before = describe(scene);

    for (const Malformed& c : kMalformed) {
        ModelDesc model = roomModel();
        Chunk root = fixtures::modelChunk(model);
        c.edit(root, model);
        std::vector<uint8_t> bytes = fixtures::serialize(root);
        // Truncation comes after serializing, so the chunk lengths still describe the full bytes.
        if (c.cut) c.cut(bytes);
        std::string printed;
        EXPECT_EQ(load(bytes, &printed), 2) << c.name;
        std::string want = path + ": " + c.message + "\n";
        // A '*' splits the expected line in two. The text before it must match exactly, and the
        // printed line must end with the text after it.
        const size_t star = want.find('*');
        if (star != std::string::npos) {
            EXPECT_EQ(printed.substr(0, star), want.substr(0, star)) << c.name;
            EXPECT_TRUE(printed.ends_with(want.substr(star + 1))) << c.name << ": " << printed;
        } else {
            EXPECT_EQ(printed, want) << c.name;
        }
        // Every case is loaded into the same scene, so a partial write by any earlier case would
        // also show up here.
        EXPECT_EQ(describe(scene), before) << c.name;
    }
}

TEST_F(Load3ds, RefusesFilesThatOverflowTheScene) {
    ModelDesc manyMaterials;
    for (int i = 0; i < 64; ++i)
        manyMaterials.materials.push_back({std::string("m").append(std::to_string(i)), {}, {}, {}});
    ModelDesc manyMeshes;
    fixtures::MeshDesc tiny;
    tiny.points = {{0, 0, 0}};
    // One point each; the mesh limit is checked against the count of objects, as the expected
    // message shows.
    for (int i = 0; i < 100; ++i) manyMeshes.meshes.push_back(tiny);
    ModelDesc manyLights;
    for (int i = 0; i < 100; ++i) manyLights.lights.push_back({"l"});

    struct {
        const ModelDesc& model;
        const char* message;
    } const cases[] = {
        {manyMaterials, "64 materials do not fit the scene (1 of 64 slots in use)\n"},
        {manyMeshes, "100 meshes do not fit the scene (1 of 100 slots in use)\n"},
        {manyLights, "100 lights do not fit the scene (1 of 100 slots in use)\n"},
    };
    // One item of each kind already fills a slot, so every model above overflows by exactly one
    // item.
    model::addMaterial(scene, "already here");
    model::addMesh(scene, 1, 1);
    model::addLight(scene, 0, 0, 0, 1, 1, 1);
    const std::string before = describe(scene);
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(load(fixtures::modelBytes(c.model), &printed), 2);
        EXPECT_EQ(printed, path + ": " + c.message);
        EXPECT_EQ(describe(scene), before);
    }

    // Filling the scene exactly is fine.
    model::releaseScene(scene);
    model::initScene(scene);
    // Both models load into the same emptied scene: 64 materials fill the material slots, and 100
    // meshes fill the mesh slots.
    EXPECT_EQ(load(fixtures::modelBytes(manyMaterials)), 0);
    EXPECT_EQ(load(fixtures::modelBytes(manyMeshes)), 0);
    EXPECT_EQ(scene.materialCount, 64);
    EXPECT_EQ(scene.meshCount, 100);
}

TEST_F(Load3ds, SkipsChunksItDoesNotRead) {
    // Keyframe data after the editor, a spotlight inside a light, unknown material chunks.
    Chunk root = fixtures::modelChunk(roomModel());
    // An unknown chunk, with a child of its own, placed at the top level after the editor chunk.
    root.children.push_back(fixtures::chunk(0xB000, {1, 2, 3}, {fixtures::chunk(0xB00A, {9})}));
    fixtures::findChunk(root, 0x4600)->children.push_back(fixtures::chunk(0x4610, {0, 0, 0, 0}));
    fixtures::findChunk(root, 0xAFFF)->children.push_back(fixtures::chunk(0xA040, {7, 7}));
    // A main chunk that stops before the file does: the rest is not part of the model.
    std::vector<uint8_t> bytes = fixtures::serialize(root);
    // The three extra bytes lie after the main chunk ends, so the loader must not read them as
    // another chunk.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
    ASSERT_EQ(load(bytes), 0);
    // The counts equal those of the plain room, so the skipped chunks added nothing.
    EXPECT_EQ(scene.meshCount, 2);
    EXPECT_EQ(scene.lightCount, 2);
    EXPECT_EQ(scene.materialCount, 3);
}

}  // namespace
