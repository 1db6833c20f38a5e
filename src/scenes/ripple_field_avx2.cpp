// The ripple compositions eight pixels at a time, for processors with AVX2. Per pixel the scalar
// form looks up its record, the strength and brightness of its distance, and one displaced
// sample; here eight records are unpacked at once, the lookups and samples are gathered, and
// the byte arithmetic runs in 16-bit lanes, where every product and sum fits: the bytes are the
// scalar form's.
#include "scenes/ripple_field.h"

#if defined(LOCKSTEP_HAVE_AVX2)
#include <immintrin.h>

#include <cstring>

#include "base/frame.h"

namespace scenes::avx2 {

namespace {

#define LOCKSTEP_AVX2 __attribute__((target("avx2")))

// Per distance: the strength as a signed 16-bit value in the low half (high half 0, so that a
// multiply-add with a factor gives the exact product) and the brightness in the high half.
struct PackedTables {
    alignas(32) int32_t entry[256];
};

PackedTables pack(const RippleField& field) {
    PackedTables t;
    for (int d = 0; d < 256; ++d) {
        t.entry[d] = static_cast<int32_t>(static_cast<uint16_t>(field.strength[d]) |
                                          (static_cast<uint32_t>(field.brightness[d]) << 16));
    }
    return t;
}

// The displacements and brightness of eight pixels from their records.
struct Ripple {
    __m256i dx, dy, brightness;
};

// Records 0-3 in the low half, 4-7 in the high half, each in bytes 0-11. Each half is read as
// 16 bytes, four past the eight records, so the table's last eight records are copied out
// first.
LOCKSTEP_AVX2 inline __m256i recordBytes(const RippleRecord* records, bool last) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
    alignas(16) uint8_t copy[32] = {};
    if (last) {
        std::memcpy(copy, records, 8 * sizeof(RippleRecord));
        bytes = copy;
    }
    return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

LOCKSTEP_AVX2 inline Ripple rippleOf(const RippleRecord* records, bool last,
                                     const PackedTables& tables) {
    const __m256i raw = recordBytes(records, last);
    const __m256i distance = _mm256_shuffle_epi8(
        raw, _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1, -1,
                              -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1));
    // The factors land in each lane's top byte; the arithmetic shift extends their sign.
    const __m256i rowFactor = _mm256_srai_epi32(
        _mm256_shuffle_epi8(
            raw, _mm256_setr_epi8(-1, -1, -1, 1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1,
                                  -1, -1, 1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10)),
        24);
    const __m256i columnFactor = _mm256_srai_epi32(
        _mm256_shuffle_epi8(
            raw, _mm256_setr_epi8(-1, -1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1,
                                  -1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11)),
        24);
    const __m256i packed = _mm256_i32gather_epi32(tables.entry, distance, 4);
    const __m256i strength = _mm256_and_si256(packed, _mm256_set1_epi32(0xFFFF));
    // Arithmetic shifts: negative offsets round toward minus infinity, as in the scalar form.
    return {_mm256_srai_epi32(_mm256_madd_epi16(columnFactor, strength), 6),
            _mm256_srai_epi32(_mm256_madd_epi16(rowFactor, strength), 6),
            _mm256_srli_epi32(packed, 16)};
}

// The brightness of each pixel in all four of its 16-bit byte lanes, for the low and high
// pixel pairs of each half as unpack_epi8 arranges them.
struct LaneFactors {
    __m256i lo, hi;
};
LOCKSTEP_AVX2 inline LaneFactors laneFactors(__m256i perPixel) {
    const __m256i both = _mm256_or_si256(perPixel, _mm256_slli_epi32(perPixel, 16));
    return {_mm256_unpacklo_epi32(both, both), _mm256_unpackhi_epi32(both, both)};
}

// floor((v + 3 old) / 4) per byte, with v = floor(sample x b / 256), optionally plus the
// overlay byte and held at 255.
template <bool kOverlay>
LOCKSTEP_AVX2 inline __m256i mix(__m256i sample, __m256i brightness, __m256i over, __m256i old) {
    const __m256i zero = _mm256_setzero_si256();
    const LaneFactors b = laneFactors(brightness);
    __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sample, zero), b.lo), 8);
    __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sample, zero), b.hi), 8);
    if (kOverlay) {
        const __m256i full = _mm256_set1_epi16(255);
        lo = _mm256_min_epu16(_mm256_add_epi16(lo, _mm256_unpacklo_epi8(over, zero)), full);
        hi = _mm256_min_epu16(_mm256_add_epi16(hi, _mm256_unpackhi_epi8(over, zero)), full);
    }
    const __m256i oldLo = _mm256_unpacklo_epi8(old, zero);
    const __m256i oldHi = _mm256_unpackhi_epi8(old, zero);
    lo = _mm256_srli_epi16(
        _mm256_add_epi16(lo, _mm256_add_epi16(oldLo, _mm256_add_epi16(oldLo, oldLo))), 2);
    hi = _mm256_srli_epi16(
        _mm256_add_epi16(hi, _mm256_add_epi16(oldHi, _mm256_add_epi16(oldHi, oldHi))), 2);
    return _mm256_packus_epi16(lo, hi);
}

}  // namespace

