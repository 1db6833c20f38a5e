#pragma once
// The kernels that mix two pixels, for the rasterizers and the 2D scenes alike, and the colour
// word's channels. A kernel mixes the low kBytes bytes of its two words byte by byte, none
// carrying into the next, and leaves the bytes above them 0: whole pixels of the 2D scenes mix
// all four (kPixelBytes); the cells of a 3D view hold colour words 0x00RRGGBB, whose top byte
// is 0 and not worth the work (kColourBytes). Each vector form that mixes pixels keeps one of
// these as its scalar twin.
#include <cstdint>

namespace base {

constexpr int kPixelBytes = 4;
constexpr int kColourBytes = 3;

// A colour word 0x00RRGGBB: its three channels and the word made of them.
constexpr uint32_t kChannelMask = 0xFF;
constexpr uint32_t redOf(uint32_t colour) {
    return (colour >> 16) & kChannelMask;
}
constexpr uint32_t greenOf(uint32_t colour) {
    return (colour >> 8) & kChannelMask;
}
constexpr uint32_t blueOf(uint32_t colour) {
    return colour & kChannelMask;
}
// Each channel 0..255.
constexpr uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

// Screen: per byte d + ((255 - d) x t) >> 8. Only lightens, and never passes 255.
template <int kBytes = kPixelBytes>
constexpr uint32_t pixelScreen(uint32_t d, uint32_t t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 8 * kBytes; shift += 8) {
        const uint32_t dc = (d >> shift) & 0xFFu;
        const uint32_t tc = (t >> shift) & 0xFFu;
        out |= (dc + (((255u - dc) * tc) >> 8)) << shift;
    }
    return out;
}

// Saturating add: per byte min(255, a + b).
template <int kBytes = kPixelBytes>
constexpr uint32_t pixelAddSaturated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 8 * kBytes; shift += 8) {
        uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
        if (sum > 0xFFu) sum = 0xFFu;
        out |= sum << shift;
    }
    return out;
}

// Average: per byte (a + b) >> 1, rounded down; each half is taken before the sum, so nothing
// carries across a byte, and the two low bits' carry is added back.
template <int kBytes = kPixelBytes>
constexpr uint32_t pixelAverage(uint32_t a, uint32_t b) {
    constexpr int kUnused = 8 * (kPixelBytes - kBytes);
    constexpr uint32_t kHigh = 0xFEFEFEFEu >> kUnused;
    constexpr uint32_t kLow = 0x01010101u >> kUnused;
    return ((a & kHigh) >> 1) + ((b & kHigh) >> 1) + (a & b & kLow);
}

}  // namespace base
