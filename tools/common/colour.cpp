/*
 * Implements the colour and raster helpers: hex packing, clamping and mixing, blend modes, the
 * sRGB transfer curve, Oklab conversion, gradient sampling, raster creation, bilinear sampling and
 * 8-bit quantisation with optional ordered dither. sampleGradient builds on toOklab and fromOklab,
 * which in turn linearise through toLinear and fromLinear. toRgb8 and toGrey8 combine
 * quantiseLevel with bayer8. Images are read through the at() accessors, so every raster function
 * relies on pixels holding width × height entries.
 */
#include "common/colour.h"

#include <algorithm>
#include <cmath>

namespace gen {

// Example: 0xFF8000 gives (1, 128/255 ≈ 0.502, 0), and any bits above the low 24 are ignored.
Rgb hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}

// Clamping first makes out-of-range channels saturate at 0 or 255. lround rounds halves away from
// zero, so 0.5 becomes 127.5 and then 128.
static uint32_t toByte(float v) {
    return static_cast<uint32_t>(std::lround(clamp01(v) * 255.0f));
}

uint32_t packRgb(Rgb c) {
    return (toByte(c.r) << 16) | (toByte(c.g) << 8) | toByte(c.b);
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
Rgb clamp01(Rgb c) {
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}
float mix(float a, float b, float t) {
    return a + (b - a) * t;
}
Rgb mix(Rgb a, Rgb b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

// Equal edges give a hard step at edge0. With edge1 < edge0, the division by a negative span still
// maps edge0 to 0 and edge1 to 1.
float smoothstep(float edge0, float edge1, float x) {
    if (edge0 == edge1) return x < edge0 ? 0.0f : 1.0f;
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Each channel is 1 − (1 − a)(1 − b), which is never below either input while both stay in 0..1.
Rgb screen(Rgb base, Rgb layer) {
    auto one = [](float a, float b) { return 1.0f - (1.0f - a) * (1.0f - b); };
    return {one(base.r, layer.r), one(base.g, layer.g), one(base.b, layer.b)};
}

Rgb addClamped(Rgb base, Rgb layer) {
    return clamp01(base + layer);
}

// The input is clamped first, so pow never sees a negative base. Example: 0.5 encoded becomes
// about 0.214 linear.
float toLinear(float encoded) {
    const float c = clamp01(encoded);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float fromLinear(float linear) {
    const float c = clamp01(linear);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Rgb toLinear(Rgb c) {
    return {toLinear(c.r), toLinear(c.g), toLinear(c.b)};
}
Rgb fromLinear(Rgb c) {
    return {fromLinear(c.r), fromLinear(c.g), fromLinear(c.b)};
}

// Linearises the colour, maps it to three cone-like responses, takes their cube roots, then mixes
// those into L, a and b.
Lab toOklab(Rgb encoded) {
    const Rgb c = toLinear(encoded);
    const float l = 0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b;
    const float m = 0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b;
    const float s = 0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b;
    const float l3 = std::cbrt(l), m3 = std::cbrt(m), s3 = std::cbrt(s);
    return {0.2104542553f * l3 + 0.7936177850f * m3 - 0.0040720468f * s3,
            1.9779984951f * l3 - 2.4285922050f * m3 + 0.4505937099f * s3,
            0.0259040371f * l3 + 0.7827717662f * m3 - 0.8086757660f * s3};
}

// Reverses toOklab step by step: a cube instead of a cube root, then the inverse matrix, then sRGB
// encoding. Lab values outside the gamut end up clamped to 0..1 by fromLinear.
Rgb fromOklab(Lab c) {
    const float l3 = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
    const float m3 = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
    const float s3 = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
    const float l = l3 * l3 * l3, m = m3 * m3 * m3, s = s3 * s3 * s3;
    const Rgb linear = {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
                        -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
                        -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
    return fromLinear(linear);
}

Rgb sampleGradient(const std::vector<GradientStop>& stops, float t) {
    // An empty list gives black. A single stop returns its colour for every t, since t then
    // satisfies one of the two end tests.
    if (stops.empty()) return {0, 0, 0};
    if (t <= stops.front().at) return stops.front().colour;
    if (t >= stops.back().at) return stops.back().colour;
    // The loop finds the first stop after index 0 whose position is not below t. Example: with
    // stops at 0, 0.5 and 1, t = 0.75 stops at i = 2, so the segment runs from 0.5 to 1 with f =
    // 0.5.
    size_t i = 1;
    while (i < stops.size() - 1 && t > stops[i].at) ++i;
    const GradientStop& a = stops[i - 1];
    const GradientStop& b = stops[i];
    const float span = b.at - a.at;
    // Two stops at the same position give f = 1, which jumps straight to the later colour.
    const float f = span > 0.0f ? (t - a.at) / span : 1.0f;
    // The three Lab components are mixed linearly, so the blend moves evenly in the perceptual
    // space rather than in RGB.
    const Lab la = toOklab(a.colour), lb = toOklab(b.colour);
    return clamp01(fromOklab({mix(la.L, lb.L, f), mix(la.a, lb.a, f), mix(la.b, lb.b, f)}));
}

ColourImage makeColourImage(int width, int height, Rgb fill) {
    ColourImage image;
    image.width = width;
    image.height = height;
    // The size_t cast keeps width × height from overflowing int.
    image.pixels.assign(static_cast<size_t>(width) * height, fill);
    return image;
}

GreyImage makeGreyImage(int width, int height, float fill) {
    GreyImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, fill);
    return image;
}

namespace {
// Corner indices and weights of a bilinear sample; pixel centres sit at integer + 0.5.
struct Taps {
    int x0, x1, y0, y1;
    float fx, fy;
};

// Example: x = 3.2 gives px = 2.7, with taps 2 and 3 and fx = 0.7. At x = 0.2, px = −0.3 floors to
// −1 and both taps clamp to 0, so the edge pixel's value is held. width and height must be at
// least 1.
Taps clampedTaps(int width, int height, float x, float y) {
    const float px = x - 0.5f, py = y - 0.5f;
    const float flx = std::floor(px), fly = std::floor(py);
    Taps t;
    t.fx = px - flx;
    t.fy = py - fly;
    const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    t.x0 = std::clamp(ix, 0, width - 1);
    t.x1 = std::clamp(ix + 1, 0, width - 1);
    t.y0 = std::clamp(iy, 0, height - 1);
    t.y1 = std::clamp(iy + 1, 0, height - 1);
    return t;
}

// C++ % keeps the sign of v, so a negative remainder is moved up by n: wrap(−1, 8) is 7.
int wrap(int v, int n) {
    const int m = v % n;
    return m < 0 ? m + n : m;
}
}  // namespace

// Interpolates along x on the two rows, then between the two results along y.
Rgb sampleBilinear(const ColourImage& image, float x, float y) {
    const Taps t = clampedTaps(image.width, image.height, x, y);
    const Rgb top = mix(at(image, t.x0, t.y0), at(image, t.x1, t.y0), t.fx);
    const Rgb bottom = mix(at(image, t.x0, t.y1), at(image, t.x1, t.y1), t.fx);
    return mix(top, bottom, t.fy);
}

float sampleBilinear(const GreyImage& image, float x, float y) {
    const Taps t = clampedTaps(image.width, image.height, x, y);
    const float top = mix(at(image, t.x0, t.y0), at(image, t.x1, t.y0), t.fx);
    const float bottom = mix(at(image, t.x0, t.y1), at(image, t.x1, t.y1), t.fx);
    return mix(top, bottom, t.fy);
}

// Uses the same tap arithmetic as clampedTaps but wraps the indices, so x = 0.2 blends the last
// column with the first.
float sampleBilinearWrapped(const GreyImage& image, float x, float y) {
    const float px = x - 0.5f, py = y - 0.5f;
    const float flx = std::floor(px), fly = std::floor(py);
    const float fx = px - flx, fy = py - fly;
    const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    const int x0 = wrap(ix, image.width), x1 = wrap(ix + 1, image.width);
    const int y0 = wrap(iy, image.height), y1 = wrap(iy + 1, image.height);
    const float top = mix(at(image, x0, y0), at(image, x1, y0), fx);
    const float bottom = mix(at(image, x0, y1), at(image, x1, y1), fx);
    return mix(top, bottom, fy);
}

float bayer8(int x, int y) {
    static const uint8_t kBayer[64] = {
        0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
        6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
        49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    // The row comes from y & 7 and the column from x & 7. An entry k becomes (k + 0.5) / 64 − 0.5,
    // so entry 0 gives −0.4921875.
    return (static_cast<float>(kBayer[((y & 7) << 3) | (x & 7)]) + 0.5f) / 64.0f - 0.5f;
}

static uint8_t quantiseLevel(float v, float offset) {
    // Adding 0.5 before floor rounds to nearest, and the dither offset shifts that threshold per
    // pixel. The clamp keeps the result a valid byte.
    const float level = std::floor(clamp01(v) * 255.0f + 0.5f + offset);
    return static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f));
}

// Output is interleaved R, G, B bytes in the image's row order, and all three channels of a pixel
// share one dither offset.
std::vector<uint8_t> toRgb8(const ColourImage& image, bool dither) {
    std::vector<uint8_t> out(image.pixels.size() * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float offset = dither ? bayer8(x, y) : 0.0f;
            const Rgb c = at(image, x, y);
            uint8_t* p = &out[(static_cast<size_t>(y) * image.width + x) * 3];
            p[0] = quantiseLevel(c.r, offset);
            p[1] = quantiseLevel(c.g, offset);
            p[2] = quantiseLevel(c.b, offset);
        }
    }
    return out;
}

// One byte per pixel, in the same order as the pixels.
std::vector<uint8_t> toGrey8(const GreyImage& image, bool dither) {
    std::vector<uint8_t> out(image.pixels.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float offset = dither ? bayer8(x, y) : 0.0f;
            out[static_cast<size_t>(y) * image.width + x] = quantiseLevel(at(image, x, y), offset);
        }
    }
    return out;
}

}  // namespace gen
