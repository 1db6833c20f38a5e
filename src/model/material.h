#pragma once
// A face's surface: diffuse colour, transparency (used as fill mode 0, 50 or 100) and texture.
#include <cstdint>
#include <string>

namespace model {

struct Scene;

struct Colour {
    float r, g, b;  // 1.0 = full
};

constexpr int kTextureSide = 256;
constexpr int kTextureSlotBytes = kTextureSide * kTextureSide;  // one plane of 8-bit indices

struct Material {
    int32_t textured = 0;  // 1 when the material has a texture map
    std::string name;
    Colour colour{1.0f, 1.0f, 1.0f};
    int32_t transparency = 0;    // percentage from the file; 0 opaque, 50 blended, 100 keyed
    std::string textureFile;     // empty: none
    int32_t textureBits = 0;     // bits per pixel of the bound texture (8)
    uint32_t palette[256] = {};  // the texture's colours, 0x00RRGGBB
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    uint8_t* texels = nullptr;  // the texture's indices inside the scene's texturePool, or none
};

// Takes slot materialCount; name copied, textured 0, no texture file, no texels. nullptr when
// the scene is full (kMaxMaterials) or not initialised.
Material* addMaterial(Scene& scene, const char* name);
// The first material whose name matches byte for byte, or nullptr.
Material* findMaterial(Scene& scene, const char* name);

}  // namespace model
