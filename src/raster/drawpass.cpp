// The visible-face list and the draw pass: cull, sort far to near, light, clip, fill, flares.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/fixed.h"
#include "raster/clip.h"
#include "raster/corner_light.h"
#include "raster/drawpass.h"
#include "raster/fill.h"
#include "raster/raster.h"

namespace raster {

namespace {

using model::Face;
using model::Mesh;
using model::RenderEntry;
using model::Scene;
using model::Vertex;
using model::View;

// Working storage of the pass, reused for every face: the two clip polygons and the projected
// corners of the last clipped face.
ClipVertex clipPolygons[2][kMaxClipVertices];
Vertex projected[kMaxClipVertices];
// The scene's lights, gathered once per pass for the corner lighting, the distances from
// vertices to them, and each mesh's first vertex slot in that cache.
LightSet passLights;
DistanceCache passDistances;
uint32_t firstSlot[model::kMaxMeshes + 1];
// The key blocks of the keyed textures drawn in this pass, each found at its texture's first
// face: a scene may copy new pictures into its textures between passes, never during one.
struct TextureKeyBlocks {
    const uint8_t* texels;
    KeyBlocks blocks;
};
constexpr int kMostKeyedTextures = 16;  // further keyed textures are drawn without their blocks
TextureKeyBlocks passKeyBlocks[kMostKeyedTextures];
int passKeyedTextures = 0;

// The planes in the order faces are cut against them.
constexpr uint32_t kClipOrder[] = {model::CLIP_RIGHT, model::CLIP_BOTTOM, model::CLIP_LEFT,
                                   model::CLIP_TOP,   model::CLIP_NEAR,   model::CLIP_FAR};

constexpr int kSortBits = 12;  // keys run from 2 to 4096; bit 12 and up play no part
constexpr int kSortDigitBits = 6;
constexpr int kSortDigits = 1 << kSortDigitBits;
constexpr uint32_t kSortDigitMask = kSortDigits - 1;

inline uint16_t meshKind(const Mesh& mesh) {
    return mesh.flags & model::MESH_KIND_MASK;
}

// The counts a mesh claims, held to the arrays it really has.
inline size_t vertexCountOf(const Mesh& mesh) {
    return std::min<size_t>(mesh.vertexCount, mesh.vertices.size());
}
inline size_t faceCountOf(const Mesh& mesh) {
    return std::min<size_t>(mesh.faceCount, mesh.faces.size());
}

// A face naming a vertex its mesh does not have is never drawn.
inline bool faceInMesh(const Mesh& mesh, const Face& face) {
    const size_t n = vertexCountOf(mesh);
    return face.a < n && face.b < n && face.c < n;
}

// The face an entry stands for, or nullptr when the id names none of this scene.
Face* faceOf(Scene& scene, uint32_t id, Mesh*& mesh) {
    const uint32_t m = model::meshOfId(id);
    const uint32_t i = model::faceOfId(id);
    if (m >= std::min<size_t>(scene.meshCount, scene.meshes.size())) return nullptr;
    mesh = &scene.meshes[m];
    if (i >= faceCountOf(*mesh)) return nullptr;
    Face* face = &mesh->faces[i];
    return faceInMesh(*mesh, *face) ? face : nullptr;
}

const KeyBlocks* keyBlocksOf(const model::Material& material) {
    if (material.transparency != 100 || material.texels == nullptr) return nullptr;
    for (int i = 0; i < passKeyedTextures; ++i) {
        if (passKeyBlocks[i].texels == material.texels) return &passKeyBlocks[i].blocks;
    }
    if (passKeyedTextures == kMostKeyedTextures) return nullptr;
    TextureKeyBlocks& found = passKeyBlocks[passKeyedTextures++];
    found.texels = material.texels;
    findKeyBlocks(material.texels, found.blocks);
    return &found.blocks;
}

void fillFace(View& view, Vertex& a, Vertex& b, Vertex& c, bool textured,
              const model::Material* material) {
    // A textured face without a material has nothing to map; fillTexturedTriangle itself falls
    // back for a material whose texture is missing.
    if (textured && material != nullptr) {
        fillTexturedTriangle(view, a, b, c, *material, keyBlocksOf(*material));
    } else {
        fillGouraudTriangle(view, a, b, c, material);
    }
}

ClipVertex toClipVertex(const Vertex& v, bool textured) {
    ClipVertex c;
    c.x = v.camera.x;
    c.y = v.camera.y;
    c.z = v.camera.z;
    c.r = v.light.x;
    c.g = v.light.y;
    c.b = v.light.z;
    c.u = textured ? v.u : 0.0f;
    c.v = textured ? v.v : 0.0f;
    c.flags = v.clipFlags;
    return c;
}

// The projection of transformScene, operation for operation, so that a clipped polygon meets
// its unclipped neighbours exactly.
void project(const View& view, const ClipVertex& c, bool textured, Vertex& out) {
    const double w = 1.0 / c.z;
    const double scaleX = static_cast<double>(view.centreX) - 1.0;
    const double scaleY = static_cast<double>(view.centreY) - 1.0;
    out.camera.z = c.z;
    out.screenX = static_cast<float>(view.centreX + c.x * w * scaleX);
    out.screenY = static_cast<float>(view.centreY + c.y * w * scaleY);
    out.light = {c.r, c.g, c.b};
    if (textured) {
        out.u = c.u;
        out.v = c.v;
    }
}

void drawFace(View& view, Mesh& mesh, uint32_t meshSlot, Face& face) {
    Vertex& a = mesh.vertices[face.a];
    Vertex& b = mesh.vertices[face.b];
    Vertex& c = mesh.vertices[face.c];
    if ((mesh.flags & model::MESH_SMOOTH) == 0) {
        // Flat shading: the corners are lit with the face's own normal.
        a.normal = face.normal;
        b.normal = face.normal;
        c.normal = face.normal;
    }
    // Every drawn face lights its corners afresh, shared corners included (only their distances
    // to the lights are kept for the pass).
    const uint32_t base = firstSlot[meshSlot];
    lightCorners(passLights, passDistances, {&a, base + face.a}, {&b, base + face.b},
                 {&c, base + face.c});

    const bool textured = (mesh.flags & model::MESH_TEXTURED) != 0;
    clipUnion = a.clipFlags | b.clipFlags | c.clipFlags;
    if (clipUnion == 0) {
        fillFace(view, a, b, c, textured, face.material);
        return;
    }

    ClipVertex* in = clipPolygons[0];
    ClipVertex* out = clipPolygons[1];
    in[0] = toClipVertex(a, textured);
    in[1] = toClipVertex(b, textured);
    in[2] = toClipVertex(c, textured);
    int count = 3;
    for (uint32_t plane : kClipOrder) {
        if ((clipUnion & plane) == 0) continue;
        count = clipPolygon(plane, count, in, out);
        std::swap(in, out);
    }
    if (count < 3) return;
    for (int k = 0; k < count; ++k) project(view, in[k], textured, projected[k]);
    for (int k = 0; k + 2 < count; ++k) {
        fillFace(view, projected[0], projected[k + 1], projected[k + 2], textured, face.material);
    }
}

void drawLightPoint(const Scene& scene, View& view, const Mesh& mesh, const Face& face,
                    uint32_t faceIndex, const int32_t* enabledLights, uint32_t enabledCount,
                    const uint8_t* flare) {
    const Vertex& v = mesh.vertices[face.a];
    if (v.clipFlags != 0) return;
    // Face i stands for the i-th enabled light; a light point left over from a light since
    // switched off has no light to take its colour from.
    if (faceIndex >= enabledCount) return;
    const uint32_t colour = scene.lightColours[enabledLights[faceIndex]];
    const int32_t cx = truncate32(v.screenX + 0.5f);
    const int32_t cy = truncate32(v.screenY + 0.5f);
    const double halfAngle = view.fovX * 0.5f;
    const float s =
        static_cast<float>(24.0 * std::cos(halfAngle) / std::sin(halfAngle) / v.camera.z);
    drawFlare(view, flare, cx, cy, s, colour, base::depthValue(v.camera.z));
}

}  // namespace

int32_t truncate32(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}

void buildRenderList(Scene& scene, const View& view) {
    scene.renderCount = 0;
    // Faces beyond the list's room are dropped: better a missing face than a write past it.
    const size_t capacity = std::min<size_t>(scene.renderList.size(), model::kMaxRenderEntries);
    RenderEntry* list = scene.renderList.data();
    size_t count = 0;
    const size_t meshCount = std::min<size_t>(scene.meshCount, scene.meshes.size());
    for (size_t m = 0; m < meshCount && count < capacity; ++m) {
        const Mesh& mesh = scene.meshes[m];
        const size_t faceCount = faceCountOf(mesh);
        const uint32_t slot = static_cast<uint32_t>(m);
        switch (meshKind(mesh)) {
            case model::MESH_TRIANGLES:
                for (size_t i = 0; i < faceCount && count < capacity; ++i) {
                    const Face& face = mesh.faces[i];
                    if (!faceInMesh(mesh, face)) continue;
                    const Vertex& a = mesh.vertices[face.a];
                    const Vertex& b = mesh.vertices[face.b];
                    const Vertex& c = mesh.vertices[face.c];
                    // All three corners beyond one and the same plane: nothing can show.
                    if ((a.clipFlags & b.clipFlags & c.clipFlags) != 0) continue;
                    const double facing =
                        (static_cast<double>(face.centre.x) - view.eye.x) * face.normal.x +
                        (static_cast<double>(face.centre.y) - view.eye.y) * face.normal.y +
                        (static_cast<double>(face.centre.z) - view.eye.z) * face.normal.z;
                    if (!(facing <= 0.0)) continue;  // turned away (edge-on stays)
                    const float nearest = std::min({a.camera.z, b.camera.z, c.camera.z});
                    const float farthest = std::max({a.camera.z, b.camera.z, c.camera.z});
                    // About twice the mean depth, so that triangles and light points share
                    // one scale.
                    const uint32_t key = static_cast<uint32_t>(truncate32(farthest)) +
                                         static_cast<uint32_t>(truncate32(nearest));
                    list[count++] = {key, model::renderId(slot, static_cast<uint32_t>(i))};
                }
                break;
            case model::MESH_LIGHTPOINTS:
                for (size_t i = 0; i < faceCount && count < capacity; ++i) {
                    const Face& face = mesh.faces[i];
                    if (face.a >= vertexCountOf(mesh)) continue;
                    const Vertex& v = mesh.vertices[face.a];
                    if (v.clipFlags != 0) continue;
                    const uint32_t key = 2u * static_cast<uint32_t>(truncate32(v.camera.z));
                    list[count++] = {key, model::renderId(slot, static_cast<uint32_t>(i))};
                }
                break;
            default:
                break;  // other kinds are transformed but never drawn
        }
    }
    scene.renderCount = static_cast<uint16_t>(count);
}

void sortRenderList(Scene& scene) {
    const size_t count =
        std::min<size_t>({scene.renderCount, scene.renderList.size(), scene.renderScratch.size()});
    // Twelve stable one-bit partitions, set bits first, order the list by the low 12 bits of
    // the key, largest (farthest) first, equal keys in list order. Two stable counting passes
    // of six bits each give that very order in a sixth of the scans.
    RenderEntry* from = scene.renderList.data();
    RenderEntry* to = scene.renderScratch.data();
    for (int shift = 0; shift < kSortBits; shift += kSortDigitBits) {
        uint32_t next[kSortDigits] = {};
        for (size_t i = 0; i < count; ++i) ++next[(from[i].key >> shift) & kSortDigitMask];
        // Largest digit first: a digit's entries start after those of every larger digit.
        uint32_t at = 0;
        for (int d = kSortDigits - 1; d >= 0; --d) {
            const uint32_t n = next[d];
            next[d] = at;
            at += n;
        }
        for (size_t i = 0; i < count; ++i)
            to[next[(from[i].key >> shift) & kSortDigitMask]++] = from[i];
        std::swap(from, to);
    }
}

void drawScene(Scene& scene, View& view, const uint8_t* flare) {
    sortRenderList(scene);
    gatherLights(scene, passLights);
    const size_t meshCount = std::min<size_t>(
        {scene.meshCount, scene.meshes.size(), static_cast<size_t>(model::kMaxMeshes)});
    uint32_t slots = 0;
    for (size_t m = 0; m < meshCount; ++m) {
        firstSlot[m] = slots;
        slots += static_cast<uint32_t>(vertexCountOf(scene.meshes[m]));
    }
    beginPass(passDistances, slots, passLights);
    passKeyedTextures = 0;
    const size_t count =
        std::min<size_t>({scene.renderCount, scene.renderList.size(), scene.renderScratch.size()});

    // Light point i stands for the i-th enabled light.
    int32_t enabledLights[model::kMaxLights];
    uint32_t enabledCount = 0;
    const size_t lightCount =
        std::min<size_t>({scene.lightCount, scene.lights.size(), model::kMaxLights});
    for (size_t i = 0; i < lightCount; ++i) {
        if (scene.lights[i].enabled != 0) enabledLights[enabledCount++] = static_cast<int32_t>(i);
    }

    // Pass 1: everything opaque, keyed or invisible, far to near.
    for (size_t n = 0; n < count; ++n) {
        Mesh* mesh;
        Face* face = faceOf(scene, scene.renderList[n].id, mesh);
        if (face == nullptr || meshKind(*mesh) != model::MESH_TRIANGLES) continue;
        if (face->material != nullptr && face->material->transparency == 50) continue;
        drawFace(view, *mesh, model::meshOfId(scene.renderList[n].id), *face);
    }
    // Pass 2: the half-transparent faces and the flares, which blend with what lies behind.
    for (size_t n = 0; n < count; ++n) {
        Mesh* mesh;
        const uint32_t id = scene.renderList[n].id;
        Face* face = faceOf(scene, id, mesh);
        if (face == nullptr) continue;
        switch (meshKind(*mesh)) {
            case model::MESH_TRIANGLES:
                if (face->material != nullptr && face->material->transparency == 50) {
                    drawFace(view, *mesh, model::meshOfId(id), *face);
                }
                break;
            case model::MESH_LIGHTPOINTS:
                drawLightPoint(scene, view, *mesh, *face, model::faceOfId(id), enabledLights,
                               enabledCount, flare);
                break;
            default:
                break;
        }
    }
}

}  // namespace raster
