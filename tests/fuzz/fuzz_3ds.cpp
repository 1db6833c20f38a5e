// 3D Studio files, loaded into a scene that already holds a little, as the scenes' own loads do.
#include <cstdlib>
#include <string>

#include "assets/load3ds.h"
#include "fuzz/fuzz_input.h"
#include "model/material.h"
#include "model/scene.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// What the engine relies on after a load: counts within the slots, arrays as long as their
// counts, face corners naming vertices of their mesh, materials inside the scene's array.
void checkScene(const model::Scene& scene) {
    check(scene.meshCount <= model::kMaxMeshes && scene.lightCount <= model::kMaxLights &&
          scene.materialCount <= model::kMaxMaterials);
    const model::Material* first = scene.materials.data();
    for (int m = 0; m < scene.meshCount; ++m) {
        const model::Mesh& mesh = scene.meshes[m];
        check(mesh.vertices.size() == mesh.vertexCount && mesh.faces.size() == mesh.faceCount);
        check((mesh.flags & ~model::MESH_TEXTURED) == 0);
        for (const model::Face& face : mesh.faces) {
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
    model::Scene scene;
    model::initScene(scene);
    model::addMaterial(scene, "earlier");
    model::addMesh(scene, 3, 1);
    model::addLight(scene, 0, 0, 0, 1, 1, 1);
    const int result = assets::load3ds(scene, path.c_str());
    check(result == 0 || result == 2);
    if (result != 0) {
        check(scene.meshCount == 1 && scene.lightCount == 1 && scene.materialCount == 1);
    }
    checkScene(scene);
    model::releaseScene(scene);
    return 0;
}
