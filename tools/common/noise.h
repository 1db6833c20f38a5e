#pragma once
// Seeded randomness and coherent noise. Everything is a pure function of its seed and inputs:
// no global state, no time, the same values on every run.
#include <cstdint>

namespace gen {

// A small, fast generator (SplitMix64). Copy it to fork a stream; give unrelated uses
// different seeds rather than sharing one generator, so that adding a draw in one place
// does not reshuffle another picture.
struct Rng {
    uint64_t state;
};
Rng makeRng(uint64_t seed);
uint64_t nextU64(Rng& rng);
// Uniform in [0, 1).
float nextFloat(Rng& rng);
// Uniform in [lo, hi).
float nextRange(Rng& rng, float lo, float hi);
// Uniform integer in [0, n); n > 0.
uint32_t nextBelow(Rng& rng, uint32_t n);

// Integer hash of up to three coordinates and a seed, well mixed in all 32 bits.
uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed);

// Value noise in 0..1 (smooth interpolation of hashed lattice values).
float valueNoise(float x, float y, uint32_t seed);

// Gradient (Perlin) noise, about -1..1, lattice spacing 1. With periodX/periodY > 0 the
// lattice wraps with that many cells, so noise(x + periodX, y) == noise(x, y): sample an
// image of width W with x = u * periodX / W to make it tile.
float perlin(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);

// 2D simplex noise, about -1..1 (no grid-aligned artefacts; not tileable).
float simplex(float x, float y, uint32_t seed);

// Fractal sums of Perlin octaves. Each octave doubles the frequency (and the period, so a
// tileable base stays tileable) and multiplies the amplitude by `gain`. The result is
// normalised to about -1..1.
struct FbmParams {
    int octaves = 5;
    float gain = 0.5f;
    int periodX = 0, periodY = 0;  // base-octave periods, 0 = not tileable
};
float fbm(float x, float y, uint32_t seed, const FbmParams& params = {});
// Ridged variant, 0..1: sharp crests where the noise crosses zero (veins, cracks, ridges).
float ridged(float x, float y, uint32_t seed, const FbmParams& params = {});

}  // namespace gen
