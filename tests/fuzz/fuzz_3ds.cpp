// 3D Studio files, loaded into a scene that already holds a little, as the scenes' own loads do.
#include <cstdlib>
#include <string>

#include "assets/load3ds.h"
#include "assets/material.h"
#include "engine/scene.h"
#include "fuzz/fuzz_input.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// What the engine relies on after a load: counts within the slots, arrays as long as their
// counts, face corners naming vertices of their mesh, materials inside the scene's array.
void checkScene(const engine::Scene& scene) {
    check(scene.meshCount <= engine::kMaxMeshes && scene.lightCount <= engine::kMaxLights &&
          scene.materialCount <= engine::kMaxMaterials);
    const assets::Material* first = scene.materials.data();
    for (int m = 0; m < scene.meshCount; ++m) {
        const engine::Mesh& mesh = scene.meshes[m];
        check(mesh.vertices.size() == mesh.vertexCount && mesh.faces.size() == mesh.faceCount);
        check((mesh.flags & ~engine::MESH_TEXTURED) == 0);
        for (const engine::Face& face : mesh.faces) {
            check(face.a < mesh.vertexCount && face.b < mesh.vertexCount &&
                  face.c < mesh.vertexCount);
            check(face.material == nullptr ||
                  (face.material >= first && face.material < first + scene.materialCount));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzing::writeInput(data, size, "3ds");
    engine::Scene scene;
    engine::initScene(scene);
    assets::addMaterial(scene, "earlier");
    engine::addMesh(scene, 3, 1);
    engine::addLight(scene, 0, 0, 0, 1, 1, 1);
    const int result = assets::load3ds(scene, path.c_str());
    check(result == 0 || result == 2);
    if (result != 0) {
        check(scene.meshCount == 1 && scene.lightCount == 1 && scene.materialCount == 1);
    }
    checkScene(scene);
    engine::releaseScene(scene);
    return 0;
}
