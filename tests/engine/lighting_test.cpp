/*
 * Tests the lighting passes: computeFaceNormals and computeFaceCentres on each triangle,
 * computeVertexNormals summing face normals onto vertices, and accumulateVertexLight summing the
 * scene's lights at one vertex. Vertex normals are built from face normals, so the tests always
 * call computeFaceNormals first. The passes leave meshes whose kind is not triangles untouched. A
 * face naming a vertex past the mesh's count gets the fallback normal (1, 0, 0) and adds nothing
 * to vertex normals, and degenerate or cancelling sums also fall back to (1, 0, 0). SceneFixture
 * gives each test a fresh scene and releases it afterwards.
 */
#include "engine/lighting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene_builder.h"

namespace {

using namespace engine;
using namespace model;
using engine_test::addMeshAt;

void expectVec(const Vec3& got, const Vec3& want, const char* what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

struct SceneFixture : testing::Test {
    Scene scene;
    SceneFixture() { initScene(scene); }
    ~SceneFixture() override { releaseScene(scene); }
};

using FaceNormals = SceneFixture;

// The normal is (b - a) x (c - a) made unit, and the centre is the mean of the corners. For the
// third case, (0, 3, 0) x (0, 0, 4) = (12, 0, 0) gives (1, 0, 0), and the centre is (0, 1, 19/3).
TEST_F(FaceNormals, FollowTheWindingAndFallBackForDegenerateFaces) {
    struct Case {
        Vec3 a, b, c;
        Vec3 normal, centre;
        const char* why;
    };
    const float third = 1.0f / 3.0f;
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {third, third, 0}, "unit triangle"},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {third, third, 0}, "reversed winding"},
        {{0, 0, 5}, {0, 3, 5}, {0, 0, 9}, {1, 0, 0}, {0, 1, 19.0f / 3}, "facing +x, not unit"},
        {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {1, 0, 0}, {2, 2, 2}, "three corners in one point"},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 0, 0}, {1, 1, 1}, "corners on one line"},
    };
    Mesh& mesh = addMeshAt(scene, {}, 0);
    for (const Case& c : cases) {
        for (const Vec3& corner : {c.a, c.b, c.c}) {
            Vertex vertex{};
            vertex.position = corner;
            mesh.vertices.push_back(vertex);
        }
        // Each case appends three vertices and one face naming them. The counts are set after the
        // loop, since addMeshAt made the mesh empty.
        const uint16_t first = uint16_t(mesh.vertices.size() - 3);
        mesh.faces.push_back(
            Face{first, uint16_t(first + 1), uint16_t(first + 2), nullptr, {}, {}});
    }
    mesh.vertexCount = uint16_t(mesh.vertices.size());
    mesh.faceCount = uint16_t(mesh.faces.size());
    computeFaceNormals(scene);
    computeFaceCentres(scene);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        expectVec(mesh.faces[i].normal, cases[i].normal, "normal");
        expectVec(mesh.faces[i].centre, cases[i].centre, "centre");
    }
}

// Markers written before the passes must survive in meshes of the three kinds that are not
// triangles. Adding the textured and smooth flags to MESH_TRIANGLES must still be processed.
TEST_F(FaceNormals, SkipMeshesThatAreNotTriangles) {
    const Vec3 marker = {9, 9, 9};
    for (uint16_t kind : {MESH_LIGHTPOINTS, uint16_t(2), uint16_t(7)}) {
        Mesh& mesh = addMeshAt(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, kind);
        mesh.faces[0] = Face{0, 1, 2, nullptr, marker, marker};
        mesh.vertices[0].normal = marker;
    }
    // MESH_TEXTURED and MESH_SMOOTH are not kinds: such meshes are triangles.
    Mesh& textured = addMeshAt(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1,
                               MESH_TRIANGLES | MESH_TEXTURED | MESH_SMOOTH);
    textured.faces[0] = Face{0, 1, 2, nullptr, marker, marker};
    computeFaceNormals(scene);
    computeVertexNormals(scene);
    computeFaceCentres(scene);
    for (int m = 0; m < 3; ++m) {
        expectVec(scene.meshes[m].faces[0].normal, marker, "face normal");
        expectVec(scene.meshes[m].faces[0].centre, marker, "centre");
        expectVec(scene.meshes[m].vertices[0].normal, marker, "vertex normal");
    }
    expectVec(textured.faces[0].normal, {0, 0, 1}, "textured smooth triangle");
}

TEST_F(FaceNormals, FaceNamingAMissingVertexIsNotRead) {
    Mesh& mesh = addMeshAt(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2);
    mesh.faces[0] = Face{0, 1, 2, nullptr, {}, {}};
    // Index 300 lies past the mesh's three vertices.
    mesh.faces[1] = Face{0, 1, 300, nullptr, {}, {}};
    computeFaceNormals(scene);
    computeVertexNormals(scene);
    computeFaceCentres(scene);
    expectVec(mesh.faces[1].normal, {1, 0, 0}, "bad face");
    expectVec(mesh.vertices[0].normal, {0, 0, 1}, "only the good face counts");
}

using VertexNormals = SceneFixture;

