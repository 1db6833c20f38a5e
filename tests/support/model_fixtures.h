#pragma once
// Small writers of the show's own file kinds for tests: 3D Studio mesh files (materials, meshes,
// omni lights) and camera and light track files (gzip-compressed or plain), plus a scratch
// directory that tests write their fixtures into.
//
// The 3DS writer builds a chunk tree that tests may edit before serialising it (cut a chunk,
// give it a wrong length, drop a child), which is how the malformed-file cases are made.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// A directory of its own for one test process, removed with everything in it at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFileBytes(const std::string& path);

// Little-endian appenders.
void putU8(std::vector<uint8_t>& out, uint8_t value);
void putU16(std::vector<uint8_t>& out, uint16_t value);
void putU32(std::vector<uint8_t>& out, uint32_t value);
void putFloat(std::vector<uint8_t>& out, float value);
void putString(std::vector<uint8_t>& out, const std::string& text);  // zero-terminated

// ---- 3D Studio files ----

struct Chunk {
    uint16_t id = 0;
    std::vector<uint8_t> data;  // bytes after the 6-byte header, before the children
    std::vector<Chunk> children;
    std::optional<uint32_t> length;  // the length field to write; unset: the true length
};

Chunk chunk(uint16_t id, std::vector<uint8_t> data = {}, std::vector<Chunk> children = {});
std::vector<uint8_t> serialize(const Chunk& chunk);
// The true length of the chunk as serialised: header, data and children.
uint32_t chunkSize(const Chunk& chunk);
// The nth chunk with the id in depth-first file order below (and including) root, or nullptr.
Chunk* findChunk(Chunk& root, uint16_t id, int nth = 0);
// Removes the nth chunk with the id below root; false when there is none.
bool removeChunk(Chunk& root, uint16_t id, int nth = 0);

struct MaterialDesc {
    std::string name;
    std::optional<std::array<uint8_t, 3>> diffuse = std::array<uint8_t, 3>{255, 255, 255};
    std::optional<std::string> texture;    // the 0xA200 map with this file name
    std::optional<uint16_t> transparency;  // the 0xA050 percentage
};

struct FaceGroupDesc {
    std::string material;
    std::vector<uint16_t> faces;
};

struct MeshDesc {
    std::string name;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<FaceGroupDesc> groups;
    std::vector<std::array<float, 2>> mapping;  // (u, v) as stored
    bool hasMapping = false;  // writes 0x4140 with the mapping entries (count = mapping.size())
    bool hasPoints = true;
    bool hasFaces = true;
};

struct LightDesc {
    std::string name;
    std::array<float, 3> position{};
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    bool off = false;
};

struct ModelDesc {
    std::vector<MaterialDesc> materials;
    std::vector<MeshDesc> meshes;
    std::vector<LightDesc> lights;
    std::vector<std::string> cameras;  // objects holding only a camera chunk
};

// The main chunk 0x4D4D with a version chunk and the editor chunk 0x3D3D holding the materials
// (in order), then the mesh objects, the light objects and the camera objects, the way modelling
// programs write them (a mesh version chunk and a master scale come along, and are skipped).
Chunk modelChunk(const ModelDesc& model);
std::vector<uint8_t> modelBytes(const ModelDesc& model);
// Chunks of single parts, for trees built by hand.
Chunk materialChunk(const MaterialDesc& material);
Chunk meshObjectChunk(const MeshDesc& mesh);
Chunk lightObjectChunk(const LightDesc& light);

// ---- track files ----

// whole + fraction / 65535; both parts carry the sign.
struct FixedPair {
    int32_t whole;
    int32_t fraction;
};
// The nearest pair to the value (fraction rounded to the nearest 1/65535).
FixedPair fixedPair(double value);
void putFixedPair(std::vector<uint8_t>& out, FixedPair pair);

struct CameraKey {
    std::array<double, 3> eye{};
    std::array<double, 3> target{};
    double roll = 0.0;  // degrees
};

struct MatrixKey {
    std::array<float, 14> values{};  // eye, x axis, y axis, z axis, fovX, fovY
};

struct LightRecord {
    std::array<double, 3> position{};
    std::array<double, 3> colour{};  // as stored: the show doubles it
};

// Kind byte and key count.
std::vector<uint8_t> trackHeader(uint8_t kind, uint32_t keyCount);
// A kind-0 camera track; the header counts keyCount keys (default: keys.size()).
std::vector<uint8_t> cameraTrackBytes(const std::vector<CameraKey>& keys,
                                      std::optional<uint32_t> keyCount = std::nullopt);
// A camera track of 56-byte float keys with the given kind (1: CAMERA_MATRIX).
std::vector<uint8_t> matrixTrackBytes(const std::vector<MatrixKey>& keys, uint8_t kind = 1,
                                      std::optional<uint32_t> keyCount = std::nullopt);
// A light track: header, then the records key-major as given.
std::vector<uint8_t> lightTrackBytes(uint8_t kind, uint32_t keyCount,
                                     const std::vector<LightRecord>& records);
// Writes the stream gzip-compressed through zlib, or plain.
bool writeTrackFile(const std::string& path, const std::vector<uint8_t>& stream,
                    bool compressed = true);

}  // namespace fixtures
