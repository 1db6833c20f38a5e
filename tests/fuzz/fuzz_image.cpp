// Pictures: the same bytes as a PNG and as a BMP, then as a texture bound into one 64 KB slot.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/image.h"
#include "assets/textures.h"
#include "fuzz/fuzz_input.h"
#include "model/material.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// What every loaded picture must satisfy for its users to index it safely.
void checkImage(const assets::Image& image, int result) {
    if (result == 0) return;
    check(image.width > 0 && image.height > 0 && image.bitsPerPixel == 8);
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    check(image.pixels.size() == pixels || image.pixels.size() == 4 * pixels);
    check(image.palette.empty() || image.palette.size() == 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* extension : {"png", "bmp"}) {
        const std::string& path = fuzzing::writeInput(data, size, extension);
        assets::Image image;
        assets::clearImage(image);
        checkImage(image, assets::loadImage(image, path.c_str()));
        assets::freeImage(image);

        // A slot of its own on the heap, so that any write past it is caught.
        std::vector<uint8_t> slot(model::kTextureSlotBytes);
        model::Material material;
        material.textureFile = path;
        const int copied = assets::bindTexture(material, slot.data());
        check(copied >= 0 && copied <= model::kTextureSlotBytes);
        check((copied == 0) == (material.texels == nullptr));
    }
    return 0;
}
