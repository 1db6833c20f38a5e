#pragma once
// Reduction of true-colour pictures to 8-bit palette pictures. The palette is found by median
// cut in Oklab (weighted by how often each colour occurs) and refined by a few k-means passes;
// pixels are then mapped to their perceptually nearest entry, optionally dithered. The
// palette comes out ordered dark to light (after any fixed entries), which keeps textures'
// palettes easy to read and to ramp.
#include <cstdint>
#include <vector>

#include "common/colour.h"

namespace gen {

enum class Dither {
    None,       // nearest colour: flat areas stay flat, gradients may band
    Ordered,    // 8 x 8 Bayer pattern: stable, regular texture, good under animation
    Diffusion,  // Floyd-Steinberg, serpentine: the smoothest gradients
};

struct QuantiseOptions {
    int colours = 256;                   // palette entries to use, fixed ones included (<= 256)
    std::vector<uint32_t> fixedColours;  // 0x00RRGGBB, placed first (indices 0, 1, ...)
    bool matchFixed = true;  // false: no pixel maps to a fixed entry (e.g. a colour key at 0)
    Dither dither = Dither::Diffusion;
    float ditherStrength = 0.85f;  // share of the error diffused, or Bayer amplitude in levels/10
    int refinePasses = 6;          // k-means passes after the median cut
};

// 8-bit picture: one index per pixel, always a 256-entry palette (unused entries black).
struct PaletteImage {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
};

// Palette for one or more pictures together (for frames that must share colours): the fixed
// colours, then at most `colours` - fixed entries found in the pictures (fewer when the
// pictures hold fewer distinct colours).
std::vector<uint32_t> buildPalette(const std::vector<const ColourImage*>& images,
                                   const QuantiseOptions& options);

// Maps a picture onto a given palette (256 entries or fewer); entries below `firstMatchable`
// are never chosen.
PaletteImage remap(const ColourImage& image, const std::vector<uint32_t>& palette, Dither dither,
                   float ditherStrength = 0.85f, int firstMatchable = 0);

// buildPalette + remap.
PaletteImage quantise(const ColourImage& image, const QuantiseOptions& options = {});

// The ColourImage a PaletteImage shows (for checking and for further drawing).
ColourImage expand(const PaletteImage& image);

}  // namespace gen
