#pragma once
// The in-memory form of one 3D scene: meshes, omni lights, materials and the per-frame list of
// faces to draw. Fixed capacities; nothing grows after initScene.
#include <cstdint>
#include <vector>

#include "base/fixed.h"
#include "model/material.h"

namespace model {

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

// The outcode of a camera-space point (x and y already times the lens factors): the bits of
// the planes of the view volume -z <= x, y <= z, near <= z <= far that it lies beyond. Every
// test is written as the negation of its opposite, so that a coordinate that is not a number
// fails every test and the point lies outside every plane: it is cut away, never drawn.
constexpr uint32_t outcode(float x, float y, float z) {
    uint32_t flags = 0;
    if (!(x <= z)) flags |= CLIP_RIGHT;
    if (!(x >= -z)) flags |= CLIP_LEFT;
    if (!(y <= z)) flags |= CLIP_BOTTOM;
    if (!(y >= -z)) flags |= CLIP_TOP;
    if (!(z >= base::kNearPlane)) flags |= CLIP_NEAR;
    if (!(z <= base::kFarPlane)) flags |= CLIP_FAR;
    return flags;
}

struct Vec3 {
    float x, y, z;
};

struct RenderEntry {
    uint32_t key;  // only bits 0-11 take part in the sort
    uint32_t id;   // renderId: (mesh index << 16) | face index
};

// A render entry's id: the face's mesh slot in the high half, its index in that mesh (16 bits,
// as every count of a mesh) in the low half.
constexpr uint32_t renderId(uint32_t mesh, uint32_t face) {
    return mesh << 16 | face;
}
constexpr uint32_t meshOfId(uint32_t id) {
    return id >> 16;
}
constexpr uint32_t faceOfId(uint32_t id) {
    return id & 0xFFFFu;
}

struct Vertex {
    Vec3 position;           // world units
    Vec3 camera;             // camera space; x and y already times the lens factors
    float screenX, screenY;  // pixels
    int32_t pixelX, pixelY;  // fill scratch
    float u, v;              // texture coordinates (MESH_TEXTURED)
    Vec3 normal;             // unit normal
    Vec3 light;              // light received (1.0 = full); for a light point, its light's colour
    uint32_t clipFlags;
};

struct Face {
    uint16_t a, b, c;    // seen from the front, (b - a) x (c - a) points to the viewer
    Material* material;  // into the scene's materials, or nullptr
    Vec3 normal;
    Vec3 centre;
};

struct Mesh {
    uint16_t flags = 0;
    uint16_t vertexCount = 0;
    uint16_t faceCount = 0;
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
    uint16_t renderCount = 0;
    // Holds the texel planes; slots start at 64 KB boundaries inside it (see assets::bindTextures).
    std::vector<uint8_t> texturePool;
    std::vector<Mesh> meshes;  // kMaxMeshes slots
    uint16_t meshCount = 0;
    std::vector<Light> lights;  // kMaxLights slots
    uint16_t lightCount = 0;
    float lightScale =
        400.0f;  // distance at which a light straight on contributes exactly its colour
    std::vector<Material> materials;  // kMaxMaterials slots
    uint16_t materialCount = 0;
    uint32_t lightColours[kMaxLights] = {};  // 0x00BBGGRR (red in the low byte), parallel to lights
};

// Allocates the fixed arrays (render lists, 100 meshes, 100 lights, 64 materials), zero counts,
// no texture pool, lightScale 400.
void initScene(Scene& scene);
// Frees every block and zeroes the counts; harmless when called again, and on a scene that was
// never initialised.
void releaseScene(Scene& scene);
// Takes slot meshCount with vertexCount vertices and faceCount faces (flags and contents are the
// caller's to set). nullptr when the scene is full (kMaxMeshes) or not initialised, or a count
// does not fit 16 bits: nothing is added then.
Mesh* addMesh(Scene& scene, int vertexCount, int faceCount);
// The same with count vertices and count faces (light-point meshes).
Mesh* addMesh(Scene& scene, int count);
// Takes slot lightCount, enabled, and packs its colour into lightColours: each channel is the
// low 8 bits of trunc(channel * 255), so a channel above 1.0 wraps (1.5 gives 0x7E).
// nullptr when the scene is full (kMaxLights) or not initialised.
Light* addLight(Scene& scene, float x, float y, float z, float r, float g, float b);
uint16_t countActiveLights(const Scene& scene);
// Vertex and face k of the mesh become the k-th enabled light (position and colour; the face's
// corners all name vertex k). Stops early when the mesh has fewer slots than enabled lights.
void fillLightPoints(Scene& scene, Mesh& mesh);

}  // namespace model
