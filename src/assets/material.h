#pragma once
// A face's surface: diffuse colour, transparency (used as fill mode 0, 50 or 100) and texture.
#include <cstdint>
#include <string>

namespace engine {
struct Scene;
}

namespace assets {

struct Colour {
    float r, g, b;  // 1.0 = full
};

constexpr int kTextureSlotBytes = 65536;  // one 256 x 256 plane of 8-bit indices

struct Material {
    int32_t textured;          // 1 when the material has a texture map
    std::string name;
    Colour colour;
    int32_t transparency;      // percentage from the file; 0 opaque, 50 blended, 100 keyed
    std::string textureFile;   // empty: none
    int32_t textureBits;       // bits per pixel of the bound texture (8)
    uint32_t palette[256];     // the texture's colours, 0x00RRGGBB
    int32_t textureWidth;
    int32_t textureHeight;
    uint8_t* texels;           // 256 x 256 indices inside the scene's texturePool, or nullptr
};

// Takes slot materialCount; name copied, textured 0, no texture file, no texels.
Material* addMaterial(engine::Scene& scene, const char* name);
// The first material whose name matches byte for byte, or nullptr.
Material* findMaterial(engine::Scene& scene, const char* name);
// Loads every textured material's texture into its own 64 KB-aligned slot of texturePool.
void bindTextures(engine::Scene& scene);
// Loads one texture into the slot; returns the texel bytes copied, 0 on failure.
int bindTexture(Material& material, uint8_t* slot);

}  // namespace assets
