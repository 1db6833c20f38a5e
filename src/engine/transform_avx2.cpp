// The vertex transform four vertices at a time, for processors with AVX2. The positions are
// read from the vertices one by one (they lie 80 bytes apart), the camera position, outcode and
// projection run in lanes, and each result is stored back to its vertex. A vertex nearer than
// the near plane, or not a number, takes the scalar form's own branches for its screen position.
#include "engine/transform.h"

#if defined(LOCKSTEP_HAVE_AVX2)
#include <immintrin.h>

#include "base/fixed.h"

namespace engine::avx2 {

namespace {

#define LOCKSTEP_AVX2 __attribute__((target("avx2")))

constexpr int kGroup = 4;

// One camera coordinate of four vertices: (dx a + dy b) + dz c in double, rounded to float.
LOCKSTEP_AVX2 inline __m128 axisOf(__m256d dx, __m256d dy, __m256d dz, double a, double b,
                                   double c) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, _mm256_set1_pd(a)),
                                                    _mm256_mul_pd(dy, _mm256_set1_pd(b))),
                                      _mm256_mul_pd(dz, _mm256_set1_pd(c)));
    return _mm256_cvtpd_ps(sum);
}

// model::outcode of four points: each test written as the negation of its opposite, so that a
// coordinate that is not a number sets every bit.
LOCKSTEP_AVX2 inline __m128i outcodes(__m128 x, __m128 y, __m128 z) {
    const __m128 minusZ = _mm_xor_ps(z, _mm_set1_ps(-0.0f));
    auto bit = [](__m128 beyond, uint32_t plane) {
        return _mm_and_si128(_mm_castps_si128(beyond), _mm_set1_epi32(static_cast<int>(plane)));
    };
    const __m128i sides =
        _mm_or_si128(_mm_or_si128(bit(_mm_cmpnle_ps(x, z), model::CLIP_RIGHT),
                                  bit(_mm_cmpnge_ps(x, minusZ), model::CLIP_LEFT)),
                     _mm_or_si128(bit(_mm_cmpnle_ps(y, z), model::CLIP_BOTTOM),
                                  bit(_mm_cmpnge_ps(y, minusZ), model::CLIP_TOP)));
    const __m128i depth = _mm_or_si128(
        bit(_mm_cmpnge_ps(z, _mm_set1_ps(base::kNearPlane)), model::CLIP_NEAR),
        bit(_mm_cmpnle_ps(z, _mm_set1_ps(base::kFarPlane)), model::CLIP_FAR));
    return _mm_or_si128(sides, depth);
}

// centre + c q scale, as the scalar form groups it: (c q) scale, then the centre added.
LOCKSTEP_AVX2 inline __m128 projected(__m128 c, __m256d q, float centre, double scale) {
    const __m256d offset = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(c), q),
                                         _mm256_set1_pd(scale));
    return _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(centre)), offset));
}

}  // namespace

LOCKSTEP_AVX2 void transformVertices(const TransformFrame& f, model::Vertex* vertices,
                                     size_t count) {
    const size_t whole = count - count % kGroup;
    const __m256d ex = _mm256_set1_pd(f.ex);
    const __m256d ey = _mm256_set1_pd(f.ey);
    const __m256d ez = _mm256_set1_pd(f.ez);
    const __m256d one = _mm256_set1_pd(1.0);
    for (size_t i = 0; i < whole; i += kGroup) {
        model::Vertex* v = vertices + i;
        const __m128 px =
            _mm_setr_ps(v[0].position.x, v[1].position.x, v[2].position.x, v[3].position.x);
        const __m128 py =
            _mm_setr_ps(v[0].position.y, v[1].position.y, v[2].position.y, v[3].position.y);
        const __m128 pz =
            _mm_setr_ps(v[0].position.z, v[1].position.z, v[2].position.z, v[3].position.z);
        const __m256d dx = _mm256_sub_pd(_mm256_cvtps_pd(px), ex);
        const __m256d dy = _mm256_sub_pd(_mm256_cvtps_pd(py), ey);
        const __m256d dz = _mm256_sub_pd(_mm256_cvtps_pd(pz), ez);
        const __m128 x = axisOf(dx, dy, dz, f.xx, f.xy, f.xz);
        const __m128 y = axisOf(dx, dy, dz, f.yx, f.yy, f.yz);
        const __m128 z = axisOf(dx, dy, dz, f.zx, f.zy, f.zz);
        // Every lane is divided, those the scalar form would not project too: their quotients
        // are never stored.
        const __m256d q = _mm256_div_pd(one, _mm256_cvtps_pd(z));
        alignas(16) float cx[kGroup], cy[kGroup], cz[kGroup], sx[kGroup], sy[kGroup];
        alignas(16) uint32_t flags[kGroup];
        _mm_store_ps(cx, x);
        _mm_store_ps(cy, y);
        _mm_store_ps(cz, z);
        _mm_store_si128(reinterpret_cast<__m128i*>(flags), outcodes(x, y, z));
        _mm_store_ps(sx, projected(x, q, f.centreX, f.scaleX));
        _mm_store_ps(sy, projected(y, q, f.centreY, f.scaleY));
        for (int k = 0; k < kGroup; ++k) {
            if (!(cz[k] >= base::kNearPlane)) {
                // Nearer than the near plane, or not a number: the scalar form's branches.
                scalar::transformVertices(f, v + k, 1);
                continue;
            }
            v[k].camera = {cx[k], cy[k], cz[k]};
            v[k].clipFlags = flags[k];
            v[k].screenX = sx[k];
            v[k].screenY = sy[k];
        }
    }
    scalar::transformVertices(f, vertices + whole, count - whole);
}

}  // namespace engine::avx2

#else

// Without AVX2 the form is never chosen; it falls back to the scalar one.
namespace engine::avx2 {
void transformVertices(const TransformFrame& f, model::Vertex* vertices, size_t count) {
    scalar::transformVertices(f, vertices, count);
}
}  // namespace engine::avx2

#endif
