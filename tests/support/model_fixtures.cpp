/*
 * Builds test fixture files: a scratch directory made by mkdtemp, little-endian byte appenders, a
 * Chunk tree for 3D Studio files, and camera and light track streams. A chunk serialises
 * depth-first as its id, a u32 length and its data, followed by its children; the length is
 * computed recursively unless the chunk overrides it. findChunk and removeChunk walk the tree in
 * that same depth-first order, with one counter shared across the walk. The Desc structs are
 * turned into chunk trees by the *Chunk functions, and writeTrackFile stores a stream plain or
 * gzip-compressed.
 */
#include "support/model_fixtures.h"

#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fixtures {

// ---- files ----

ScratchDir::ScratchDir() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable data() buffer is
    // passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "lockstep-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        // Without the directory no fixture can be written, so the process stops here.
        std::abort();
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The result of fclose is checked so that a failed flush also reports false.
    return std::fclose(file) == 0 && written;
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t block[4096];
    size_t got;
    // The file is read in 4096-byte blocks until fread returns 0; a read error ends the loop just
    // as EOF does, and a missing file gives an empty vector.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(file);
    return bytes;
}

void putU8(std::vector<uint8_t>& out, uint8_t value) {
    out.push_back(value);
}

void putU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    // Lowest byte first: 0x11223344 is appended as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    // memcpy copies the float's bit pattern, which is then written like any u32.
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

void putString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// ---- chunks ----

Chunk chunk(uint16_t id, std::vector<uint8_t> data, std::vector<Chunk> children) {
    Chunk result;
    result.id = id;
    result.data = std::move(data);
    result.children = std::move(children);
    return result;
}

uint32_t chunkSize(const Chunk& chunk) {
    // Six header bytes: the 2-byte id and the 4-byte length. A chunk with 3 data bytes and no
    // children measures 9.
    uint32_t size = 6 + static_cast<uint32_t>(chunk.data.size());
    for (const Chunk& child : chunk.children) size += chunkSize(child);
    return size;
}

namespace {

void serializeInto(const Chunk& chunk, std::vector<uint8_t>& out) {
    putU16(out, chunk.id);
    // An overridden length is written as given, while the children are still written in full and
    // keep their own true lengths.
    putU32(out, chunk.length.value_or(chunkSize(chunk)));
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    for (const Chunk& child : chunk.children) serializeInto(child, out);
}

Chunk* findIn(Chunk& node, uint16_t id, int& remaining) {
    // remaining counts down across the whole walk and is decremented only on matches: with nth 1,
    // the first match takes it to 0 and the second is returned. The root itself is tested first.
    if (node.id == id && remaining-- == 0) return &node;
    for (Chunk& child : node.children) {
        if (Chunk* found = findIn(child, id, remaining)) return found;
    }
    return nullptr;
}

bool removeIn(Chunk& node, uint16_t id, int& remaining) {
    for (auto it = node.children.begin(); it != node.children.end(); ++it) {
        // Only children are tested, so the root is never removed; a child that matches but is not
        // the nth one is still searched below.
        if (it->id == id && remaining-- == 0) {
            node.children.erase(it);
            return true;
        }
        if (removeIn(*it, id, remaining)) return true;
    }
    return false;
}

std::vector<uint8_t> stringData(const std::string& text) {
    std::vector<uint8_t> out;
    putString(out, text);
    return out;
}

}  // namespace

std::vector<uint8_t> serialize(const Chunk& chunk) {
    std::vector<uint8_t> out;
    serializeInto(chunk, out);
    return out;
}

Chunk* findChunk(Chunk& root, uint16_t id, int nth) {
    return findIn(root, id, nth);
}

bool removeChunk(Chunk& root, uint16_t id, int nth) {
    return removeIn(root, id, nth);
}

