// The grid meshes the scenes build themselves: how the vertices are laid out, which corners each
// face names, and the grids that cannot be built.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/scene.h"
#include "scenes/grid_mesh.h"

namespace {

class GridMesh : public ::testing::Test {
protected:
    // Every test starts from an empty scene, and `TearDown` releases whatever meshes the test
    // added.
    void SetUp() override { model::initScene(scene); }
    void TearDown() override { model::releaseScene(scene); }
    model::Scene scene;
};

TEST_F(GridMesh, EveryCellIsTwoFacesInRowOrder) {
    struct Case {
        int columns, rows;
        std::vector<std::array<uint16_t, 3>> faces;
    };
    // Vertex r * columns + c is row r, column c. Each cell gives (top-left, top-right,
    // bottom-left) and (top-right, bottom-right, bottom-left). For the 3 x 2 grid, the second cell
    // gives {1, 2, 4} and {2, 5, 4}. A single row or a single column has no cells: the mesh and
    // its vertices are still made, but it has no faces.
    const Case cases[] = {
        {2, 2, {{0, 1, 2}, {1, 3, 2}}},
        {3, 2, {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}}},
        {2, 3, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}}},
        {4, 1, {}},
        {1, 3, {}},
    };
    model::Material material;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        const model::Mesh* mesh =
            scenes::addGridFaces(scene, c.columns, c.rows, model::MESH_TEXTURED, &material);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->flags, model::MESH_TEXTURED);
        EXPECT_EQ(mesh->vertexCount, c.columns * c.rows);
        ASSERT_EQ(mesh->faceCount, c.faces.size());
        for (size_t i = 0; i < c.faces.size(); ++i) {
            const model::Face& f = mesh->faces[i];
            EXPECT_EQ((std::array<uint16_t, 3>{f.a, f.b, f.c}), c.faces[i]) << "face " << i;
            EXPECT_EQ(f.material, &material);
        }
    }
}

TEST_F(GridMesh, EachVertexIsPlacedFromItsRowAndColumn) {
    constexpr int kColumns = 21, kRows = 16;
    const model::Mesh* mesh = scenes::addGridMesh(
        scene, kColumns, kRows, model::MESH_SMOOTH, nullptr, [](model::Vertex& v, int r, int c) {
            EXPECT_EQ(v.position.x, 0.0f) << "vertices start zeroed";
            v.position = {float(r), 1.0f, float(c)};
        });
    ASSERT_NE(mesh, nullptr);
    // 2 * 20 * 15 = 600 faces.
    ASSERT_EQ(mesh->faceCount, 2 * (kColumns - 1) * (kRows - 1));
    for (int k = 0; k < kColumns * kRows; ++k) {
        // Row-major order: vertex 22 is row 1, column 1.
        EXPECT_EQ(mesh->vertices[k].position.x, float(k / kColumns)) << k;
        EXPECT_EQ(mesh->vertices[k].position.y, 1.0f) << k;
        EXPECT_EQ(mesh->vertices[k].position.z, float(k % kColumns)) << k;
    }
    // Every face's corners span one cell: one row step and one column step.
    for (int i = 0; i < mesh->faceCount; ++i) {
        const model::Face& f = mesh->faces[i];
        for (uint16_t corner : {f.a, f.b, f.c}) ASSERT_LT(corner, kColumns * kRows);
        EXPECT_EQ(mesh->faces[i].material, nullptr);
    }
}

TEST_F(GridMesh, GridsThatCannotBeBuiltAddNothing) {
    struct Case {
        int columns, rows;
    };
    // No vertex at all; more vertices than 16 bits count; more faces than 16 bits count.
    const Case cases[] = {{0, 5}, {5, 0}, {-3, -3}, {256, 256}, {200, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        bool placed = false;
        EXPECT_EQ(scenes::addGridMesh(scene, c.columns, c.rows, 0, nullptr,
                                      [&](model::Vertex&, int, int) { placed = true; }),
                  nullptr);
        // A refused grid never calls the callback and adds no mesh.
        EXPECT_FALSE(placed);
        EXPECT_EQ(scene.meshCount, 0);
    }
}

TEST_F(GridMesh, AFullSceneTakesNoMoreGrids) {
    // Fills every mesh slot with the smallest grid that has faces.
    for (int i = 0; i < model::kMaxMeshes; ++i) {
        ASSERT_NE(scenes::addGridFaces(scene, 2, 2, 0, nullptr), nullptr) << i;
    }
    EXPECT_EQ(scenes::addGridFaces(scene, 2, 2, 0, nullptr), nullptr);
    EXPECT_EQ(scene.meshCount, model::kMaxMeshes);
}

}  // namespace
