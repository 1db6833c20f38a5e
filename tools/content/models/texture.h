#pragma once
// Textures of the 3D scenes: 256 x 256 pictures painted in float, quantised to a 256-colour
// palette and written as 8-bit palette PNG files (the texture slots hold exactly one such
// plane). Painting helpers here make them tile, since the scenes repeat them across surfaces.
#include <string>

#include "common/colour.h"
#include "common/noise.h"
#include "common/quantise.h"

namespace gen::models {

constexpr int kTextureSide = 256;

ColourImage makeTexture(Rgb fill = {0, 0, 0});

// Quantises (diffusion dither by default: the smoothest gradients, and texture mapping scales
// the grain anyway) and writes dir/name.
bool writeTexture(const std::string& dir, const std::string& name, const ColourImage& image,
                  Dither dither = Dither::Diffusion);

// Fractal noise about -1..1 that tiles across the texture: `cells` lattice cells per side.
float tiledNoise(float x, float y, int cells, uint32_t seed, int octaves = 5, float gain = 0.5f);
// Ridged variant, 0..1.
float tiledRidges(float x, float y, int cells, uint32_t seed, int octaves = 4);

// A seamless texture's distance between x and a vertical line at lx, wrapping at the edges.
float wrapDistance(float x, float lx);

}  // namespace gen::models
