/*
 * Turns a Model into the bytes of a 3D Studio file. build3ds first runs check, which rejects names
 * over 3D Studio's length limits, map names not in 8.3 form, meshes past 16-bit counts and faces
 * that name missing points or materials; on any of these it returns an empty vector. Otherwise it
 * writes a main chunk holding the version and an editor chunk, and the editor chunk holds the mesh
 * version, every material, the master scale, every mesh and every light, in that order. beginChunk
 * opens each chunk with a zero length and endChunk patches in the real length, so chunks must
 * close innermost first. write3ds writes the file only when bytes come back.
 */
#include "content/models/format3ds.h"

#include <algorithm>
#include <cstdio>

#include "common/files.h"

namespace gen::models {

namespace {

constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kVersion = 0x0002;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kMeshVersion = 0x3D3E;
constexpr uint16_t kMasterScale = 0x0100;
constexpr uint16_t kMaterial = 0xAFFF;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kAmbient = 0xA010;
constexpr uint16_t kDiffuse = 0xA020;
constexpr uint16_t kSpecular = 0xA030;
constexpr uint16_t kShininess = 0xA040;
constexpr uint16_t kShininessStrength = 0xA041;
constexpr uint16_t kTransparency = 0xA050;
constexpr uint16_t kShading = 0xA100;
constexpr uint16_t kTextureMap = 0xA200;
constexpr uint16_t kMapFile = 0xA300;
constexpr uint16_t kMapTiling = 0xA351;
constexpr uint16_t kColour24 = 0x0011;
constexpr uint16_t kColourFloat = 0x0010;
constexpr uint16_t kPercentage = 0x0030;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kTriangles = 0x4100;
constexpr uint16_t kPoints = 0x4110;
constexpr uint16_t kFaces = 0x4120;
constexpr uint16_t kFaceGroup = 0x4130;
constexpr uint16_t kMapping = 0x4140;
constexpr uint16_t kSmoothing = 0x4150;
constexpr uint16_t kLocalAxes = 0x4160;
constexpr uint16_t kOmniLight = 0x4600;
constexpr uint16_t kLightOff = 0x4620;

constexpr uint16_t kGouraudShading = 3;
constexpr uint16_t kAllEdgesVisible = 7;  // face flags: edges ab, bc and ca drawn in wireframe

// Writes the id and a zero length to be patched later, and returns the offset of that length
// field.
size_t beginChunk(ByteWriter& w, uint16_t id) {
    putU16(w, id);
    const size_t at = w.bytes.size();
    putU32(w, 0);
    return at;
}

void endChunk(ByteWriter& w, size_t at) {
    // The length counts the whole chunk, header included, from its id two bytes before the length
    // field to the end written so far. A chunk with no contents, such as the light-off flag, comes
    // to 6.
    patchU32(w, at, static_cast<uint32_t>(w.bytes.size() - (at - 2)));
}

void putColour24(ByteWriter& w, uint16_t id, uint32_t rgb) {
    const size_t outer = beginChunk(w, id);
    const size_t inner = beginChunk(w, kColour24);
    putU8(w, static_cast<uint8_t>(rgb >> 16));
    putU8(w, static_cast<uint8_t>(rgb >> 8));
    putU8(w, static_cast<uint8_t>(rgb));
    endChunk(w, inner);
    endChunk(w, outer);
}

void putPercentage(ByteWriter& w, uint16_t id, uint16_t percent) {
    const size_t outer = beginChunk(w, id);
    const size_t inner = beginChunk(w, kPercentage);
    putU16(w, percent);
    endChunk(w, inner);
    endChunk(w, outer);
}

// Scales each of the three 8-bit channels by num / den separately. With num at most den no channel
// spills into the next, so 0xFFFFFF scaled by 1 / 4 gives 0x3F3F3F.
uint32_t scaled(uint32_t rgb, int num, int den) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        out |= (((rgb >> shift) & 0xFF) * num / den) << shift;
    }
    return out;
}

