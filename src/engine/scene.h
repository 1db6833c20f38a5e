#pragma once
// The in-memory form of one 3D scene: meshes, omni lights, materials and the per-frame list of
// faces to draw. Fixed capacities; nothing grows after initScene.
#include <cstdint>
#include <vector>

#include "assets/material.h"

namespace engine {

constexpr int kMaxMeshes = 100;
constexpr int kMaxLights = 100;
constexpr int kMaxMaterials = 64;
constexpr int kMaxRenderEntries = 8192;

// Mesh flags: bits 0-2 are the kind.
constexpr uint16_t MESH_KIND_MASK = 7;
constexpr uint16_t MESH_TRIANGLES = 0;
constexpr uint16_t MESH_LIGHTPOINTS = 1;
constexpr uint16_t MESH_TEXTURED = 8;
constexpr uint16_t MESH_SMOOTH = 0x10;

// Outcode bits of a vertex against the view volume.
constexpr uint32_t CLIP_RIGHT = 1;
constexpr uint32_t CLIP_LEFT = 2;
constexpr uint32_t CLIP_BOTTOM = 4;
constexpr uint32_t CLIP_TOP = 8;
constexpr uint32_t CLIP_NEAR = 0x10;
constexpr uint32_t CLIP_FAR = 0x20;

struct Vec3 {
    float x, y, z;
};

struct RenderEntry {
    uint32_t key;  // only bits 0-11 take part in the sort
    uint32_t id;   // (mesh index << 16) | face index
};

struct Vertex {
    Vec3 position;          // world units
    Vec3 camera;            // camera space; x and y already times the lens factors
    float screenX, screenY;  // pixels
    int32_t pixelX, pixelY;  // fill scratch
    float u, v;             // texture coordinates (MESH_TEXTURED)
    Vec3 normal;            // unit normal
    Vec3 light;             // light received (1.0 = full); for a light point, its light's colour
    uint32_t clipFlags;
};

struct Face {
    uint16_t a, b, c;            // seen from the front, (b - a) x (c - a) points to the viewer
    assets::Material* material;  // into the scene's materials, or nullptr
    Vec3 normal;
    Vec3 centre;
};

struct Mesh {
    uint16_t flags;
    uint16_t vertexCount;
    uint16_t faceCount;
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
};

struct Light {
    Vec3 position;
    Vec3 colour;      // 1.0 is full; may exceed it
    int32_t enabled;  // on, with a light point; lighting uses every light regardless
};

struct Scene {
    std::vector<RenderEntry> renderList;     // kMaxRenderEntries
    std::vector<RenderEntry> renderScratch;  // kMaxRenderEntries
    uint16_t renderCount;
    // Holds the texel planes; slots start at 64 KB boundaries inside it (see bindTextures).
    std::vector<uint8_t> texturePool;
    std::vector<Mesh> meshes;  // kMaxMeshes slots
    uint16_t meshCount;
    std::vector<Light> lights;  // kMaxLights slots
    uint16_t lightCount;
    float lightScale;  // distance at which a light straight on contributes exactly its colour
    std::vector<assets::Material> materials;  // kMaxMaterials slots
    uint16_t materialCount;
    uint32_t lightColours[kMaxLights];  // 0x00BBGGRR (red in the low byte), parallel to lights
};

void initScene(Scene& scene);
// Frees every block; harmless when called again.
void releaseScene(Scene& scene);
Mesh* addMesh(Scene& scene, int vertexCount, int faceCount);
Mesh* addMesh(Scene& scene, int count);
Light* addLight(Scene& scene, float x, float y, float z, float r, float g, float b);
uint16_t countActiveLights(const Scene& scene);
void fillLightPoints(Scene& scene, Mesh& mesh);

}  // namespace engine
