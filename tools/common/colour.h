#pragma once
// Colours and float rasters: the working form of every picture before it is quantised or
// written. Channels are display-referred (sRGB-encoded) values in 0..1, so a gradient drawn
// here looks like the gradient written to the file; use toLinear/fromLinear where light should
// add physically (glows, blurs of bright sources).
#include <cstdint>
#include <vector>

namespace gen {

struct Rgb {
    float r, g, b;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Rgb operator*(float s, Rgb a) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

// 0xRRGGBB -> Rgb.
Rgb hex(uint32_t rgb);
// Rgb -> 0x00RRGGBB, each channel clamped to 0..1 and rounded to nearest.
uint32_t packRgb(Rgb c);

float clamp01(float v);
Rgb clamp01(Rgb c);
float mix(float a, float b, float t);
Rgb mix(Rgb a, Rgb b, float t);
// Hermite step from 0 at edge0 to 1 at edge1 (either order of edges).
float smoothstep(float edge0, float edge1, float x);

// Per-channel blends of a layer over a base, both 0..1.
Rgb screen(Rgb base, Rgb layer);
Rgb addClamped(Rgb base, Rgb layer);

// sRGB transfer curve, per channel.
float toLinear(float encoded);
float fromLinear(float linear);
Rgb toLinear(Rgb c);
Rgb fromLinear(Rgb c);

// Oklab, a perceptual space (L about 0..1, a and b about -0.4..0.4): Euclidean distance there
// follows perceived colour difference much better than in RGB. Input is sRGB-encoded.
struct Lab {
    float L, a, b;
};
Lab toOklab(Rgb c);
Rgb fromOklab(Lab c);

// Gradient through stops at increasing positions; outside the first/last stop it holds the
// end colour. Interpolates in Oklab, which keeps dusk gradients free of grey mid-tones.
struct GradientStop {
    float at;
    Rgb colour;
};
Rgb sampleGradient(const std::vector<GradientStop>& stops, float t);

// A true-colour float raster, row-major, top row first.
struct ColourImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};
// A one-channel float raster (grey levels, masks, coverage, height fields), row-major.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<float> pixels;
};

ColourImage makeColourImage(int width, int height, Rgb fill = {0, 0, 0});
GreyImage makeGreyImage(int width, int height, float fill = 0);

inline Rgb& at(ColourImage& image, int x, int y) {
    return image.pixels[y * image.width + x];
}
inline Rgb at(const ColourImage& image, int x, int y) {
    return image.pixels[y * image.width + x];
}
inline float& at(GreyImage& image, int x, int y) {
    return image.pixels[y * image.width + x];
}
inline float at(const GreyImage& image, int x, int y) {
    return image.pixels[y * image.width + x];
}

// Bilinear sample at a continuous position (pixel centres at integer + 0.5), edges clamped.
Rgb sampleBilinear(const ColourImage& image, float x, float y);
float sampleBilinear(const GreyImage& image, float x, float y);
// Bilinear sample with wrap-around on both axes (for tileable images).
float sampleBilinearWrapped(const GreyImage& image, float x, float y);

// 8-bit conversions. Rounding to nearest; `dither` adds an 8 x 8 ordered pattern of +-0.5 of
// one level first, which hides the banding of slow gradients in 24-bit output.
std::vector<uint8_t> toRgb8(const ColourImage& image, bool dither = false);
std::vector<uint8_t> toGrey8(const GreyImage& image, bool dither = false);
// Bayer threshold for the pixel, in -0.5..0.5 (mean 0), period 8 on both axes.
float bayer8(int x, int y);

}  // namespace gen
