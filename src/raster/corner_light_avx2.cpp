// The corner lighting four lights at a time, for processors with AVX2 (chosen at run time).
#include "raster/corner_light.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cmath>

namespace raster::avx2 {

namespace {

alignas(32) double weights[3][LightSet::kRoom];
alignas(32) double shines[3][LightSet::kRoom];

__attribute__((target("avx2"))) void weigh(const LightSet& lights, const engine::Vertex& vertex,
                                           double* weight, double* shine) {
    const __m256d px = _mm256_set1_pd(vertex.position.x);
    const __m256d py = _mm256_set1_pd(vertex.position.y);
    const __m256d pz = _mm256_set1_pd(vertex.position.z);
    const __m256d nx = _mm256_set1_pd(vertex.normal.x);
    const __m256d ny = _mm256_set1_pd(vertex.normal.y);
    const __m256d nz = _mm256_set1_pd(vertex.normal.z);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d infinity = _mm256_set1_pd(INFINITY);
    const __m256d scale = _mm256_set1_pd(lights.scale);
    for (int i = 0; i < lights.padded; i += 4) {
        const __m256d lx = _mm256_sub_pd(_mm256_load_pd(lights.x + i), px);
        const __m256d ly = _mm256_sub_pd(_mm256_load_pd(lights.y + i), py);
        const __m256d lz = _mm256_sub_pd(_mm256_load_pd(lights.z + i), pz);
        const __m256d dot = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(lx, nx), _mm256_mul_pd(ly, ny)), _mm256_mul_pd(lz, nz));
        __m256d lit = _mm256_cmp_pd(dot, zero, _CMP_GT_OQ);
        if (_mm256_movemask_pd(lit) != 0) {
            const __m256d squares = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(lx, lx), _mm256_mul_pd(ly, ly)), _mm256_mul_pd(lz, lz));
            const __m256d distance = _mm256_sqrt_pd(squares);
            const __m256d inverse = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(one, distance)));
            const __m256d cosine = _mm256_mul_pd(dot, inverse);
            const __m256d k = _mm256_mul_pd(inverse, scale);
            _mm256_store_pd(weight + i, _mm256_mul_pd(_mm256_mul_pd(k, k), cosine));
            lit = _mm256_and_pd(lit, _mm256_and_pd(_mm256_cmp_pd(inverse, infinity, _CMP_LT_OQ),
                                                   _mm256_cmp_pd(cosine, zero, _CMP_GT_OQ)));
        }
        _mm256_store_pd(shine + i, lit);
    }
}

}  // namespace

__attribute__((target("avx2"))) void lightCorners(const LightSet& lights, engine::Vertex& a,
                                                  engine::Vertex& b, engine::Vertex& c) {
    engine::Vertex* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) weigh(lights, *corners[k], weights[k], shines[k]);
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
        corners[k]->light = {static_cast<float>(out[0]), static_cast<float>(out[1]),
                             static_cast<float>(out[2])};
    }
}

}  // namespace raster::avx2

#else

namespace raster::avx2 {
void lightCorners(const LightSet& lights, engine::Vertex& a, engine::Vertex& b, engine::Vertex& c) {
    scalar::lightCorners(lights, a, b, c);
}
}  // namespace raster::avx2

#endif
