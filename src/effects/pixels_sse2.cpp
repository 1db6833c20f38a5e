// SSE2 forms of the pixel routines: two pixels of four 16-bit lanes per multiply, sixteen bytes
// per saturating subtraction. Every output byte equals the scalar form's.
#include "effects/pixel_variants.h"

#if defined(LOCKSTEP_HAVE_SSE2)
#include <emmintrin.h>

#include "effects/pixels.h"

namespace effects::sse2 {
namespace {

// Two pixels' worth of 16-bit lanes: the four byte weights repeated.
inline __m128i laneWeights(const uint16_t (&w)[4]) {
    // _mm_setr_epi16 puts w[0] in the lowest lane, so after unpacking, lanes 0..3 meet one pixel's
    // blue, green, red and top bytes and lanes 4..7 the next pixel's.
    return _mm_setr_epi16(static_cast<short>(w[0]), static_cast<short>(w[1]),
                          static_cast<short>(w[2]), static_cast<short>(w[3]),
                          static_cast<short>(w[0]), static_cast<short>(w[1]),
                          static_cast<short>(w[2]), static_cast<short>(w[3]));
}

// floor(x * w / 256) for eight byte values widened to 16-bit lanes: products stay below 2^16.
inline __m128i scaled(__m128i lanes, __m128i weights) {
    // The low 16 bits of each product are exact, and the shift floors the division just as the
    // scalar form does; for example, byte 200 with weight 128 gives 25600 >> 8 = 100.
    return _mm_srli_epi16(_mm_mullo_epi16(lanes, weights), 8);
}

}  // namespace

void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight,
                 size_t count) {
    const Weights w = weightsFor(weight);
    const uint16_t primary[4] = {w.primary, w.primary, w.primary, w.primary};
    const __m128i p = laneWeights(primary);
    const __m128i q = laneWeights(w.complement);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    // Each pass handles four pixels: unpacklo widens pixels 0 and 1 to 16-bit lanes and unpackhi
    // widens pixels 2 and 3.
    for (; i + 4 <= count; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        // Sums stay at most 510, so the saturating pack is the clamp at 255.
        const __m128i lo = _mm_add_epi16(scaled(_mm_unpacklo_epi8(x, zero), p),
                                         scaled(_mm_unpacklo_epi8(y, zero), q));
        const __m128i hi = _mm_add_epi16(scaled(_mm_unpackhi_epi8(x, zero), p),
                                         scaled(_mm_unpackhi_epi8(y, zero), q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), _mm_packus_epi16(lo, hi));
    }
    // Fewer than four pixels left go to the scalar form with the same weight; for example, a count
    // of 10 gives two vector passes and two scalar pixels.
    if (i < count) scalar::blendFrames(first + i, second + i, output + i, weight, count - i);
}

void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight,
                  size_t count) {
    const Weights w = weightsFor(weight);
    const uint16_t primary[4] = {w.primary, w.primary, w.primary, w.primary};
    uint16_t term[4];
    for (int c = 0; c < 4; ++c)
        term[c] = static_cast<uint16_t>((((colour >> (8 * c)) & 0xFF) * w.complement[c]) >> 8);
    const __m128i p = laneWeights(primary);
    const __m128i k = laneWeights(term);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i lo = _mm_add_epi16(scaled(_mm_unpacklo_epi8(x, zero), p), k);
        const __m128i hi = _mm_add_epi16(scaled(_mm_unpackhi_epi8(x, zero), p), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), _mm_packus_epi16(lo, hi));
    }
    if (i < count) scalar::fadeToColour(source + i, colour, output + i, weight, count - i);
}

void subtractBytes(uint8_t* bytes, uint32_t amount, size_t count) {
    // Only the low byte of amount counts, as in the scalar form; subs_epu8 stops each byte at 0,
    // which gives max(0, b - amount).
    const __m128i a = _mm_set1_epi8(static_cast<char>(amount & 0xFF));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
        _mm_storeu_si128(at, _mm_subs_epu8(_mm_loadu_si128(at), a));
    }
    // A darkenWindow row of 1280 bytes takes exactly 80 passes with no bytes left over.
    if (i < count) scalar::subtractBytes(bytes + i, amount, count - i);
}

void dimPixels(uint32_t* pixels, size_t count) {
    // The fourth lane of each pixel is 0, so the top byte comes out 0, as in the scalar form; for
    // example, byte 255 times 210, shifted right by 8, gives 209.
    const __m128i factor = _mm_setr_epi16(210, 210, 210, 0, 210, 210, 210, 0);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i x = _mm_loadu_si128(at);
        const __m128i lo = scaled(_mm_unpacklo_epi8(x, zero), factor);
        const __m128i hi = scaled(_mm_unpackhi_epi8(x, zero), factor);
        _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
    }
    if (i < count) scalar::dimPixels(pixels + i, count - i);
}

}  // namespace effects::sse2
#endif
