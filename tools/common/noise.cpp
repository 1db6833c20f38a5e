/*
 * Provides a SplitMix64 generator that callers pass by reference, a 32-bit coordinate hash, and
 * lattice noises built on that hash. valueNoise, perlin and simplex each hash the integer corners
 * around a point and blend their contributions. fbm and ridged sum perlin over octaves, giving
 * each octave its own seed and doubling frequency and period together.
 */
#include "common/noise.h"

#include <cmath>

namespace gen {

Rng makeRng(uint64_t seed) {
    return Rng{seed};
}

uint64_t nextU64(Rng& rng) {
    uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 24 random bits give every float in [0, 1) the same spacing, so 1.0 is never returned.
float nextFloat(Rng& rng) {
    // Keeps the top 24 bits; the largest result is (2^24 - 1) / 2^24.
    return static_cast<float>(nextU64(rng) >> 40) / 16777216.0f;
}

float nextRange(Rng& rng, float lo, float hi) {
    return lo + (hi - lo) * nextFloat(rng);
}

// The top 32 bits, read as a fraction of 2^32, are scaled by n: for n = 10, a top half of 2^31
// gives 5.
uint32_t nextBelow(Rng& rng, uint32_t n) {
    // Multiply-shift on the top 32 bits: bias at most n / 2^32, irrelevant for content.
    return static_cast<uint32_t>(((nextU64(rng) >> 32) * n) >> 32);
}

uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

namespace {

float fade(float t) {
    // The polynomial 6t^5 - 15t^4 + 10t^3 gives fade(0) = 0, fade(0.5) = 0.5 and fade(1) = 1, with
    // zero first and second derivatives at both ends, so neighbouring cells join smoothly.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

int wrapCell(int v, int period) {
    // A period of 0 or less turns wrapping off. C++ % keeps the sign of v, so wrapCell(-1, 4)
    // first gives -1 % 4 = -1, which becomes 3.
    if (period <= 0) return v;
    const int m = v % period;
    return m < 0 ? m + period : m;
}

// Twelve unit-ish gradient directions spaced evenly, so no direction dominates the texture.
float gradientDot(uint32_t h, float dx, float dy) {
    static const float kGx[16] = {
        1.0f,  0.8660254f, 0.5f, 0.0f,       -0.5f,       -0.8660254f,  -1.0f,        -0.8660254f,
        -0.5f, 0.0f,       0.5f, 0.8660254f, 0.70710678f, -0.70710678f, -0.70710678f, 0.70710678f};
    static const float kGy[16] = {0.0f,        0.5f,        0.8660254f,   1.0f,
                                  0.8660254f,  0.5f,        0.0f,         -0.5f,
                                  -0.8660254f, -1.0f,       -0.8660254f,  -0.5f,
                                  0.70710678f, 0.70710678f, -0.70710678f, -0.70710678f};
    // The low four bits pick one of the 16 table entries; the result is the dot product of that
    // direction with the offset from the lattice corner.
    const uint32_t i = h & 15;
    return kGx[i] * dx + kGy[i] * dy;
}

}  // namespace

float valueNoise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = fade(x - fx), ty = fade(y - fy);
    auto v = [&](int cx, int cy) {
        // The top 24 bits are divided by 2^24 - 1, so corner values span 0..1 inclusive; z = 0
        // keeps these hashes apart from perlin's z = 1 and simplex's z = 2.
        return static_cast<float>(hash3(cx, cy, 0, seed) >> 8) / 16777215.0f;
    };
    const float a = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
    const float b = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
}

float perlin(float x, float y, uint32_t seed, int periodX, int periodY) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float dx = x - fx, dy = y - fy;
    // Only the hashed corner indices wrap; dx and dy stay relative to the unwrapped cell, so a
    // sample at x + periodX reads the same four gradients with the same offsets.
    const int x0 = wrapCell(ix, periodX), x1 = wrapCell(ix + 1, periodX);
    const int y0 = wrapCell(iy, periodY), y1 = wrapCell(iy + 1, periodY);
    const float n00 = gradientDot(hash3(x0, y0, 1, seed), dx, dy);
    const float n10 = gradientDot(hash3(x1, y0, 1, seed), dx - 1.0f, dy);
    const float n01 = gradientDot(hash3(x0, y1, 1, seed), dx, dy - 1.0f);
    const float n11 = gradientDot(hash3(x1, y1, 1, seed), dx - 1.0f, dy - 1.0f);
    const float tx = fade(dx), ty = fade(dy);
    const float a = n00 + (n10 - n00) * tx;
    const float b = n01 + (n11 - n01) * tx;
    // Gradient noise of unit vectors peaks near +-0.7; scale to use about -1..1.
    return (a + (b - a) * ty) * 1.4142135f;
}

float simplex(float x, float y, uint32_t seed) {
    const float kSkew = 0.36602540f;    // (sqrt(3) - 1) / 2
    const float kUnskew = 0.21132487f;  // (3 - sqrt(3)) / 6
    const float s = (x + y) * kSkew;
    const float fi = std::floor(x + s), fj = std::floor(y + s);
    const int i = static_cast<int>(fi), j = static_cast<int>(fj);
    const float t = (fi + fj) * kUnskew;
    const float x0 = x - (fi - t), y0 = y - (fj - t);
    // The skewed cell splits into two triangles. x0 > y0 picks the lower one, whose middle corner
    // is (1, 0); otherwise the middle corner is (0, 1).
    const int i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
    const float x1 = x0 - i1 + kUnskew, y1 = y0 - j1 + kUnskew;
    const float x2 = x0 - 1.0f + 2.0f * kUnskew, y2 = y0 - 1.0f + 2.0f * kUnskew;
    auto corner = [&](int ci, int cj, float cx, float cy) {
        float f = 0.5f - cx * cx - cy * cy;
        if (f <= 0.0f) return 0.0f;
        f *= f;
        return f * f * gradientDot(hash3(ci, cj, 2, seed), cx, cy);
    };
    const float n =
        corner(i, j, x0, y0) + corner(i + i1, j + j1, x1, y1) + corner(i + 1, j + 1, x2, y2);
    return 70.0f * n;
}

float fbm(float x, float y, uint32_t seed, const FbmParams& params) {
    float sum = 0.0f, amplitude = 1.0f, norm = 0.0f, frequency = 1.0f;
    int px = params.periodX, py = params.periodY;
    for (int o = 0; o < params.octaves; ++o) {
        // Offsetting the seed by 101 per octave gives each octave its own lattice. With base
        // period 4, octave 3 wraps after 32 cells at frequency 8, so a tiling base stays tiling.
        sum += amplitude * perlin(x * frequency, y * frequency, seed + 101u * o, px, py);
        norm += amplitude;
        amplitude *= params.gain;
        frequency *= 2.0f;
        px *= 2;
        py *= 2;
    }
    // With five octaves and gain 0.5, norm is 1.9375; zero octaves return 0.
    return norm > 0.0f ? sum / norm : 0.0f;
}

float ridged(float x, float y, uint32_t seed, const FbmParams& params) {
    float sum = 0.0f, amplitude = 1.0f, norm = 0.0f, frequency = 1.0f;
    int px = params.periodX, py = params.periodY;
    for (int o = 0; o < params.octaves; ++o) {
        const float n =
            1.0f - std::fabs(perlin(x * frequency, y * frequency, seed + 211u * o, px, py));
        sum += amplitude * n * n;
        norm += amplitude;
        amplitude *= params.gain;
        frequency *= 2.0f;
        px *= 2;
        py *= 2;
    }
    return norm > 0.0f ? sum / norm : 0.0f;
}

}  // namespace gen
