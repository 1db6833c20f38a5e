/*
 * Writes the faces of a flat grid mesh. It checks the counts, gets storage from model::addMesh,
 * and then gives each cell, row by row, two triangles. The header's template calls this first and
 * then places the vertices.
 */
#include "scenes/grid_mesh.h"

namespace scenes {

model::Mesh* addGridFaces(model::Scene& scene, int columns, int rows, uint16_t flags,
                          model::Material* material) {
    if (columns < 1 || rows < 1) return nullptr;
    // addMesh refuses counts its 16-bit fields cannot hold, so every index below fits too.
    const long vertices = long(columns) * rows;
    const long faces = 2L * (columns - 1) * (rows - 1);
    if (vertices > 0xFFFF || faces > 0xFFFF) return nullptr;
    model::Mesh* mesh = model::addMesh(scene, int(vertices), int(faces));
    if (mesh == nullptr) return nullptr;
    mesh->flags = flags;
    model::Face* face = mesh->faces.data();
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c, face += 2) {
            // For a 3 x 2 grid, the cell at r 0, c 1 has a = 1, which gives faces (1, 2, 4) and
            // (2, 5, 4).
            const int a = r * columns + c;
            face[0].a = uint16_t(a), face[0].b = uint16_t(a + 1), face[0].c = uint16_t(a + columns);
            face[1].a = uint16_t(a + 1), face[1].b = uint16_t(a + columns + 1);
            face[1].c = uint16_t(a + columns);
            face[0].material = material;
            face[1].material = material;
        }
    }
    return mesh;
}

}  // namespace scenes