void putMaterial(ByteWriter& w, const MaterialDef& m) {
    const size_t material = beginChunk(w, kMaterial);
    size_t at = beginChunk(w, kMaterialName);
    putCString(w, m.name);
    endChunk(w, at);
    // Ambient a quarter of the diffuse colour and a faint specular: what a modeller's default
    // material carries; the show reads only the diffuse colour.
    putColour24(w, kAmbient, scaled(m.diffuse, 1, 4));
    putColour24(w, kDiffuse, m.diffuse);
    putColour24(w, kSpecular, 0x1A1A1A);
    putPercentage(w, kShininess, 10);
    putPercentage(w, kShininessStrength, 0);
    putPercentage(w, kTransparency, m.transparency);
    at = beginChunk(w, kShading);
    putU16(w, kGouraudShading);
    endChunk(w, at);
    // An empty texture name writes no map chunk, and check lets an empty name through for this
    // case.
    if (!m.texture.empty()) {
        const size_t map = beginChunk(w, kTextureMap);
        at = beginChunk(w, kPercentage);
        putU16(w, 100);
        endChunk(w, at);
        at = beginChunk(w, kMapFile);
        putCString(w, m.texture);
        endChunk(w, at);
        at = beginChunk(w, kMapTiling);
        putU16(w, 0);  // tiled, no mirroring: the show wraps texture coordinates too
        endChunk(w, at);
        endChunk(w, map);
    }
    endChunk(w, material);
}

void putMesh(ByteWriter& w, const Model& model, const MeshDef& mesh) {
    const size_t object = beginChunk(w, kObject);
    putCString(w, mesh.name);
    const size_t triangles = beginChunk(w, kTriangles);

    size_t at = beginChunk(w, kPoints);
    // Counts and indices are written as 16 bits; check has already refused meshes with more than
    // 65535 points or faces.
    putU16(w, static_cast<uint16_t>(mesh.points.size()));
    for (const V3& p : mesh.points) {
        putF32(w, static_cast<float>(p.x));
        putF32(w, static_cast<float>(p.y));
        putF32(w, static_cast<float>(p.z));
    }
    endChunk(w, at);

    if (!mesh.uv.empty()) {
        at = beginChunk(w, kMapping);
        putU16(w, static_cast<uint16_t>(mesh.uv.size()));
        for (const Uv& uv : mesh.uv) {
            // 3D Studio's v runs up the picture from its bottom row; the show reads -v, which
            // lands on the same texel because textures wrap.
            putF32(w, static_cast<float>(uv.s));
            putF32(w, static_cast<float>(1.0 - uv.t));
        }
        endChunk(w, at);
    }

    at = beginChunk(w, kLocalAxes);
    // Three unit axes and a zero origin, since the points above are already in world position.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : identity) putF32(w, f);
    endChunk(w, at);

    const size_t faces = beginChunk(w, kFaces);
    putU16(w, static_cast<uint16_t>(mesh.faces.size()));
    for (const Triangle& f : mesh.faces) {
        putU16(w, static_cast<uint16_t>(f.a));
        putU16(w, static_cast<uint16_t>(f.b));
        putU16(w, static_cast<uint16_t>(f.c));
        putU16(w, kAllEdgesVisible);
    }
    // One group per material, in material order, listing its faces in face order.
    for (size_t m = 0; m < model.materials.size(); ++m) {
        std::vector<uint16_t> members;
        for (size_t i = 0; i < mesh.faces.size(); ++i) {
            if (mesh.faces[i].material == static_cast<int>(m)) {
                members.push_back(static_cast<uint16_t>(i));
            }
        }
        // A material that no face uses gets no group, and faces with material -1, which check
        // allows, fall in no group at all.
        if (members.empty()) continue;
        at = beginChunk(w, kFaceGroup);
        putCString(w, model.materials[m].name);
        putU16(w, static_cast<uint16_t>(members.size()));
        for (uint16_t i : members) putU16(w, i);
        endChunk(w, at);
    }
    at = beginChunk(w, kSmoothing);
    // Every face goes into smoothing group 1, so shading blends across faces that share points.
    for (size_t i = 0; i < mesh.faces.size(); ++i) putU32(w, 1);
    endChunk(w, at);
    endChunk(w, faces);

    endChunk(w, triangles);
    endChunk(w, object);
}

void putLight(ByteWriter& w, const LightDef& light) {
    const size_t object = beginChunk(w, kObject);
    putCString(w, light.name);
    const size_t omni = beginChunk(w, kOmniLight);
    putF32(w, static_cast<float>(light.position.x));
    putF32(w, static_cast<float>(light.position.y));
    putF32(w, static_cast<float>(light.position.z));
    size_t at = beginChunk(w, kColourFloat);
    putF32(w, light.colour.r);
    putF32(w, light.colour.g);
    putF32(w, light.colour.b);
    endChunk(w, at);
    // A light that is off carries an empty flag chunk inside its omni chunk.
    if (light.off) {
        at = beginChunk(w, kLightOff);
        endChunk(w, at);
    }
    endChunk(w, omni);
    endChunk(w, object);
}

