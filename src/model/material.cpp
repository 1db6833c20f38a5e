/*
 * Hands out slots of the scene's fixed materials array in order and finds them by name with a
 * linear scan. A reused slot keeps its earlier colour, transparency and palette.
 */
#include "model/material.h"

#include "model/scene.h"

namespace model {

Material* addMaterial(Scene& scene, const char* name) {
    if (scene.materialCount >= scene.materials.size()) return nullptr;
    Material& material = scene.materials[scene.materialCount++];
    material.textured = 0;
    // A null name is stored as empty, since a std::string cannot be built from null.
    material.name = name != nullptr ? name : "";
    material.textureFile.clear();
    material.textureBits = 0;
    material.textureWidth = 0;
    material.textureHeight = 0;
    material.texels = nullptr;
    return &material;
}

Material* findMaterial(Scene& scene, const char* name) {
    if (name == nullptr) return nullptr;
    for (uint16_t i = 0; i < scene.materialCount; ++i) {
        if (scene.materials[i].name == name) return &scene.materials[i];
    }
    return nullptr;
}

}  // namespace model
