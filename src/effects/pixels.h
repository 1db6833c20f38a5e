#pragma once
// Per-byte saturating pixel routines shared by the program's fade-out and the 2D scenes. A
// pixel is four independent bytes in memory order: blue, green, red, top.
#include <cstddef>
#include <cstdint>

#include "base/frame.h"

namespace effects {

// output = min(255, floor(first * P / 256) + floor(second * Q / 256)) per byte, by the weight
// rule: only the low 8 bits of weight count; weight 0 gives black.
void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight);
void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight);
// 240 rows of 1280 bytes, row starts 2048 bytes apart: b = max(0, b - amount).
void darkenWindow(uint8_t* plane, uint32_t amount);
// 86400 consecutive bytes (the sprite images' size; a smaller image passes its own): b = max(0, b -
// amount).
constexpr size_t kSpriteImageBytes = 86400;
void darkenBlock(uint8_t* block, uint32_t amount, size_t bytes = kSpriteImageBytes);
// count (low 8 bits, 1..255) pixels: blue, green, red = floor(byte * 210 / 256), top byte 0.
void dimSpan(uint32_t* pixels, uint32_t count);

// The darken window's geometry: a window of the frame's size in a plane of 512-pixel rows.
constexpr int kWindowRows = base::kFrameHeight;
constexpr size_t kWindowRowBytes = size_t{base::kFrameWidth} * sizeof(uint32_t);
constexpr size_t kPlaneRowBytes = 2048;

// The weights one weight argument stands for, per byte position (blue, green, red, top).
struct Weights {
    uint16_t primary;        // P = f
    uint16_t complement[4];  // Q: 0 for f = 0, else 256 - f for blue and 255 - f for the rest
};
Weights weightsFor(uint32_t weight);

}  // namespace effects