// 3D Studio's own limits: object names of 10 characters, material names of 16, map files in
// 8.3 form. The show reads longer ones, but other readers truncate or refuse them.
constexpr size_t kObjectNameLimit = 10, kMaterialNameLimit = 16, kMapNameLimit = 12;

// An embedded NUL would cut the name short once it is written as a C string, so such names are
// refused along with empty and over-long ones.
bool validName(const std::string& name, size_t limit) {
    return name.find('\0') == std::string::npos && !name.empty() && name.size() <= limit;
}

// An empty name means no texture and passes. Otherwise the first dot must exist, with at most 8
// characters before it and 3 after: ko_stone.png, with its dot at 8 and 3 characters after,
// passes.
bool validMapName(const std::string& name) {
    const size_t dot = name.find('.');
    return name.empty() || (validName(name, kMapNameLimit) && dot != std::string::npos &&
                            dot <= 8 && name.size() - dot - 1 <= 3);
}

bool check(const Model& model, const std::string& what) {
    // Prints the label and the reason, then returns false so that each test can return the result
    // directly.
    auto fail = [&](const std::string& reason) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), reason.c_str());
        return false;
    };
    for (const MaterialDef& m : model.materials) {
        if (!validName(m.name, kMaterialNameLimit))
            return fail("material name \"" + m.name + "\" does not fit");
        if (!validMapName(m.texture)) return fail("map name \"" + m.texture + "\" is not 8.3");
    }
    for (const MeshDef& mesh : model.meshes) {
        if (!validName(mesh.name, kObjectNameLimit))
            return fail("object name \"" + mesh.name + "\" does not fit");
        // Counts are stored in 16 bits, and capping the points also keeps every face index within
        // 16 bits.
        if (mesh.points.size() > 65535 || mesh.faces.size() > 65535) {
            return fail("mesh " + mesh.name + " has more than 65535 points or faces");
        }
        // Texture coordinates are written one per point, so a mesh must have them for all of its
        // points or for none.
        if (!mesh.uv.empty() && mesh.uv.size() != mesh.points.size()) {
            return fail("mesh " + mesh.name + " has mapping for only some points");
        }
        for (const Triangle& f : mesh.faces) {
            if (std::max({f.a, f.b, f.c}) >= mesh.points.size()) {
                return fail("mesh " + mesh.name + " names a point it does not have");
            }
            // -1 is accepted and means no material.
            if (f.material < -1 || f.material >= static_cast<int>(model.materials.size())) {
                return fail("mesh " + mesh.name + " names a material the model does not have");
            }
        }
    }
    for (const LightDef& light : model.lights) {
        if (!validName(light.name, kObjectNameLimit))
            return fail("object name \"" + light.name + "\" does not fit");
    }
    return true;
}

}  // namespace

// An empty result means check failed; a model that passes always produces at least the main chunk.
std::vector<uint8_t> build3ds(const Model& model, const std::string& what) {
    if (!check(model, what)) return {};
    ByteWriter w;
    const size_t root = beginChunk(w, kMain);
    size_t at = beginChunk(w, kVersion);
    putU32(w, 3);
    endChunk(w, at);

    const size_t editor = beginChunk(w, kEditor);
    at = beginChunk(w, kMeshVersion);
    putU32(w, 3);
    endChunk(w, at);
    for (const MaterialDef& m : model.materials) putMaterial(w, m);
    at = beginChunk(w, kMasterScale);
    putF32(w, 1.0f);
    endChunk(w, at);
    for (const MeshDef& mesh : model.meshes) putMesh(w, model, mesh);
    for (const LightDef& light : model.lights) putLight(w, light);
    endChunk(w, editor);
    endChunk(w, root);
    return std::move(w.bytes);
}

bool write3ds(const std::string& path, const Model& model) {
    // The path doubles as the label in check's messages.
    std::vector<uint8_t> bytes = build3ds(model, path);
    return !bytes.empty() && writeFile(path, bytes);
}

}  // namespace gen::models
