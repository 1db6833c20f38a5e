/*
 * Helpers for the scenes' textures. makeTexture gives the square canvas, and writeTexture
 * quantises it and writes a palette PNG. The noise helpers scale pixel coordinates so one texture
 * side spans exactly `cells` periodic lattice cells.
 */
#include "content/models/texture.h"

#include <cmath>

#include "common/files.h"
#include "common/png.h"

namespace gen::models {

ColourImage makeTexture(Rgb fill) {
    return makeColourImage(kTextureSide, kTextureSide, fill);
}

bool writeTexture(const std::string& dir, const std::string& name, const ColourImage& image,
                  Dither dither) {
    QuantiseOptions options;
    options.dither = dither;
    // Ordered dither is applied at strength 0.3, every other kind at 0.75.
    options.ditherStrength = dither == Dither::Ordered ? 0.3f : 0.75f;
    const PaletteImage out = quantise(image, options);
    return writePngPalette(joinPath(dir, name), out.width, out.height, out.indices, out.palette);
}

float tiledNoise(float x, float y, int cells, uint32_t seed, int octaves, float gain) {
    // Example: with cells 4 the scale is 1/64, so x = 256 reaches 4, the noise's period, and the
    // edges meet.
    const float scale = static_cast<float>(cells) / kTextureSide;
    return fbm(x * scale, y * scale, seed, FbmParams{octaves, gain, cells, cells});
}

float tiledRidges(float x, float y, int cells, uint32_t seed, int octaves) {
    const float scale = static_cast<float>(cells) / kTextureSide;
    return ridged(x * scale, y * scale, seed, FbmParams{octaves, 0.5f, cells, cells});
}

// Example: x = 250 and lx = 10 give d = 240, and the result is min(240, 16) = 16.
float wrapDistance(float x, float lx) {
    float d = std::fabs(x - lx);
    d = std::fmod(d, static_cast<float>(kTextureSide));
    return std::fmin(d, kTextureSide - d);
}

}  // namespace gen::models
