// The corner lighting two lights at a time (SSE2, always there on x86-64).
#include "raster/corner_light.h"

#if defined(LOCKSTEP_HAVE_SSE2)
#include <emmintrin.h>

#include <cmath>

namespace raster::sse2 {

namespace {

// float(1 / |light - vertex|) for two lights, from their offsets to the vertex, in the low half;
// 0 where the vertex is on the light or the distance is not a number. A reciprocal of 0 makes
// the light's cosine 0 or NaN, never positive: such a light does not shine.
inline __m128 reciprocalDistances(__m128d lx, __m128d ly, __m128d lz) {
    const __m128d squares =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, lx), _mm_mul_pd(ly, ly)), _mm_mul_pd(lz, lz));
    // The reciprocal is rounded to a float, as the scalar form stores it.
    const __m128 inverse = _mm_cvtpd_ps(_mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(squares)));
    return _mm_and_ps(inverse, _mm_cmplt_ps(inverse, _mm_set1_ps(INFINITY)));
}

// The distances of a corner's vertex, from the cache when this pass has worked them out;
// nullptr when the pass keeps none.
const float* distancesOf(const LightSet& lights, DistanceCache& cache, LitCorner corner) {
    bool missing;
    float* inverse = distanceRow(cache, corner.slot, missing);
    if (missing) {
        const model::Vertex& vertex = *corner.vertex;
        const __m128d px = _mm_set1_pd(vertex.position.x);
        const __m128d py = _mm_set1_pd(vertex.position.y);
        const __m128d pz = _mm_set1_pd(vertex.position.z);
        for (int i = 0; i < lights.padded; i += 2) {
            _mm_storel_pi(reinterpret_cast<__m64*>(inverse + i),
                          reciprocalDistances(_mm_sub_pd(_mm_load_pd(lights.x + i), px),
                                              _mm_sub_pd(_mm_load_pd(lights.y + i), py),
                                              _mm_sub_pd(_mm_load_pd(lights.z + i), pz)));
        }
    }
    return inverse;
}

// The weights of two lights (from `i` on) at a corner, with the arithmetic of the scalar form:
// each operation is the same IEEE operation on the same operands, lane by lane. A weight is +0
// where the light does not shine: behind the surface or in its plane, on the light itself, or
// a cosine that rounds to nothing. With a reciprocal that is positive or 0, a positive cosine
// says all of it.
inline __m128d weigh(const LightSet& lights, int i, const model::Vertex& vertex,
                     const float* kept) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d lx = _mm_sub_pd(_mm_load_pd(lights.x + i), _mm_set1_pd(vertex.position.x));
    const __m128d ly = _mm_sub_pd(_mm_load_pd(lights.y + i), _mm_set1_pd(vertex.position.y));
    const __m128d lz = _mm_sub_pd(_mm_load_pd(lights.z + i), _mm_set1_pd(vertex.position.z));
    const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, _mm_set1_pd(vertex.normal.x)),
                                              _mm_mul_pd(ly, _mm_set1_pd(vertex.normal.y))),
                                   _mm_mul_pd(lz, _mm_set1_pd(vertex.normal.z)));
    __m128d inverse;
    if (kept != nullptr) {
        inverse =
            _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(kept + i))));
    } else {
        // Lights behind the surface cost no square root.
        if (_mm_movemask_pd(_mm_cmpgt_pd(dot, zero)) == 0) return zero;
        inverse = _mm_cvtps_pd(reciprocalDistances(lx, ly, lz));
    }
    const __m128d cosine = _mm_mul_pd(dot, inverse);
    const __m128d k = _mm_mul_pd(inverse, _mm_set1_pd(lights.scale));
    return _mm_and_pd(_mm_mul_pd(_mm_mul_pd(k, k), cosine), _mm_cmpgt_pd(cosine, zero));
}

// A corner's sums: red and green, blue and nothing.
struct Sums {
    __m128d rg = _mm_setzero_pd();
    __m128d bz = _mm_setzero_pd();
};

// Adds a light's colour times its weight (the low or high lane of `weights`) to a corner's sums.
template <bool high>
inline void add(Sums& sums, __m128d colourRg, __m128d colourBz, __m128d weights) {
    const __m128d w = high ? _mm_unpackhi_pd(weights, weights) : _mm_unpacklo_pd(weights, weights);
    sums.rg = _mm_add_pd(sums.rg, _mm_mul_pd(colourRg, w));
    sums.bz = _mm_add_pd(sums.bz, _mm_mul_pd(colourBz, w));
}

}  // namespace

void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a, LitCorner b,
                  LitCorner c) {
    if (!lights.finiteColours) {
        scalar::lightCorners(lights, *a.vertex, *b.vertex, *c.vertex);
        return;
    }
    const float* keptA = distancesOf(lights, cache, a);
    const float* keptB = distancesOf(lights, cache, b);
    const float* keptC = distancesOf(lights, cache, c);
    // The sums go light by light, as the scalar form adds them; the three corners' sums are
    // independent, so they overlap, and a pair's sums are added while the next pair is weighed.
    // A light that does not shine adds a finite colour times +0, ±0, which leaves a sum as it is
    // (a sum that starts at +0 is never -0), and so do the lights that pad the set.
    Sums sumA, sumB, sumC;
    for (int i = 0; i < lights.padded; i += 2) {
        const __m128d wA = weigh(lights, i, *a.vertex, keptA);
        const __m128d wB = weigh(lights, i, *b.vertex, keptB);
        const __m128d wC = weigh(lights, i, *c.vertex, keptC);
        const __m128d rg0 = _mm_load_pd(lights.colour[i]);
        const __m128d bz0 = _mm_load_pd(lights.colour[i] + 2);
        add<false>(sumA, rg0, bz0, wA);
        add<false>(sumB, rg0, bz0, wB);
        add<false>(sumC, rg0, bz0, wC);
        const __m128d rg1 = _mm_load_pd(lights.colour[i + 1]);
        const __m128d bz1 = _mm_load_pd(lights.colour[i + 1] + 2);
        add<true>(sumA, rg1, bz1, wA);
        add<true>(sumB, rg1, bz1, wB);
        add<true>(sumC, rg1, bz1, wC);
    }
    const LitCorner corners[3] = {a, b, c};
    const Sums* sums[3] = {&sumA, &sumB, &sumC};
    for (int k = 0; k < 3; ++k) {
        const __m128d rg = sums[k]->rg;
        corners[k].vertex->light = {static_cast<float>(_mm_cvtsd_f64(rg)),
                                    static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(rg, rg))),
                                    static_cast<float>(_mm_cvtsd_f64(sums[k]->bz))};
    }
}

}  // namespace raster::sse2

#endif
