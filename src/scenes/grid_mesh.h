#pragma once
// Flat meshes built by the scenes themselves rather than loaded: a grid of vertices, each cell
// split into two triangles.
#include <cstdint>

#include "model/scene.h"

namespace scenes {

// Adds a mesh of columns x rows vertices, stored row by row (vertex r * columns + c), and two
// faces per cell, cell by cell in the same order: (a, a + 1, a + columns) and
// (a + 1, a + columns + 1, a + columns) for the cell whose first corner is vertex a. Every face
// gets `material`; vertices and faces start zeroed, and a single row or column has no faces.
// nullptr, adding nothing, when the scene has no room for another mesh, or the grid has no
// vertex or more vertices or faces than 16-bit counts hold.
model::Mesh* addGridFaces(model::Scene& scene, int columns, int rows, uint16_t flags,
                          model::Material* material);

// The same, with place(vertex, row, column) setting each vertex.
template <typename Place>
model::Mesh* addGridMesh(model::Scene& scene, int columns, int rows, uint16_t flags,
                         model::Material* material, Place&& place) {
    model::Mesh* mesh = addGridFaces(scene, columns, rows, flags, material);
    if (mesh == nullptr) return nullptr;
    model::Vertex* vertex = mesh->vertices.data();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) place(*vertex++, r, c);
    }
    return mesh;
}

}  // namespace scenes
