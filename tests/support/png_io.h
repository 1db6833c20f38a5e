#pragma once
// PNG files for tests: fixtures written through libpng, frames saved for inspection, and any PNG
// read back as 0x00RRGGBB words for comparisons.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Writes a PNG of any colour type (PNG_COLOR_TYPE_*) and bit depth libpng accepts for it.
// rows holds height rows of packed samples exactly as the file stores them: sub-byte samples
// packed high bits first, 16-bit samples big-endian, each row ceil(width * channels * depth / 8)
// bytes. palette (0x00RRGGBB, 1 to 256 entries) is written for palette images only.
bool writePng(const std::string& path, int width, int height, int colourType, int bitDepth,
              const std::vector<uint8_t>& rows, const std::vector<uint32_t>& palette = {},
              bool interlaced = false);

// 8-bit palette indices, one byte per pixel, top row first; palette entries 0x00RRGGBB.
bool writePalettePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette);
// 8-bit grey, one byte per pixel.
bool writeGreyPng(const std::string& path, int width, int height, const std::vector<uint8_t>& grey);
// 8-bit RGB from words 0x00RRGGBB (the top byte is ignored).
bool writeTruecolourPng(const std::string& path, int width, int height,
                        const std::vector<uint32_t>& words);
// A frame of 0x00RRGGBB words as an RGB PNG; stride is in words (0: width). The default size is
// the show's 320 x 240.
bool writeFramePng(const std::string& path, const uint32_t* frame, int width = 320,
                   int height = 240, int stride = 0);

struct PngPicture {
    int width = 0;
    int height = 0;
    int colourType = -1;  // as stored in the file
    int bitDepth = 0;     // as stored in the file
    // Every pixel as 0x00RRGGBB, top row first: palettes expanded, grey copied to all three
    // channels, 16-bit samples cut to their high byte, alpha dropped.
    std::vector<uint32_t> pixels;
};

// false (and a message in error, when given) when the file is missing or not a readable PNG.
bool readPng(const std::string& path, PngPicture& picture, std::string* error = nullptr);

}  // namespace fixtures