// A vertex normal is the normalised sum of its faces' normals; for vertex 0, (0, 0, 1) + (1, 0, 0)
// becomes 0.70710677 in x and z.
TEST_F(VertexNormals, SumTheFaceNormalsOfEachVertex) {
    // Vertex 0 is shared by a face looking along +z and one looking along +x; vertex 5 by two
    // opposite faces; vertex 8 by no face.
    Mesh& mesh = addMeshAt(scene,
                           {{0, 0, 0},
                            {1, 0, 0},
                            {0, 1, 0},
                            {0, 0, 1},
                            {0, 1, 1},
                            {5, 5, 5},
                            {6, 5, 5},
                            {5, 6, 5},
                            {40, 40, 40}},
                           4);
    mesh.faces[0] = Face{0, 1, 2, nullptr, {}, {}};
    mesh.faces[1] = Face{0, 2, 3, nullptr, {}, {}};
    mesh.faces[2] = Face{5, 6, 7, nullptr, {}, {}};
    mesh.faces[3] = Face{5, 7, 6, nullptr, {}, {}};
    computeFaceNormals(scene);
    // Face (0, 2, 3) gives (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    expectVec(mesh.faces[1].normal, {1, 0, 0}, "second face");
    computeVertexNormals(scene);
    expectVec(mesh.vertices[0].normal, {0.70710677f, 0, 0.70710677f}, "shared by two faces");
    expectVec(mesh.vertices[1].normal, {0, 0, 1}, "one face");
    expectVec(mesh.vertices[5].normal, {1, 0, 0}, "opposite normals cancel");
    expectVec(mesh.vertices[8].normal, {1, 0, 0}, "no face");
}

// The second call must not keep anything from the first: after the move, (1, 0, 0) x (0, 0, 1) =
// (0, -1, 0) is the whole result.
TEST_F(VertexNormals, AreRecomputedFromScratchEachCall) {
    Mesh& mesh = addMeshAt(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
    mesh.faces[0] = Face{0, 1, 2, nullptr, {}, {}};
    computeFaceNormals(scene);
    computeVertexNormals(scene);
    mesh.vertices[2].position = {0, 0, 1};  // the face now looks along -y
    computeFaceNormals(scene);
    computeVertexNormals(scene);
    expectVec(mesh.vertices[0].normal, {0, -1, 0}, "moved face");
}

using VertexLight = SceneFixture;

// The expected light is colour * cosine * (lightScale / distance)^2, with no clamp and no check of
// enabled. A light at the vertex, or one so close that the reciprocal overflows, adds 0. In the
// 45-degree case the distance is 400 and the cosine 0.70710677.
TEST_F(VertexLight, FallsOffWithTheSquareOfTheDistanceAndTheCosine) {
    const float diagonal = static_cast<float>(400 / std::sqrt(2.0));
    struct Case {
        Vec3 light;
        Vec3 colour;
        int32_t enabled;
        Vec3 want;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 400}, {1, 1, 1}, 1, {1, 1, 1}, "at lightScale, straight on: its colour"},
        {{0, 0, 800}, {1, 1, 1}, 1, {0.25f, 0.25f, 0.25f}, "twice as far: a quarter"},
        {{0, 0, 200}, {1, 1, 1}, 1, {4, 4, 4}, "half as far: four times, unclamped"},
        {{diagonal, 0, diagonal},
         {1, 1, 1},
         1,
         {0.70710677f, 0.70710677f, 0.70710677f},
         "45 degrees"},
        {{0, 0, 400}, {1, 0.5f, 2}, 1, {1, 0.5f, 2}, "per channel"},
        {{0, 0, -400}, {1, 1, 1}, 1, {0, 0, 0}, "behind the surface"},
        {{400, 0, 0}, {1, 1, 1}, 1, {0, 0, 0}, "in the surface's plane"},
        {{0, 0, 400}, {1, 1, 1}, 0, {1, 1, 1}, "a disabled light lights like any other"},
        {{0, 0, 0}, {1, 1, 1}, 1, {0, 0, 0}, "on the vertex: nothing, not infinity"},
        {{0, 0, 1e-40f}, {1, 1, 1}, 1, {0, 0, 0}, "too close for a float reciprocal"},
    };
    scene.lightScale = 400.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Resetting lightCount leaves exactly one light per case.
        scene.lightCount = 0;
        addLight(scene, c.light.x, c.light.y, c.light.z, c.colour.x, c.colour.y, c.colour.z)
            ->enabled = c.enabled;
        Vertex vertex{};
        vertex.normal = {0, 0, 1};
        accumulateVertexLight(scene, vertex);
        expectVec(vertex.light, c.want, "light");
    }
}

TEST_F(VertexLight, SumsEveryLightAndOverwritesThePreviousValue) {
    scene.lightScale = 300.0f;
    Vertex vertex{};
    vertex.position = {10, 20, 30};
    vertex.normal = {0, 1, 0};
    // The starting 7s must be replaced, not added to, even when the scene has no lights.
    vertex.light = {7, 7, 7};
    accumulateVertexLight(scene, vertex);
    expectVec(vertex.light, {0, 0, 0}, "no lights");

    addLight(scene, 10, 320, 30, 1, 0, 0);   // straight on at lightScale: red 1
    addLight(scene, 10, 20, 30, 5, 5, 5);    // on the vertex: nothing
    addLight(scene, 10, 620, 30, 0, 1, 0);   // twice as far: green 0.25
    addLight(scene, 10, -300, 30, 9, 9, 9);  // behind: nothing
    accumulateVertexLight(scene, vertex);
    expectVec(vertex.light, {1, 0.25f, 0}, "sum");
}

}  // namespace
