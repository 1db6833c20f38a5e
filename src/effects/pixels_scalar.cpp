// The reference forms of the pixel routines: one byte at a time, exactly as the weight rule
// reads. The SSE2 forms are checked against these.
#include "effects/pixel_variants.h"
#include "effects/pixels.h"

namespace effects {

Weights weightsFor(uint32_t weight) {
    const uint16_t f = weight & 0xFF;
    Weights w{f, {0, 0, 0, 0}};
    // The complement comes from the 32-bit negation of f spread over the bytes: blue gets the
    // carry, so its weight is one step larger, and f = 0 leaves every complement at 0.
    if (f != 0) {
        w.complement[0] = static_cast<uint16_t>(256 - f);
        w.complement[1] = w.complement[2] = w.complement[3] = static_cast<uint16_t>(255 - f);
    }
    return w;
}

namespace scalar {
namespace {

inline uint32_t byteOf(uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 0xFF;
}

}  // namespace

void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight,
                 size_t count) {
    const Weights w = weightsFor(weight);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t x = first[i];
        const uint32_t y = second[i];
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            // Each product is floored on its own before the sum, which saturates at 255.
            uint32_t v =
                ((byteOf(x, c) * w.primary) >> 8) + ((byteOf(y, c) * w.complement[c]) >> 8);
            if (v > 255) v = 255;
            out |= v << (8 * c);
        }
        output[i] = out;
    }
}

void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight,
                  size_t count) {
    const Weights w = weightsFor(weight);
    uint32_t term[4];
    for (int c = 0; c < 4; ++c) term[c] = (byteOf(colour, c) * w.complement[c]) >> 8;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t x = source[i];
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            uint32_t v = ((byteOf(x, c) * w.primary) >> 8) + term[c];
            if (v > 255) v = 255;
            out |= v << (8 * c);
        }
        output[i] = out;
    }
}

void subtractBytes(uint8_t* bytes, uint32_t amount, size_t count) {
    const uint8_t a = amount & 0xFF;
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] > a ? static_cast<uint8_t>(bytes[i] - a) : 0;
}

void dimPixels(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t b = (byteOf(p, 0) * 210) >> 8;
        const uint32_t g = (byteOf(p, 1) * 210) >> 8;
        const uint32_t r = (byteOf(p, 2) * 210) >> 8;
        pixels[i] = b | (g << 8) | (r << 16);  // the top byte's factor is 0
    }
}

}  // namespace scalar
}  // namespace effects