LOCKSTEP_AVX2 void composePicture(const RippleRecord* table, const RippleField& field,
                                  const uint32_t* picture, size_t stride, uint32_t* frame) {
    const PackedTables tables = pack(field);
    const auto* words = reinterpret_cast<const int32_t*>(picture);
    const __m256i rowStride = _mm256_set1_epi32(static_cast<int>(stride));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int y = 0; y < base::kFrameHeight; ++y) {
        for (int x = 0; x < base::kFrameWidth; x += 8, table += 8, frame += 8) {
            const Ripple r =
                rippleOf(table, y == base::kFrameHeight - 1 && x + 8 == base::kFrameWidth, tables);
            // The plane is black at least 20 pixels around the picture: every sample lies in it.
            const __m256i at = _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(y), r.dy), rowStride),
                _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(x), lane), r.dx));
            const __m256i sample = _mm256_i32gather_epi32(words, at, 4);
            __m256i* out = reinterpret_cast<__m256i*>(frame);
            const __m256i old = _mm256_loadu_si256(out);
            _mm256_storeu_si256(out, mix<false>(sample, r.brightness, old, old));
        }
    }
}

LOCKSTEP_AVX2 void composeContour(const RippleRecord* table, const RippleField& field,
                                  const WarpImage& warp, const uint32_t* overlay, uint32_t* frame) {
    const PackedTables tables = pack(field);
    const auto* words = reinterpret_cast<const int32_t*>(warp.pixels);
    const int width = warp.pixels != nullptr ? warp.width : 0;
    const int height = warp.pixels != nullptr ? warp.height : 0;
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    // Unsigned "below", as signed compares of values with their top bit flipped.
    const __m256i widthLimit = _mm256_xor_si256(_mm256_set1_epi32(width), sign);
    const __m256i heightLimit = _mm256_xor_si256(_mm256_set1_epi32(height), sign);
    const __m256i imageWidth = _mm256_set1_epi32(width);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i zero = _mm256_setzero_si256();
    for (int y = 0; y < base::kFrameHeight; ++y) {
        for (int x = 0; x < base::kFrameWidth; x += 8, table += 8, frame += 8, overlay += 8) {
            const Ripple r =
                rippleOf(table, y == base::kFrameHeight - 1 && x + 8 == base::kFrameWidth, tables);
            // Turned by 180 degrees about the window's centre; read only inside the picture.
            const __m256i sx =
                _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(414 - x), lane), r.dx);
            const __m256i sy = _mm256_sub_epi32(_mm256_set1_epi32(371 - y), r.dy);
            const __m256i inside =
                _mm256_and_si256(_mm256_cmpgt_epi32(widthLimit, _mm256_xor_si256(sx, sign)),
                                 _mm256_cmpgt_epi32(heightLimit, _mm256_xor_si256(sy, sign)));
            // Lanes outside the picture read its first pixel and are then cleared (a gather
            // under a mask is much slower than a plain one on some processors).
            const __m256i at =
                _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(sy, imageWidth), sx), inside);
            const __m256i sample =
                words != nullptr ? _mm256_and_si256(_mm256_i32gather_epi32(words, at, 4), inside)
                                 : zero;
            const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(overlay));
            __m256i* out = reinterpret_cast<__m256i*>(frame);
            _mm256_storeu_si256(out,
                                mix<true>(sample, r.brightness, over, _mm256_loadu_si256(out)));
        }
    }
}

}  // namespace scenes::avx2

#else

namespace scenes::avx2 {
void composePicture(const RippleRecord* table, const RippleField& field, const uint32_t* picture,
                    size_t stride, uint32_t* frame) {
    scalar::composePicture(table, field, picture, stride, frame);
}
void composeContour(const RippleRecord* table, const RippleField& field, const WarpImage& warp,
                    const uint32_t* overlay, uint32_t* frame) {
    scalar::composeContour(table, field, warp, overlay, frame);
}
}  // namespace scenes::avx2

#endif
