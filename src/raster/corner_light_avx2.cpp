// The corner lighting four lights at a time, for processors with AVX2 (chosen at run time).
#include "raster/corner_light.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cmath>

namespace raster::avx2 {

namespace {

alignas(32) double weights[3][LightSet::kRoom];
alignas(32) double shines[3][LightSet::kRoom];

#define LOCKSTEP_AVX2 __attribute__((target("avx2")))

// float(1 / |light - vertex|) for every light of the set, four at a time.
LOCKSTEP_AVX2 void reciprocalDistances(const LightSet& lights, const engine::Vertex& vertex,
                                       float* inverse) {
    const __m256d px = _mm256_set1_pd(vertex.position.x);
    const __m256d py = _mm256_set1_pd(vertex.position.y);
    const __m256d pz = _mm256_set1_pd(vertex.position.z);
    const __m256d one = _mm256_set1_pd(1.0);
    for (int i = 0; i < lights.padded; i += 4) {
        const __m256d lx = _mm256_sub_pd(_mm256_load_pd(lights.x + i), px);
        const __m256d ly = _mm256_sub_pd(_mm256_load_pd(lights.y + i), py);
        const __m256d lz = _mm256_sub_pd(_mm256_load_pd(lights.z + i), pz);
        const __m256d squares = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(lx, lx), _mm256_mul_pd(ly, ly)), _mm256_mul_pd(lz, lz));
        _mm_storeu_ps(inverse + i, _mm256_cvtpd_ps(_mm256_div_pd(one, _mm256_sqrt_pd(squares))));
    }
}

// The distances of a corner's vertex, from the cache when this pass has worked them out;
// nullptr when the pass keeps none.
LOCKSTEP_AVX2 const float* distancesOf(const LightSet& lights, DistanceCache& cache,
                                       LitCorner corner) {
    if (!cache.enabled) return nullptr;
    float* inverse = cache.inverse.data() + static_cast<size_t>(corner.slot) * cache.stride;
    if (cache.pass[corner.slot] != cache.current) {
        reciprocalDistances(lights, *corner.vertex, inverse);
        cache.pass[corner.slot] = cache.current;
    }
    return inverse;
}

// Each light's weight at the vertex with its normal, and whether the light shines on it.
LOCKSTEP_AVX2 void weigh(const LightSet& lights, const engine::Vertex& vertex,
                         const float* reciprocal, double* weight, double* shine) {
    const __m256d px = _mm256_set1_pd(vertex.position.x);
    const __m256d py = _mm256_set1_pd(vertex.position.y);
    const __m256d pz = _mm256_set1_pd(vertex.position.z);
    const __m256d nx = _mm256_set1_pd(vertex.normal.x);
    const __m256d ny = _mm256_set1_pd(vertex.normal.y);
    const __m256d nz = _mm256_set1_pd(vertex.normal.z);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d infinity = _mm256_set1_pd(INFINITY);
    const __m256d scale = _mm256_set1_pd(lights.scale);
    for (int i = 0; i < lights.padded; i += 4) {
        const __m256d lx = _mm256_sub_pd(_mm256_load_pd(lights.x + i), px);
        const __m256d ly = _mm256_sub_pd(_mm256_load_pd(lights.y + i), py);
        const __m256d lz = _mm256_sub_pd(_mm256_load_pd(lights.z + i), pz);
        const __m256d dot = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(lx, nx), _mm256_mul_pd(ly, ny)), _mm256_mul_pd(lz, nz));
        const __m256d facing = _mm256_cmp_pd(dot, zero, _CMP_GT_OQ);
        __m256d inverse;
        if (reciprocal != nullptr) {
            inverse = _mm256_cvtps_pd(_mm_loadu_ps(reciprocal + i));
        } else {
            // Lights behind the surface cost no square root.
            if (_mm256_movemask_pd(facing) == 0) {
                _mm256_store_pd(shine + i, zero);
                continue;
            }
            const __m256d squares = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(lx, lx), _mm256_mul_pd(ly, ly)), _mm256_mul_pd(lz, lz));
            inverse = _mm256_cvtps_pd(
                _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(squares))));
        }
        const __m256d cosine = _mm256_mul_pd(dot, inverse);
        const __m256d k = _mm256_mul_pd(inverse, scale);
        _mm256_store_pd(weight + i, _mm256_mul_pd(_mm256_mul_pd(k, k), cosine));
        // Behind the surface or in its plane, on the light itself, or a cosine that rounds to
        // nothing: the light adds nothing.
        const __m256d lit =
            _mm256_and_pd(_mm256_and_pd(facing, _mm256_cmp_pd(inverse, infinity, _CMP_LT_OQ)),
                          _mm256_cmp_pd(cosine, zero, _CMP_GT_OQ));
        _mm256_store_pd(shine + i, lit);
    }
}

}  // namespace

LOCKSTEP_AVX2 void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a,
                                LitCorner b, LitCorner c) {
    const LitCorner corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        weigh(lights, *corners[k].vertex, distancesOf(lights, cache, corners[k]), weights[k],
              shines[k]);
    }
    // Light by light, r, g and b of a corner in one register.
    __m256d sum[3] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
    for (int i = 0; i < lights.count; ++i) {
        const __m256d colour = _mm256_load_pd(lights.colour[i]);
        for (int k = 0; k < 3; ++k) {
            const __m256d w = _mm256_broadcast_sd(&weights[k][i]);
            const __m256d on = _mm256_broadcast_sd(&shines[k][i]);
            sum[k] = _mm256_add_pd(sum[k], _mm256_and_pd(_mm256_mul_pd(colour, w), on));
        }
    }
    for (int k = 0; k < 3; ++k) {
        alignas(32) double out[4];
        _mm256_store_pd(out, sum[k]);
        corners[k].vertex->light = {static_cast<float>(out[0]), static_cast<float>(out[1]),
                                    static_cast<float>(out[2])};
    }
}

}  // namespace raster::avx2

#else

namespace raster::avx2 {
void lightCorners(const LightSet& lights, DistanceCache&, LitCorner a, LitCorner b, LitCorner c) {
    scalar::lightCorners(lights, *a.vertex, *b.vertex, *c.vertex);
}
}  // namespace raster::avx2

#endif
