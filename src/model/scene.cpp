#include "model/scene.h"

#include <algorithm>
#include <cmath>

namespace model {

namespace {

template <typename T>
void freeArray(std::vector<T>& array) {
    std::vector<T>().swap(array);  // clear() alone would keep the block
}

// The low 8 bits of trunc(channel * 255). The product of a float and 255 is exact in double, so
// the truncation sees the true value; fmod keeps huge channels exact as well. A channel that is
// not a number gives 0 rather than an undefined conversion.
uint32_t packChannel(float channel) {
    const double wrapped = std::fmod(std::trunc(static_cast<double>(channel) * 255.0), 256.0);
    if (!std::isfinite(wrapped)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(wrapped)) & 0xFFu;
}

}  // namespace

void initScene(Scene& scene) {
    scene.renderList.assign(kMaxRenderEntries, RenderEntry{});
    scene.renderScratch.assign(kMaxRenderEntries, RenderEntry{});
    scene.renderCount = 0;
    freeArray(scene.texturePool);
    scene.meshes.clear();
    scene.meshes.resize(kMaxMeshes);
    scene.meshCount = 0;
    scene.lights.assign(kMaxLights, Light{});
    scene.lightCount = 0;
    scene.lightScale = 400.0f;
    scene.materials.clear();
    scene.materials.resize(kMaxMaterials);
    scene.materialCount = 0;
    for (uint32_t& colour : scene.lightColours) colour = 0;
}

void releaseScene(Scene& scene) {
    for (Mesh& mesh : scene.meshes) {
        freeArray(mesh.vertices);
        freeArray(mesh.faces);
    }
    freeArray(scene.texturePool);
    freeArray(scene.meshes);
    freeArray(scene.lights);
    freeArray(scene.materials);
    freeArray(scene.renderList);
    freeArray(scene.renderScratch);
    // The arrays are gone, so nothing may index them any more: a second release, or a stray
    // frame, then sees an empty scene.
    scene.renderCount = 0;
    scene.meshCount = 0;
    scene.lightCount = 0;
    scene.materialCount = 0;
}

Mesh* addMesh(Scene& scene, int vertexCount, int faceCount) {
    if (scene.meshCount >= scene.meshes.size()) return nullptr;
    if (vertexCount < 0 || vertexCount > 0xFFFF || faceCount < 0 || faceCount > 0xFFFF) {
        return nullptr;
    }
    Mesh& mesh = scene.meshes[scene.meshCount++];
    mesh.vertexCount = static_cast<uint16_t>(vertexCount);
    mesh.faceCount = static_cast<uint16_t>(faceCount);
    mesh.vertices.assign(static_cast<size_t>(vertexCount), Vertex{});
    mesh.faces.assign(static_cast<size_t>(faceCount), Face{});
    return &mesh;
}

Mesh* addMesh(Scene& scene, int count) {
    return addMesh(scene, count, count);
}

Light* addLight(Scene& scene, float x, float y, float z, float r, float g, float b) {
    if (scene.lightCount >= scene.lights.size()) return nullptr;
    Light& light = scene.lights[scene.lightCount];
    light.position = {x, y, z};
    light.colour = {r, g, b};
    light.enabled = 1;
    scene.lightColours[scene.lightCount] =
        packChannel(r) + (packChannel(g) << 8) + (packChannel(b) << 16);
    ++scene.lightCount;
    return &light;
}

uint16_t countActiveLights(const Scene& scene) {
    uint16_t count = 0;
    for (uint16_t i = 0; i < scene.lightCount; ++i) {
        if (scene.lights[i].enabled != 0) ++count;
    }
    return count;
}

void fillLightPoints(Scene& scene, Mesh& mesh) {
    // A light switched on after the mesh was sized has no slot; it waits for a rebuilt mesh.
    const size_t slots = std::min(mesh.vertices.size(), mesh.faces.size());
    size_t k = 0;
    for (uint16_t i = 0; i < scene.lightCount && k < slots; ++i) {
        const Light& light = scene.lights[i];
        if (light.enabled == 0) continue;
        mesh.vertices[k].position = light.position;
        mesh.vertices[k].light = light.colour;
        Face& face = mesh.faces[k];
        face.a = face.b = face.c = static_cast<uint16_t>(k);
        ++k;
    }
}

}  // namespace model