Chunk materialChunk(const MaterialDesc& material) {
    Chunk result = chunk(0xAFFF);
    // The name chunk comes first, holding a zero-terminated string.
    result.children.push_back(chunk(0xA000, stringData(material.name)));
    // Ambient colour first, as modelling programs write it: the loader must skip it.
    result.children.push_back(chunk(0xA010, {}, {chunk(0x0011, {40, 40, 40})}));
    // With diffuse unset, no diffuse chunk is written at all.
    if (material.diffuse) {
        const auto& rgb = *material.diffuse;
        result.children.push_back(chunk(0xA020, {}, {chunk(0x0011, {rgb[0], rgb[1], rgb[2]})}));
    }
    if (material.transparency) {
        std::vector<uint8_t> percent;
        putU16(percent, *material.transparency);
        result.children.push_back(chunk(0xA050, {}, {chunk(0x0030, percent)}));
    }
    if (material.texture) {
        std::vector<uint8_t> strength;
        // The map strength is always written as 100.
        putU16(strength, 100);
        result.children.push_back(chunk(
            0xA200, {}, {chunk(0x0030, strength), chunk(0xA300, stringData(*material.texture))}));
    }
    return result;
}

Chunk meshObjectChunk(const MeshDesc& mesh) {
    Chunk triangles = chunk(0x4100);
    if (mesh.hasPoints) {
        std::vector<uint8_t> points;
        // The counts are cast to u16, so more than 65535 entries would wrap.
        putU16(points, static_cast<uint16_t>(mesh.points.size()));
        for (const auto& p : mesh.points) {
            for (float value : p) putFloat(points, value);
        }
        triangles.children.push_back(chunk(0x4110, points));
    }
    if (mesh.hasFaces) {
        std::vector<uint8_t> faces;
        putU16(faces, static_cast<uint16_t>(mesh.faces.size()));
        for (const auto& f : mesh.faces) {
            putU16(faces, f[0]);
            putU16(faces, f[1]);
            putU16(faces, f[2]);
            putU16(faces, 7);  // edge visibility flags, unused by the loader
        }
        Chunk faceArray = chunk(0x4120, faces);
        for (const FaceGroupDesc& group : mesh.groups) {
            std::vector<uint8_t> data = stringData(group.material);
            putU16(data, static_cast<uint16_t>(group.faces.size()));
            for (uint16_t face : group.faces) putU16(data, face);
            faceArray.children.push_back(chunk(0x4130, data));
        }
        std::vector<uint8_t> smoothing;
        // One smoothing word per face, each set to 1.
        for (size_t i = 0; i < mesh.faces.size(); ++i) putU32(smoothing, 1);
        faceArray.children.push_back(chunk(0x4150, smoothing));
        triangles.children.push_back(faceArray);
    }
    if (mesh.hasMapping) {
        std::vector<uint8_t> mapping;
        putU16(mapping, static_cast<uint16_t>(mesh.mapping.size()));
        for (const auto& uv : mesh.mapping) {
            putFloat(mapping, uv[0]);
            putFloat(mapping, uv[1]);
        }
        triangles.children.push_back(chunk(0x4140, mapping));
    }
    // The local coordinate system, 12 floats; the loader takes positions as stored.
    std::vector<uint8_t> axes;
    // i % 4 == 0 sets indices 0, 4 and 8, giving the sequence 1 0 0, 0 1 0, 0 0 1, 0 0 0: three
    // unit axes and a zero origin.
    for (int i = 0; i < 12; ++i) putFloat(axes, i % 4 == 0 ? 1.0f : 0.0f);
    triangles.children.push_back(chunk(0x4160, axes));
    // The object chunk holds the mesh name as its data and the triangle chunk as its only child.
    return chunk(0x4000, stringData(mesh.name), {triangles});
}

Chunk lightObjectChunk(const LightDesc& light) {
    std::vector<uint8_t> position;
    for (float value : light.position) putFloat(position, value);
    std::vector<uint8_t> colour;
    for (float value : light.colour) putFloat(colour, value);
    Chunk omni = chunk(0x4600, position, {chunk(0x0010, colour)});
    // A light that is off gets an extra child with no data.
    if (light.off) omni.children.push_back(chunk(0x4620));
    return chunk(0x4000, stringData(light.name), {omni});
}

