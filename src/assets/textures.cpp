#include "assets/textures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assets/image.h"

namespace assets {

using model::kTextureSide;
using model::kTextureSlotBytes;
using model::Material;

int bindTexture(Material& material, uint8_t* slot) {
    Image image;
    clearImage(image);
    const char* file = material.textureFile.c_str();
    if (loadImage(image, file) == 0) {
        freeImage(image);
        return 0;
    }
    // The fills address a slot as 256 rows of 256 palette indices: a true-colour picture would
    // be copied as garbage, a smaller one drawn from texels it does not have, and a bigger one
    // would run into the next slot. The refusals go to standard error, which the show's own
    // messages leave alone; the material then draws as one whose texture failed to load.
    const int64_t pixelCount = int64_t{image.width} * image.height;
    if (image.pixels.size() != static_cast<size_t>(pixelCount) || image.bitsPerPixel != 8) {
        std::fprintf(stderr, "%s: a texture must be an 8-bit picture, not true colour\n", file);
        freeImage(image);
        return 0;
    }
    if (image.width != kTextureSide || image.height != kTextureSide) {
        std::fprintf(stderr, "%s: a texture must be 256 x 256 pixels, not %d x %d\n", file,
                     image.width, image.height);
        freeImage(image);
        return 0;
    }
    const int n = static_cast<int>(pixelCount);
    material.texels = slot;
    material.textureWidth = image.width;
    material.textureHeight = image.height;
    std::memcpy(slot, image.pixels.data(), static_cast<size_t>(n));
    material.textureBits = image.bitsPerPixel;
    if (image.palette.size() == 256) {
        std::memcpy(material.palette, image.palette.data(), sizeof material.palette);
    } else {
        // A grey picture has no palette of its own: its indices are its grey levels.
        for (uint32_t i = 0; i < 256; ++i) material.palette[i] = i * 0x010101u;
    }
    freeImage(image);
    return n;
}

void bindTextures(model::Scene& scene) {
    // A second binding replaces the pool: nothing may keep pointing into the old one.
    if (!scene.texturePool.empty()) {
        const uint8_t* begin = scene.texturePool.data();
        const uint8_t* end = begin + scene.texturePool.size();
        for (Material& material : scene.materials) {
            if (material.texels != nullptr && material.texels >= begin && material.texels < end) {
                material.texels = nullptr;
            }
        }
    }
    // One slot more than materials, so that the first 64 KB boundary inside the block still
    // leaves room for a slot per material.
    std::vector<uint8_t>(static_cast<size_t>(scene.materialCount + 1) * kTextureSlotBytes)
        .swap(scene.texturePool);
    const auto start = reinterpret_cast<uintptr_t>(scene.texturePool.data());
    const size_t firstBoundary = kTextureSlotBytes - (start & (kTextureSlotBytes - 1));
    uint8_t* slot = scene.texturePool.data() + firstBoundary;
    for (uint16_t i = 0; i < scene.materialCount; ++i) {
        Material& material = scene.materials[i];
        if (material.textured != 1) continue;
        if (bindTexture(material, slot) != 0) slot += kTextureSlotBytes;
    }
}

}  // namespace assets
