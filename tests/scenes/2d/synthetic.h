/*
 * Builds small in-memory pictures for the 2D tests. truecolour stores each pixel as a four-byte
 * word in host byte order, row-major, and grey stores one byte per pixel. Both set bitsPerPixel to
 * 8, so the two forms differ only in the length of the pixel buffer. byteOf reads byte c of a
 * packed pixel, where c = 0 is the lowest byte.
 */
#pragma once
// Small synthetic pictures for the 2D scenes' tests.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "assets/image.h"

namespace scenes2d_test {

inline assets::Image truecolour(int width, int height,
                                const std::function<uint32_t(int, int)>& pixel) {
    assets::Image image{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t word = pixel(x, y);
            std::memcpy(image.pixels.data() + (static_cast<size_t>(y) * width + x) * 4, &word, 4);
        }
    }
    return image;
}

inline assets::Image grey(int width, int height, const std::function<uint8_t(int, int)>& level) {
    assets::Image image{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<size_t>(y) * width + x] = level(x, y);
    return image;
}

inline uint32_t byteOf(uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 0xFF;
}

}  // namespace scenes2d_test