Chunk modelChunk(const ModelDesc& model) {
    std::vector<uint8_t> version;
    // The same value 3 goes into the version chunk under the main chunk and into the one in the
    // editor chunk.
    putU32(version, 3);
    std::vector<uint8_t> scale;
    putFloat(scale, 1.0f);
    Chunk editor = chunk(0x3D3D, {}, {chunk(0x3D3E, version), chunk(0x0100, scale)});
    for (const MaterialDesc& material : model.materials) {
        editor.children.push_back(materialChunk(material));
    }
    for (const MeshDesc& mesh : model.meshes) editor.children.push_back(meshObjectChunk(mesh));
    for (const LightDesc& light : model.lights) editor.children.push_back(lightObjectChunk(light));
    for (const std::string& name : model.cameras) {
        std::vector<uint8_t> camera;
        // Each camera carries eight floats, 0 through 7.
        for (int i = 0; i < 8; ++i) putFloat(camera, static_cast<float>(i));
        editor.children.push_back(chunk(0x4000, stringData(name), {chunk(0x4700, camera)}));
    }
    return chunk(0x4D4D, {}, {chunk(0x0002, version), editor});
}

std::vector<uint8_t> modelBytes(const ModelDesc& model) {
    return serialize(modelChunk(model));
}

// ---- tracks ----

FixedPair fixedPair(double value) {
    double whole = std::trunc(value);
    // 1.5 gives whole 1 and fraction round(32767.5) = 32768; -1.25 gives -1 and -16384, with both
    // parts negative.
    double fraction = std::round((value - whole) * 65535.0);
    // 0.99999999 rounds its fraction to 65535, which becomes whole 1 and fraction 0.
    if (std::fabs(fraction) >= 65535.0) {  // rounded up to a whole unit
        whole += fraction > 0 ? 1.0 : -1.0;
        fraction = 0.0;
    }
    return {static_cast<int32_t>(whole), static_cast<int32_t>(fraction)};
}

void putFixedPair(std::vector<uint8_t>& out, FixedPair pair) {
    // Negative parts are written as their two's-complement u32 bits.
    putU32(out, static_cast<uint32_t>(pair.whole));
    putU32(out, static_cast<uint32_t>(pair.fraction));
}

std::vector<uint8_t> trackHeader(uint8_t kind, uint32_t keyCount) {
    std::vector<uint8_t> out;
    putU8(out, kind);
    putU32(out, keyCount);
    return out;
}

std::vector<uint8_t> cameraTrackBytes(const std::vector<CameraKey>& keys,
                                      std::optional<uint32_t> keyCount) {
    std::vector<uint8_t> out =
        trackHeader(0, keyCount.value_or(static_cast<uint32_t>(keys.size())));
    for (const CameraKey& key : keys) {
        for (double value : key.eye) putFixedPair(out, fixedPair(value));
        for (double value : key.target) putFixedPair(out, fixedPair(value));
        putFixedPair(out, fixedPair(key.roll));
        putFixedPair(out, {0, 0});  // the unread eighth pair
    }
    return out;
}

std::vector<uint8_t> matrixTrackBytes(const std::vector<MatrixKey>& keys, uint8_t kind,
                                      std::optional<uint32_t> keyCount) {
    std::vector<uint8_t> out =
        trackHeader(kind, keyCount.value_or(static_cast<uint32_t>(keys.size())));
    for (const MatrixKey& key : keys) {
        for (float value : key.values) putFloat(out, value);
    }
    return out;
}

std::vector<uint8_t> lightTrackBytes(uint8_t kind, uint32_t keyCount,
                                     const std::vector<LightRecord>& records) {
    std::vector<uint8_t> out = trackHeader(kind, keyCount);
    for (const LightRecord& record : records) {
        for (double value : record.position) putFixedPair(out, fixedPair(value));
        for (double value : record.colour) putFixedPair(out, fixedPair(value));
    }
    return out;
}

bool writeTrackFile(const std::string& path, const std::vector<uint8_t>& stream, bool compressed) {
    if (!compressed) return writeFile(path, stream);
    // Mode "wb9" writes at zlib's highest compression level.
    gzFile file = gzopen(path.c_str(), "wb9");
    if (file == nullptr) return false;
    // A short gzwrite counts as failure; an empty stream skips the call.
    const bool written =
        stream.empty() || gzwrite(file, stream.data(), static_cast<unsigned>(stream.size())) ==
                              static_cast<int>(stream.size());
    // gzclose must return Z_OK, because it flushes the compressed data.
    return gzclose(file) == Z_OK && written;
}

}  // namespace fixtures
