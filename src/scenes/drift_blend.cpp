// The sprite rows of the drifting flares four and eight pixels at a time. Each byte d of the
// frame becomes d + floor((255 - d) t / 256) for the image byte t: in 16-bit lanes the product
// stays below 2^16 and the sum below 256, so no lane saturates and every byte is that of
// base::pixelScreen, the scalar form's kernel.
#include "scenes/drift.h"

#if defined(LOCKSTEP_HAVE_SSE2)
#include <immintrin.h>

#include <algorithm>

namespace scenes::drift {

namespace {

inline __m128i screenLanes(__m128i d, __m128i t) {
    const __m128i inverse = _mm_xor_si128(d, _mm_set1_epi16(0xFF));
    return _mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(inverse, t), 8));
}

// Four frame pixels screen-blended with four image pixels.
inline __m128i screen4(__m128i d, __m128i t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = screenLanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(t, zero));
    const __m128i hi = screenLanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(t, zero));
    return _mm_packus_epi16(lo, hi);
}

#if defined(LOCKSTEP_HAVE_AVX2)
__attribute__((target("avx2"))) inline __m256i screen8(__m256i d, __m256i t) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mask = _mm256_set1_epi16(0xFF);
    const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    const __m256i tl = _mm256_unpacklo_epi8(t, zero), th = _mm256_unpackhi_epi8(t, zero);
    const __m256i lo = _mm256_add_epi16(
        dl, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_xor_si256(dl, mask), tl), 8));
    const __m256i hi = _mm256_add_epi16(
        dh, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_xor_si256(dh, mask), th), 8));
    return _mm256_packus_epi16(lo, hi);  // within each 128-bit half, as unpacked: order kept
}
#endif

}  // namespace

namespace sse2 {

void blendSpriteRow(uint32_t* out, const uint32_t* pixels, size_t index, size_t last,
                    const int32_t* offsets, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const auto at = [&](int k) {
            return static_cast<int>(
                pixels[std::min(index + static_cast<size_t>(offsets[i + k]), last)]);
        };
        const __m128i t = _mm_setr_epi32(at(0), at(1), at(2), at(3));
        __m128i* frame = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(frame, screen4(_mm_loadu_si128(frame), t));
    }
    if (i < count) scalar::blendSpriteRow(out + i, pixels, index, last, offsets + i, count - i);
}

}  // namespace sse2

#if defined(LOCKSTEP_HAVE_AVX2)
namespace avx2 {

__attribute__((target("avx2"))) void blendSpriteRow(uint32_t* out, const uint32_t* pixels,
                                                    size_t index, size_t last,
                                                    const int32_t* offsets, int count) {
    // Image indices fit 32 bits: the sprite images are a few tens of thousands of pixels.
    const __m256i base = _mm256_set1_epi32(static_cast<int>(index));
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(last));
    const auto* words = reinterpret_cast<const int*>(pixels);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i step = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i));
        const size_t first = index + static_cast<size_t>(offsets[i]);
        __m256i t;
        if (offsets[i + 7] - offsets[i] <= 7 && first + 8 <= last + 1) {
            // The eight pixels show at most eight neighbouring image pixels (a sprite drawn
            // at least as wide as the image steps one pixel at a time): one load and a
            // shuffle, where a gather would be several times slower.
            const __m256i near =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + first));
            t = _mm256_permutevar8x32_epi32(near,
                                            _mm256_sub_epi32(step, _mm256_set1_epi32(offsets[i])));
        } else {
            const __m256i at = _mm256_min_epu32(_mm256_add_epi32(base, step), limit);
            t = _mm256_i32gather_epi32(words, at, 4);
        }
        __m256i* frame = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(frame, screen8(_mm256_loadu_si256(frame), t));
    }
    if (i < count) sse2::blendSpriteRow(out + i, pixels, index, last, offsets + i, count - i);
}

}  // namespace avx2
#endif

}  // namespace scenes::drift

#endif
