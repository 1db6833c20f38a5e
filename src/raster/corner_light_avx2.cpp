// The corner lighting four lights at a time, for processors with AVX2 (chosen at run time).
#include "raster/corner_light.h"

#if defined(LOCKSTEP_HAVE_AVX2)
#include <immintrin.h>

#include <cmath>

namespace raster::avx2 {

namespace {

#define LOCKSTEP_AVX2 __attribute__((target("avx2")))

// float(1 / |light - vertex|) for four lights, from their offsets to the vertex; 0 where the
// vertex is on the light or the distance is not a number. A reciprocal of 0 makes the light's
// cosine 0 or NaN, never positive: such a light does not shine.
LOCKSTEP_AVX2 inline __m128 reciprocalDistances(__m256d lx, __m256d ly, __m256d lz) {
    const __m256d squares = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(lx, lx), _mm256_mul_pd(ly, ly)), _mm256_mul_pd(lz, lz));
    const __m128 inverse =
        _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(squares)));
    return _mm_and_ps(inverse, _mm_cmplt_ps(inverse, _mm_set1_ps(INFINITY)));
}

// The distances of a corner's vertex, from the cache when this pass has worked them out;
// nullptr when the pass keeps none.
LOCKSTEP_AVX2 const float* distancesOf(const LightSet& lights, DistanceCache& cache,
                                       LitCorner corner) {
    bool missing;
    float* inverse = distanceRow(cache, corner.slot, missing);
    if (missing) {
        const model::Vertex& vertex = *corner.vertex;
        const __m256d px = _mm256_set1_pd(vertex.position.x);
        const __m256d py = _mm256_set1_pd(vertex.position.y);
        const __m256d pz = _mm256_set1_pd(vertex.position.z);
        for (int i = 0; i < lights.padded; i += 4) {
            _mm_storeu_ps(inverse + i,
                          reciprocalDistances(_mm256_sub_pd(_mm256_load_pd(lights.x + i), px),
                                              _mm256_sub_pd(_mm256_load_pd(lights.y + i), py),
                                              _mm256_sub_pd(_mm256_load_pd(lights.z + i), pz)));
        }
    }
    return inverse;
}

// The weights of four lights (from `i` on) at a corner, +0 where a light does not shine: behind
// the surface or in its plane, on the light itself, or a cosine that rounds to nothing. With a
// reciprocal that is positive or 0, a positive cosine says all of it.
LOCKSTEP_AVX2 inline __m256d weigh(const LightSet& lights, int i, const model::Vertex& vertex,
                                   const float* kept) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d lx =
        _mm256_sub_pd(_mm256_load_pd(lights.x + i), _mm256_set1_pd(vertex.position.x));
    const __m256d ly =
        _mm256_sub_pd(_mm256_load_pd(lights.y + i), _mm256_set1_pd(vertex.position.y));
    const __m256d lz =
        _mm256_sub_pd(_mm256_load_pd(lights.z + i), _mm256_set1_pd(vertex.position.z));
    const __m256d dot =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(lx, _mm256_set1_pd(vertex.normal.x)),
                                    _mm256_mul_pd(ly, _mm256_set1_pd(vertex.normal.y))),
                      _mm256_mul_pd(lz, _mm256_set1_pd(vertex.normal.z)));
    __m256d inverse;
    if (kept != nullptr) {
        inverse = _mm256_cvtps_pd(_mm_loadu_ps(kept + i));
    } else {
        // Lights behind the surface cost no square root.
        if (_mm256_movemask_pd(_mm256_cmp_pd(dot, zero, _CMP_GT_OQ)) == 0) return zero;
        inverse = _mm256_cvtps_pd(reciprocalDistances(lx, ly, lz));
    }
    const __m256d cosine = _mm256_mul_pd(dot, inverse);
    const __m256d k = _mm256_mul_pd(inverse, _mm256_set1_pd(lights.scale));
    return _mm256_and_pd(_mm256_mul_pd(_mm256_mul_pd(k, k), cosine),
                         _mm256_cmp_pd(cosine, zero, _CMP_GT_OQ));
}

// Adds light `lane` of a group to a corner's sum: its colour times its weight at the corner.
template <int lane>
LOCKSTEP_AVX2 inline __m256d add(__m256d sum, __m256d colour, __m256d weights) {
    return _mm256_add_pd(sum, _mm256_mul_pd(colour, _mm256_permute4x64_pd(weights, lane * 0x55)));
}

}  // namespace

LOCKSTEP_AVX2 void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a,
                                LitCorner b, LitCorner c) {
    if (!lights.finiteColours) {
        scalar::lightCorners(lights, *a.vertex, *b.vertex, *c.vertex);
        return;
    }
    const float* keptA = distancesOf(lights, cache, a);
    const float* keptB = distancesOf(lights, cache, b);
    const float* keptC = distancesOf(lights, cache, c);
    // Light by light, r, g and b of a corner in one register; a group's sums are added while
    // the next group is weighed. A light that does not shine adds a finite colour times +0, ±0,
    // which leaves a sum as it is (a sum that starts at +0 is never -0), and so do the lights
    // that pad the set: the sums are those of the scalar form, bit for bit.
    __m256d sumA = _mm256_setzero_pd(), sumB = _mm256_setzero_pd(), sumC = _mm256_setzero_pd();
    for (int i = 0; i < lights.padded; i += 4) {
        const __m256d wA = weigh(lights, i, *a.vertex, keptA);
        const __m256d wB = weigh(lights, i, *b.vertex, keptB);
        const __m256d wC = weigh(lights, i, *c.vertex, keptC);
        const __m256d c0 = _mm256_load_pd(lights.colour[i]);
        sumA = add<0>(sumA, c0, wA);
        sumB = add<0>(sumB, c0, wB);
        sumC = add<0>(sumC, c0, wC);
        const __m256d c1 = _mm256_load_pd(lights.colour[i + 1]);
        sumA = add<1>(sumA, c1, wA);
        sumB = add<1>(sumB, c1, wB);
        sumC = add<1>(sumC, c1, wC);
        const __m256d c2 = _mm256_load_pd(lights.colour[i + 2]);
        sumA = add<2>(sumA, c2, wA);
        sumB = add<2>(sumB, c2, wB);
        sumC = add<2>(sumC, c2, wC);
        const __m256d c3 = _mm256_load_pd(lights.colour[i + 3]);
        sumA = add<3>(sumA, c3, wA);
        sumB = add<3>(sumB, c3, wB);
        sumC = add<3>(sumC, c3, wC);
    }
    const LitCorner corners[3] = {a, b, c};
    const __m256d sums[3] = {sumA, sumB, sumC};
    for (int k = 0; k < 3; ++k) {
        const __m128d rg = _mm256_castpd256_pd128(sums[k]);
        const __m128d blue = _mm256_extractf128_pd(sums[k], 1);
        corners[k].vertex->light = {static_cast<float>(_mm_cvtsd_f64(rg)),
                                    static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(rg, rg))),
                                    static_cast<float>(_mm_cvtsd_f64(blue))};
    }
}

}  // namespace raster::avx2

#endif
