// plochy: the materials of the wave planes. The show builds both planes itself; the file gives
// their surfaces. Material 0 is the upper plane: streams of light added over whatever lies
// below, tiled three times and drifting. Material 1 is the lower plane that carries the
// greetings: the show replaces its texels and palette with a window of the greetings picture
// every frame, so its own texture is that picture's first window.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/files.h"
#include "common/png.h"
#include "content/models/format3ds.h"
#include "content/models/scenes.h"
#include "content/models/texture.h"
#include "content/pictures/pictures.h"

namespace gen::models {

namespace {

// Added to the greetings below it, so black is clear and only the light streams show: thin
// luminous threads in teal and violet, like light on water seen from beneath.
ColourImage streamsTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float warpX = tiledNoise(fx, fy, 4, 1701u, 3) * 30.0f;
            const float warpY = tiledNoise(fx + 70.0f, fy, 4, 1702u, 3) * 30.0f;
            const float caustic = tiledRidges(fx + warpX, fy + warpY, 4, 1703u, 3);
            const float fine = tiledRidges(fx - warpY, fy + warpX, 8, 1704u, 2);
            const float hue = 0.5f + 0.5f * tiledNoise(fx, fy, 2, 1705u, 2);
            const Rgb tint = mix(hex(0x2ad0c8), hex(0xa060f0), hue);
            const float glow = std::pow(smoothstep(0.55f, 0.98f, caustic), 1.6f) * 0.9f +
                               std::pow(smoothstep(0.7f, 0.98f, fine), 2.0f) * 0.35f;
            // A faint glow everywhere, so the water never goes quite black between the threads.
            const Rgb haze =
                mix(hex(0x16183c), hex(0x2a2058), 0.5f + 0.5f * tiledNoise(fx, fy, 4, 1706u, 3));
            at(img, x, y) = haze + tint * glow;
        }
    }
    return img;
}

}  // namespace

bool writeWaves(const std::string& dir) {
    Model model;
    addMaterial(model, {"light streams", 0xFFFFFF, "pl_light.png", 50});
    addMaterial(model, {"greetings", 0xFFFFFF, "pl_greet.png", 0});
    if (!writeTexture(dir, "pl_light.png", streamsTexture())) return false;
    const PaletteImage greetings = pictures::makeGreetings();
    if (greetings.width != kTextureSide || greetings.height < kTextureSide) {
        std::fprintf(stderr, "pl_greet.png: the greetings picture is not 256 wide\n");
        return false;
    }
    const std::vector<uint8_t> window(greetings.indices.begin(),
                                      greetings.indices.begin() + kTextureSide * kTextureSide);
    if (!writePngPalette(joinPath(dir, "pl_greet.png"), kTextureSide, kTextureSide, window,
                         greetings.palette)) {
        return false;
    }
    return write3ds(joinPath(dir, "plochy.3ds"), model);
}

}  // namespace gen::models
