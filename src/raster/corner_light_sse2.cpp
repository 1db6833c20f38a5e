// The corner lighting two lights at a time (SSE2, always there on x86-64).
#include "raster/corner_light.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cmath>

namespace raster::sse2 {

namespace {

// Per corner and light: the weight of the light's colour, and all ones where it shines.
alignas(16) double weights[3][LightSet::kRoom];
alignas(16) double shines[3][LightSet::kRoom];

// float(1 / |light - vertex|) for every light of the set, two at a time.
void reciprocalDistances(const LightSet& lights, const engine::Vertex& vertex, float* inverse) {
    const __m128d px = _mm_set1_pd(vertex.position.x);
    const __m128d py = _mm_set1_pd(vertex.position.y);
    const __m128d pz = _mm_set1_pd(vertex.position.z);
    const __m128d one = _mm_set1_pd(1.0);
    for (int i = 0; i < lights.padded; i += 2) {
        const __m128d lx = _mm_sub_pd(_mm_load_pd(lights.x + i), px);
        const __m128d ly = _mm_sub_pd(_mm_load_pd(lights.y + i), py);
        const __m128d lz = _mm_sub_pd(_mm_load_pd(lights.z + i), pz);
        const __m128d squares =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, lx), _mm_mul_pd(ly, ly)), _mm_mul_pd(lz, lz));
        // The reciprocal is kept as a float, as the scalar form stores it.
        _mm_storel_pi(reinterpret_cast<__m64*>(inverse + i),
                      _mm_cvtpd_ps(_mm_div_pd(one, _mm_sqrt_pd(squares))));
    }
}

// The distances of a corner's vertex, from the cache when this pass has worked them out;
// nullptr when the pass keeps none.
const float* distancesOf(const LightSet& lights, DistanceCache& cache, LitCorner corner) {
    if (!cache.enabled) return nullptr;
    float* inverse = cache.inverse.data() + static_cast<size_t>(corner.slot) * cache.stride;
    if (cache.pass[corner.slot] != cache.current) {
        reciprocalDistances(lights, *corner.vertex, inverse);
        cache.pass[corner.slot] = cache.current;
    }
    return inverse;
}

// The weights of one corner, two lights per step, with the arithmetic of the scalar form:
// each operation is the same IEEE operation on the same operands, lane by lane.
void weigh(const LightSet& lights, const engine::Vertex& vertex, const float* reciprocal,
           double* weight, double* shine) {
    const __m128d px = _mm_set1_pd(vertex.position.x);
    const __m128d py = _mm_set1_pd(vertex.position.y);
    const __m128d pz = _mm_set1_pd(vertex.position.z);
    const __m128d nx = _mm_set1_pd(vertex.normal.x);
    const __m128d ny = _mm_set1_pd(vertex.normal.y);
    const __m128d nz = _mm_set1_pd(vertex.normal.z);
    const __m128d zero = _mm_setzero_pd();
    const __m128d infinity = _mm_set1_pd(INFINITY);
    const __m128d scale = _mm_set1_pd(lights.scale);
    for (int i = 0; i < lights.padded; i += 2) {
        const __m128d lx = _mm_sub_pd(_mm_load_pd(lights.x + i), px);
        const __m128d ly = _mm_sub_pd(_mm_load_pd(lights.y + i), py);
        const __m128d lz = _mm_sub_pd(_mm_load_pd(lights.z + i), pz);
        const __m128d dot =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, nx), _mm_mul_pd(ly, ny)), _mm_mul_pd(lz, nz));
        const __m128d facing = _mm_cmpgt_pd(dot, zero);
        __m128d inverse;
        if (reciprocal != nullptr) {
            inverse = _mm_cvtps_pd(
                _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(reciprocal + i))));
        } else {
            // Lights behind the surface cost no square root.
            if (_mm_movemask_pd(facing) == 0) {
                _mm_store_pd(shine + i, zero);
                continue;
            }
            const __m128d squares =
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, lx), _mm_mul_pd(ly, ly)), _mm_mul_pd(lz, lz));
            inverse =
                _mm_cvtps_pd(_mm_cvtpd_ps(_mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(squares))));
        }
        const __m128d cosine = _mm_mul_pd(dot, inverse);
        const __m128d k = _mm_mul_pd(inverse, scale);
        _mm_store_pd(weight + i, _mm_mul_pd(_mm_mul_pd(k, k), cosine));
        // Behind the surface or in its plane, on the light itself, or a cosine that rounds to
        // nothing: the light adds nothing.
        const __m128d lit = _mm_and_pd(_mm_and_pd(facing, _mm_cmplt_pd(inverse, infinity)),
                                       _mm_cmpgt_pd(cosine, zero));
        _mm_store_pd(shine + i, lit);
    }
}

}  // namespace

void lightCorners(const LightSet& lights, DistanceCache& cache, LitCorner a, LitCorner b,
                  LitCorner c) {
    const LitCorner corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        weigh(lights, *corners[k].vertex, distancesOf(lights, cache, corners[k]), weights[k],
              shines[k]);
    }
    // The sums go light by light, as the scalar form adds them; the three corners' sums are
    // independent, so they overlap. A light that does not shine adds +0, which leaves a sum
    // unchanged (a sum that starts at +0 is never -0).
    __m128d rg[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    __m128d bz[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (int i = 0; i < lights.count; ++i) {
        const __m128d colourRg = _mm_load_pd(lights.colour[i]);
        const __m128d colourBz = _mm_load_pd(lights.colour[i] + 2);
        for (int k = 0; k < 3; ++k) {
            const __m128d w = _mm_set1_pd(weights[k][i]);
            const __m128d on = _mm_set1_pd(shines[k][i]);
            rg[k] = _mm_add_pd(rg[k], _mm_and_pd(_mm_mul_pd(colourRg, w), on));
            bz[k] = _mm_add_pd(bz[k], _mm_and_pd(_mm_mul_pd(colourBz, w), on));
        }
    }
    for (int k = 0; k < 3; ++k) {
        alignas(16) double sum[4];
        _mm_store_pd(sum, rg[k]);
        _mm_store_pd(sum + 2, bz[k]);
        corners[k].vertex->light = {static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                                    static_cast<float>(sum[2])};
    }
}

}  // namespace raster::sse2

#endif
