#pragma once
// Small scenes built in memory for the engine tests.
#include <initializer_list>

#include "engine/scene.h"

namespace engine_test {

// A mesh of the given kind whose vertices sit at the given world positions and which has
// faceCount faces (their indices all 0 until the test sets them).
inline engine::Mesh& addMeshAt(engine::Scene& scene, std::initializer_list<engine::Vec3> positions,
                               int faceCount = 0, uint16_t flags = engine::MESH_TRIANGLES) {
    engine::Mesh* mesh = engine::addMesh(scene, int(positions.size()), faceCount);
    mesh->flags = flags;
    int i = 0;
    for (const engine::Vec3& p : positions) mesh->vertices[i++].position = p;
    for (engine::Face& face : mesh->faces) face = engine::Face{0, 0, 0, nullptr, {}, {}};
    return *mesh;
}

}  // namespace engine_test
