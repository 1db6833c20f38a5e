#pragma once
// PNG writers through libpng: bit depth 8, no alpha, no time or text chunks and fixed
// compression settings, so the same pixels always give the same file bytes. Each returns
// false after printing "<path>: <reason>" to stderr when the file cannot be written.
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// One byte per pixel, indices into `palette` (0x00RRGGBB). The PLTE chunk always holds all
// 256 entries (unused ones black), so a reader that fills a 256-entry table gets every entry.
bool writePngPalette(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette);

// One byte per pixel, grey levels 0..255.
bool writePngGrey(const std::string& path, int width, int height,
                  const std::vector<uint8_t>& levels);

// Three bytes per pixel in the order red, green, blue.
bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace gen
