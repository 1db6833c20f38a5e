#pragma once
// Small scenes built in memory for the engine tests.
#include <initializer_list>

#include "model/scene.h"

namespace engine_test {

// A mesh of the given kind whose vertices sit at the given world positions and which has
// faceCount faces (their indices all 0 until the test sets them).
inline model::Mesh& addMeshAt(model::Scene& scene, std::initializer_list<model::Vec3> positions,
                              int faceCount = 0, uint16_t flags = model::MESH_TRIANGLES) {
    model::Mesh* mesh = model::addMesh(scene, int(positions.size()), faceCount);
    mesh->flags = flags;
    int i = 0;
    for (const model::Vec3& p : positions) mesh->vertices[i++].position = p;
    for (model::Face& face : mesh->faces) face = model::Face{0, 0, 0, nullptr, {}, {}};
    return *mesh;
}

}  // namespace engine_test
