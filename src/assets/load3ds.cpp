/*
 * Loads a 3DS scene file into a model::Scene in two phases, so that a refused file changes
 * nothing. load3ds reads the whole file into memory, within a size bound. stageFile then walks the
 * chunk tree through listChunks, which checks every chunk's header and length against its parent,
 * and stages materials first, then meshes and omni lights, into Staged. Every count, index, text
 * and float is checked during staging, and meshes keep offsets into the file rather than copies.
 * fitsScene then checks the scene's free slots, and only after that does commit copy everything
 * into the scene, reading geometry again from the same file buffer, which must still be alive.
 */
#include "assets/load3ds.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/data_file.h"
#include "model/material.h"
#include "model/scene.h"

namespace assets {

namespace {

// Far above any scene of the show (a whole scene is a few hundred kilobytes); it bounds what a
// damaged or hostile file can make the loader allocate.
constexpr size_t kMax3dsFileBytes = size_t{64} << 20;
// Each chunk starts with a 2-byte id and a 4-byte little-endian length that includes these 6
// bytes: a chunk with 10 data bytes has length 16, and the next sibling starts 16 bytes later.
constexpr size_t kChunkHeaderBytes = 6;

constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kMaterial = 0xAFFF;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kDiffuse = 0xA020;
constexpr uint16_t kColour24 = 0x0011;
constexpr uint16_t kTextureMap = 0xA200;
constexpr uint16_t kMapFile = 0xA300;
constexpr uint16_t kTransparency = 0xA050;
constexpr uint16_t kPercentage = 0x0030;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kTriangles = 0x4100;
constexpr uint16_t kPoints = 0x4110;
constexpr uint16_t kFaces = 0x4120;
constexpr uint16_t kFaceGroup = 0x4130;
constexpr uint16_t kMapping = 0x4140;
constexpr uint16_t kOmniLight = 0x4600;
constexpr uint16_t kColourFloat = 0x0010;
constexpr uint16_t kLightOff = 0x4620;

// Record strides used to step through point, face and mapping arrays; the face record's flags word
// is never read.
constexpr size_t kPointBytes = 12;      // x, y, z floats
constexpr size_t kFaceBytes = 8;        // a, b, c, flags
constexpr size_t kMappingBytes = 8;     // u, v floats
// An omni light chunk holds its position before any child chunk, so its children are listed from
// 12 bytes into its data.
constexpr size_t kLightDataBytes = 12;  // x, y, z before the light's children

// Position of one chunk inside the file buffer; listChunks guarantees end - start is at least 6,
// so data() never passes end.
struct ChunkRef {
    uint16_t id;
    size_t start;  // offset of the header in the file
    size_t end;    // one past the chunk's last byte
    size_t data() const { return start + kChunkHeaderBytes; }
};

// The file under reading. The first fault is reported and ends the load.
struct Reader {
    // Not owned: the vector in load3ds holds these bytes, and every ChunkRef and staged offset
    // points into it.
    const uint8_t* bytes;
    size_t size;
    const char* fileName;
};

// Values copied out of a material chunk; value-initialised, so textured and transparency stay 0
// when their chunks are absent.
struct StagedMaterial {
    std::string name;
    model::Colour colour;
    int32_t textured;
    std::string textureFile;
    int32_t transparency;
};

// Counts come from 16-bit fields; points, faces and mapping are offsets that commit reads again
// rather than copied data.
struct StagedMesh {
    uint16_t vertexCount;
    uint16_t faceCount;
    size_t points;                   // offset of the first point
    size_t faces;                    // offset of the first face record
    // 0 can mean "absent" because a real mapping offset always lies past the main and editor
    // headers.
    size_t mapping;                  // offset of the first (u, v), or 0 without mapping
    std::vector<int32_t> faceGroup;  // index into the load's group names, -1: no material
};

struct StagedLight {
    float x, y, z;
    float r, g, b;
    bool off;
};

// Everything taken from one file, kept apart from the scene until commit.
struct Staged {
    std::vector<StagedMaterial> materials;
    std::vector<StagedMesh> meshes;
    std::vector<StagedLight> lights;
    // Each distinct face-group name once, in first-seen order; StagedMesh::faceGroup indexes into
    // this list.
    std::vector<std::string> groupNames;
};

// No bounds check here: callers must already know that at + 1 (or at + 3 for le32) lies inside the
// buffer.
uint16_t le16(const Reader& in, size_t at) {
    return static_cast<uint16_t>(in.bytes[at] | in.bytes[at + 1] << 8);
}

uint32_t le32(const Reader& in, size_t at) {
    return uint32_t{in.bytes[at]} | uint32_t{in.bytes[at + 1]} << 8 |
           uint32_t{in.bytes[at + 2]} << 16 | uint32_t{in.bytes[at + 3]} << 24;
}

// Copies the 32-bit pattern into a float with memcpy rather than casting pointers.
float leFloat(const Reader& in, size_t at) {
    const uint32_t bits = le32(in, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Lets the compiler check the variable arguments of each call against its format string.
bool fail(const Reader& in, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Always returns false, so callers can write "return fail(...)"; prints "fileName: message" on one
// line.
bool fail(const Reader& in, const char* format, ...) {
    std::printf("%s: ", in.fileName);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    return false;
}

// The chunks from `from` to the parent's end. Every one must have a whole header and a length
// of at least its header that stays inside the parent: a shorter length would loop or
// misalign the walk, a longer one would read outside the parent.
bool listChunks(const Reader& in, size_t from, size_t parentEnd, std::vector<ChunkRef>& out) {
    // Cleared first because callers reuse the same vector. Example: parent end 40, from 6: a chunk
    // of length 20 ends at 26, one of length 14 ends at 40 and the walk stops; length 20 at 26
    // would fail at 494.
    out.clear();
    for (size_t pos = from; pos < parentEnd;) {
        // pos < parentEnd here, so this subtraction cannot wrap.
        if (parentEnd - pos < kChunkHeaderBytes) {
            return fail(in, "chunk header at offset %zu runs past the end of its parent", pos);
        }
        const uint16_t id = le16(in, pos);
        const uint32_t length = le32(in, pos + 2);
        if (length < kChunkHeaderBytes) {
            return fail(in, "chunk 0x%04X has a length below 6", id);
        }
        // Compared with the room left rather than computing pos + length.
        if (length > parentEnd - pos) {
            return fail(in, "chunk 0x%04X runs past the end of its parent", id);
        }
        out.push_back({id, pos, pos + length});
        pos += length;
    }
    return true;
}

// Returns the first match, so later duplicates are ignored; the pointer stays valid only until the
// vector is changed.
const ChunkRef* findChunk(const std::vector<ChunkRef>& chunks, uint16_t id) {
    for (const ChunkRef& chunk : chunks) {
        if (chunk.id == id) return &chunk;
    }
    return nullptr;
}

// The first child with the id; children keeps the list that found points into.
bool findChild(const Reader& in, const ChunkRef& parent, uint16_t id, const ChunkRef*& found,
               std::vector<ChunkRef>& children) {
    // Overwrites children, so a pointer found through an earlier call on the same vector must be
    // used before this runs again; stageMaterial reuses inner this way for each of its three
    // lookups.
    if (!listChunks(in, parent.data(), parent.end, children)) return false;
    found = findChunk(children, id);
    return true;
}

// A zero-terminated text starting at `at` that must end inside the chunk; `after` receives the
// offset just past its terminator.
bool readText(const Reader& in, const ChunkRef& chunk, size_t at, std::string& text,
              size_t& after) {
    // memchr is limited to the chunk, and a text starting at the chunk's end counts as having no
    // terminator.
    const void* zero = at < chunk.end ? std::memchr(in.bytes + at, 0, chunk.end - at) : nullptr;
    if (zero == nullptr) {
        return fail(in, "the text in chunk 0x%04X runs past the end of its chunk", chunk.id);
    }
    const size_t length = static_cast<const uint8_t*>(zero) - (in.bytes + at);
    text.assign(reinterpret_cast<const char*>(in.bytes + at), length);
    // after may equal chunk.end when the terminator is the chunk's last byte.
    after = at + length + 1;
    return true;
}

// chunk.data() is never past chunk.end (see listChunks), so the subtraction cannot wrap.
bool needData(const Reader& in, const ChunkRef& chunk, size_t bytes, const char* what) {
    if (chunk.end - chunk.data() < bytes) {
        return fail(in, "chunk 0x%04X is too short for its %s", chunk.id, what);
    }
    return true;
}

bool requireChild(const Reader& in, const ChunkRef* child, uint16_t parentId, uint16_t childId) {
    if (child == nullptr) {
        return fail(in, "chunk 0x%04X has no chunk 0x%04X", parentId, childId);
    }
    return true;
}

// Geometry with infinities or NaNs cannot be transformed or filled sensibly.
bool finiteFloats(const Reader& in, const ChunkRef& chunk, size_t at, size_t count) {
    // count is in floats of 4 bytes each; the caller must already have checked that 4 * count
    // bytes exist from at.
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(leFloat(in, at + 4 * i))) {
            return fail(in, "chunk 0x%04X holds a number that is not finite", chunk.id);
        }
    }
    return true;
}

// The name chunk is required; diffuse, texture map and transparency are optional, but each one
// present must hold its own child chunk.
bool stageMaterial(const Reader& in, const ChunkRef& chunk, Staged& staged) {
    std::vector<ChunkRef> children, inner;
    if (!listChunks(in, chunk.data(), chunk.end, children)) return false;

    StagedMaterial material{};
    const ChunkRef* name = findChunk(children, kMaterialName);
    if (!requireChild(in, name, kMaterial, kMaterialName)) return false;
    size_t after;
    if (!readText(in, *name, name->data(), material.name, after)) return false;

    // White when the file gives no diffuse colour.
    material.colour = {1.0f, 1.0f, 1.0f};
    if (const ChunkRef* diffuse = findChunk(children, kDiffuse)) {
        const ChunkRef* rgb;
        if (!findChild(in, *diffuse, kColour24, rgb, inner)) return false;
        if (!requireChild(in, rgb, kDiffuse, kColour24)) return false;
        if (!needData(in, *rgb, 3, "colour")) return false;
        // Bytes scaled by 1/256, so 255 is just under full: the fills rely on this range.
        const size_t at = rgb->data();
        // 0.00390625 is 1/256: a byte of 128 gives 0.5, 255 gives 0.99609375.
        material.colour = {in.bytes[at] * 0.00390625f, in.bytes[at + 1] * 0.00390625f,
                           in.bytes[at + 2] * 0.00390625f};
    }
    if (const ChunkRef* map = findChunk(children, kTextureMap)) {
        const ChunkRef* file;
        if (!findChild(in, *map, kMapFile, file, inner)) return false;
        if (!requireChild(in, file, kTextureMap, kMapFile)) return false;
        if (!readText(in, *file, file->data(), material.textureFile, after)) return false;
        material.textured = 1;
    }
    if (const ChunkRef* transparency = findChunk(children, kTransparency)) {
        const ChunkRef* percent;
        if (!findChild(in, *transparency, kPercentage, percent, inner)) return false;
        if (!requireChild(in, percent, kTransparency, kPercentage)) return false;
        if (!needData(in, *percent, 2, "percentage")) return false;
        // Stored as the raw 16-bit value, not scaled.
        material.transparency = le16(in, percent->data());
    }
    staged.materials.push_back(std::move(material));
    return true;
}

// Linear search with exact comparison; an unseen name is appended. Example: with names "a", "b",
// asking for "b" gives 1, asking for "c" appends it and gives 2.
int32_t groupIndex(Staged& staged, const std::string& name) {
    for (size_t i = 0; i < staged.groupNames.size(); ++i) {
        if (staged.groupNames[i] == name) return static_cast<int32_t>(i);
    }
    staged.groupNames.push_back(name);
    return static_cast<int32_t>(staged.groupNames.size() - 1);
}

bool stageMesh(const Reader& in, const ChunkRef& triangles, Staged& staged) {
    std::vector<ChunkRef> children, groups;
    if (!listChunks(in, triangles.data(), triangles.end, children)) return false;
    const ChunkRef* points = findChunk(children, kPoints);
    const ChunkRef* faces = findChunk(children, kFaces);
    const ChunkRef* mapping = findChunk(children, kMapping);
    // A triangle chunk without points or faces is accepted and adds no mesh.
    if (points == nullptr || faces == nullptr) return true;  // nothing to draw: adds nothing

    StagedMesh mesh{};
    if (!needData(in, *points, 2, "point count")) return false;
    mesh.vertexCount = le16(in, points->data());
    mesh.points = points->data() + 2;
    // Example: 3 points need 36 bytes after the 2-byte count.
    if (points->end - mesh.points < size_t{mesh.vertexCount} * kPointBytes) {
        return fail(in, "chunk 0x%04X counts %u points but holds fewer", kPoints,
                    static_cast<unsigned>(mesh.vertexCount));
    }
    // Three floats per point: x, y, z.
    if (!finiteFloats(in, *points, mesh.points, size_t{mesh.vertexCount} * 3)) return false;

    if (!needData(in, *faces, 2, "face count")) return false;
    mesh.faceCount = le16(in, faces->data());
    mesh.faces = faces->data() + 2;
    // Also where the face-group sub-chunks begin, which are listed from here at 640.
    const size_t facesEnd = mesh.faces + size_t{mesh.faceCount} * kFaceBytes;
    if (facesEnd > faces->end) {
        return fail(in, "chunk 0x%04X counts %u faces but holds fewer", kFaces,
                    static_cast<unsigned>(mesh.faceCount));
    }
    // Only the first three 16-bit words of each record are vertex indices; each must name an
    // existing point.
    for (size_t j = 0; j < mesh.faceCount; ++j) {
        for (size_t corner = 0; corner < 3; ++corner) {
            const uint16_t index = le16(in, mesh.faces + j * kFaceBytes + corner * 2);
            if (index >= mesh.vertexCount) {
                return fail(in, "face %zu names vertex %u of a mesh with %u vertices", j,
                            static_cast<unsigned>(index), static_cast<unsigned>(mesh.vertexCount));
            }
        }
    }

    // Faces named by no group keep -1, which commit turns into no material.
    mesh.faceGroup.assign(mesh.faceCount, -1);
    if (!listChunks(in, facesEnd, faces->end, groups)) return false;
    for (const ChunkRef& group : groups) {
        // Sub-chunks other than face groups after the face records are skipped.
        if (group.id != kFaceGroup) continue;
        std::string name;
        size_t at;
        if (!readText(in, group, group.data(), name, at)) return false;
        // readText leaves at no further than group.end, so this subtraction cannot wrap.
        if (group.end - at < 2) {
            return fail(in, "chunk 0x%04X is too short for its face count", kFaceGroup);
        }
        const uint16_t count = le16(in, at);
        at += 2;
        if (group.end - at < size_t{count} * 2) {
            return fail(in, "chunk 0x%04X counts %u faces but holds fewer", kFaceGroup,
                        static_cast<unsigned>(count));
        }
        const int32_t index = groupIndex(staged, name);
        for (size_t k = 0; k < count; ++k) {
            const uint16_t face = le16(in, at + 2 * k);
            if (face >= mesh.faceCount) {
                return fail(in, "material group \"%s\" names face %u of a mesh with %u faces",
                            name.c_str(), static_cast<unsigned>(face),
                            static_cast<unsigned>(mesh.faceCount));
            }
            mesh.faceGroup[face] = index;  // a face in several groups keeps the last
        }
    }

    if (mapping != nullptr) {
        // The mesh's point count decides how many pairs are read, not the chunk's own count.
        if (!needData(in, *mapping, 2 + size_t{mesh.vertexCount} * kMappingBytes,
                      "mapping coordinates")) {
            return false;
        }
        mesh.mapping = mapping->data() + 2;
        if (!finiteFloats(in, *mapping, mesh.mapping, size_t{mesh.vertexCount} * 2)) {
            return false;
        }
    }
    staged.meshes.push_back(std::move(mesh));
    return true;
}

bool stageLight(const Reader& in, const ChunkRef& omni, Staged& staged) {
    // The position must be present before the child walk, which starts right after it.
    if (!needData(in, omni, kLightDataBytes, "position")) return false;
    std::vector<ChunkRef> children;
    if (!listChunks(in, omni.data() + kLightDataBytes, omni.end, children)) return false;
    const ChunkRef* colour = findChunk(children, kColourFloat);
    if (!requireChild(in, colour, kOmniLight, kColourFloat)) return false;
    if (!needData(in, *colour, 12, "colour")) return false;
    // Both checks come after every length check, so the reads stay inside their chunks.
    if (!finiteFloats(in, omni, omni.data(), 3)) return false;
    if (!finiteFloats(in, *colour, colour->data(), 3)) return false;

    const size_t at = omni.data();
    const size_t rgb = colour->data();
    staged.lights.push_back({leFloat(in, at), leFloat(in, at + 4), leFloat(in, at + 8),
                             leFloat(in, rgb), leFloat(in, rgb + 4), leFloat(in, rgb + 8),
                             findChunk(children, kLightOff) != nullptr});
    return true;
}

// The name is read only to find where the children start; it is not kept. When an object holds
// both, only the triangle chunk is staged.
bool stageObject(const Reader& in, const ChunkRef& object, Staged& staged) {
    std::string name;
    size_t after;
    if (!readText(in, object, object.data(), name, after)) return false;
    std::vector<ChunkRef> children;
    if (!listChunks(in, after, object.end, children)) return false;
    if (const ChunkRef* triangles = findChunk(children, kTriangles)) {
        return stageMesh(in, *triangles, staged);
    }
    if (const ChunkRef* omni = findChunk(children, kOmniLight)) {
        return stageLight(in, *omni, staged);
    }
    return true;  // a camera, or anything else: nothing to add
}

bool stageFile(const Reader& in, Staged& staged) {
    // The main chunk: its length may stop short of the file's end, never past it.
    const uint32_t mainLength = le32(in, 2);
    // le32 at offset 2 is in range because load3ds has already checked that the file holds at
    // least 6 bytes.
    if (mainLength < kChunkHeaderBytes) return fail(in, "chunk 0x4D4D has a length below 6");
    if (mainLength > in.size) return fail(in, "chunk 0x4D4D runs past the end of the file");
    // The main chunk is built here by hand because it is the one chunk without a parent list to
    // check it.
    const ChunkRef main{kMain, 0, mainLength};

    std::vector<ChunkRef> sections, editorChildren;
    if (!listChunks(in, main.data(), main.end, sections)) return false;
    const ChunkRef* editor = findChunk(sections, kEditor);
    if (editor == nullptr) return fail(in, "the file holds no editor chunk 0x3D3D");
    if (!listChunks(in, editor->data(), editor->end, editorChildren)) return false;

    // Every material first, so that any face group of the file can name any of them.
    for (const ChunkRef& chunk : editorChildren) {
        if (chunk.id == kMaterial && !stageMaterial(in, chunk, staged)) return false;
    }
    // Only chunks directly under the editor chunk are staged; nested objects are not searched.
    for (const ChunkRef& chunk : editorChildren) {
        if (chunk.id == kObject && !stageObject(in, chunk, staged)) return false;
    }
    return true;
}

bool fitsScene(const Reader& in, const model::Scene& scene, const Staged& staged) {
    // Counts taken before adding; example: 250 materials in use, 10 to add and 256 slots is
    // refused.
    struct Capacity {
        const char* what;
        size_t inUse, adding, slots;
    };
    const Capacity capacities[] = {
        {"materials", scene.materialCount, staged.materials.size(), scene.materials.size()},
        {"meshes", scene.meshCount, staged.meshes.size(), scene.meshes.size()},
        {"lights", scene.lightCount, staged.lights.size(), scene.lights.size()},
    };
    for (const Capacity& c : capacities) {
        if (c.inUse + c.adding > c.slots) {
            return fail(in, "%zu %s do not fit the scene (%zu of %zu slots in use)", c.adding,
                        c.what, c.inUse, c.slots);
        }
    }
    return true;
}

// Everything was checked while staging: from here on nothing can fail.
void commit(const Reader& in, model::Scene& scene, const Staged& staged) {
    for (const StagedMaterial& source : staged.materials) {
        model::Material* material = model::addMaterial(scene, source.name.c_str());
        material->textured = source.textured;
        material->transparency = source.transparency;
        material->colour = source.colour;
        material->textureFile = source.textureFile;
    }
    // Looked up after this file's materials are added, so a group can name one of them or one
    // already in the scene; groupMaterials[i] matches groupNames[i].
    std::vector<model::Material*> groupMaterials;
    for (const std::string& name : staged.groupNames) {
        groupMaterials.push_back(model::findMaterial(scene, name.c_str()));
    }
    for (const StagedMesh& source : staged.meshes) {
        model::Mesh* mesh = model::addMesh(scene, source.vertexCount, source.faceCount);
        // Cleared first; MESH_TEXTURED is set below only when the mesh has mapping coordinates.
        mesh->flags = 0;
        for (size_t i = 0; i < source.vertexCount; ++i) {
            const size_t at = source.points + i * kPointBytes;
            mesh->vertices[i].position = {leFloat(in, at), leFloat(in, at + 4),
                                          leFloat(in, at + 8)};
        }
        for (size_t j = 0; j < source.faceCount; ++j) {
            const size_t at = source.faces + j * kFaceBytes;
            model::Face& face = mesh->faces[j];
            face.a = le16(in, at);
            face.b = le16(in, at + 2);
            face.c = le16(in, at + 4);
            const int32_t group = source.faceGroup[j];
            // -1 (no group) becomes a null material.
            face.material = group >= 0 ? groupMaterials[group] : nullptr;
        }
        if (source.mapping != 0) {
            mesh->flags |= model::MESH_TEXTURED;
            // The file's v grows upwards; the fills' rows grow downwards.
            for (size_t i = 0; i < source.vertexCount; ++i) {
                const size_t at = source.mapping + i * kMappingBytes;
                mesh->vertices[i].u = leFloat(in, at);
                mesh->vertices[i].v = -leFloat(in, at + 4);
            }
        }
    }
    for (const StagedLight& source : staged.lights) {
        model::Light* light =
            model::addLight(scene, source.x, source.y, source.z, source.r, source.g, source.b);
        // Only switched off here; otherwise enabled keeps whatever addLight gave it.
        if (source.off) light->enabled = 0;
    }
}

}  // namespace

// Returns 0 when the scene was loaded, 1 when the file could not be opened or read, 2 when it is
// too large, not a 3DS file, damaged or does not fit the scene.
int load3ds(model::Scene& scene, const char* fileName) {
    std::vector<uint8_t> file;
    std::string why;
    switch (base::readDataFile(fileName, kMax3dsFileBytes, file, why)) {
        case base::FileStatus::Ok:
            break;
        case base::FileStatus::CannotOpen:
            std::printf("3DS Loader: input file not found\n");
            return 1;
        case base::FileStatus::TooLarge:
            std::printf("%s: file is too large for a 3DS mesh\n", fileName);
            return 2;
        default:
            std::printf("%s: %s\n", fileName, why.c_str());
            return 1;
    }
    const Reader in{file.data(), file.size(), fileName};
    // The two-byte main id is checked before any other reading, with its own message.
    if (file.size() < 2 || le16(in, 0) != kMain) {
        std::printf("3DS Loader: input file is not a 3DS mesh\n");
        return 2;
    }
    // Guarantees the 6 bytes of the main header that stageFile reads.
    if (file.size() < kChunkHeaderBytes) {
        fail(in, "chunk 0x4D4D runs past the end of the file");
        return 2;
    }

    // Nothing touches the scene until the whole file has been checked, so a refused file leaves
    // it exactly as it was.
    Staged staged;
    try {
        // Staging allocates only into staged, so running out of memory here still leaves the scene
        // unchanged.
        if (!stageFile(in, staged) || !fitsScene(in, scene, staged)) return 2;
    } catch (const std::bad_alloc&) {
        fail(in, "not enough memory to load the mesh");
        return 2;
    }
    // Runs outside the try and while file is still alive, since the staged offsets point into it.
    commit(in, scene, staged);
    return 0;
}

}  // namespace assets
