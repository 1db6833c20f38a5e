// The triangle set-ups with the seven attributes four at a time, for processors with AVX2. Every
// lane goes through the operations of the scalar set-up in the same order, so the records come
// out bit for bit the same. The records of a half are put together in registers and stored in
// whole 32-byte pieces: the fill copies them on to its spans in wide loads, and a wide load
// that spans several narrow stores waits for them to reach the cache.
#include "raster/fill.h"

#if defined(LOCKSTEP_HAVE_AVX2)
#include <immintrin.h>

#include <cmath>
#include <cstddef>

namespace raster::avx2 {

namespace {

#define LOCKSTEP_AVX2 __attribute__((target("avx2")))
// Helpers inlined into the set-ups whatever the compiler's estimate: a call between them passes
// the lanes through memory and leaves the upper halves of the registers to be cleared twice.
#define LOCKSTEP_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The eight lanes x, u, v, r | g, b, q and the spare.
struct Lanes {
    __m256d lo, hi;
};

LOCKSTEP_AVX2_INLINE Lanes load(const double* a) {
    return {_mm256_setr_pd(a[0], a[1], a[2], a[3]), _mm256_setr_pd(a[4], a[5], a[6], a[7])};
}

LOCKSTEP_AVX2_INLINE Lanes sub(const Lanes& a, const Lanes& b) {
    return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
}

LOCKSTEP_AVX2_INLINE Lanes div(const Lanes& a, double d) {
    const __m256d s = _mm256_set1_pd(d);
    return {_mm256_div_pd(a.lo, s), _mm256_div_pd(a.hi, s)};
}

// a + b x s, lane by lane (a multiply, then an add: never fused).
LOCKSTEP_AVX2_INLINE Lanes addScaled(const Lanes& a, const Lanes& b, double s) {
    const __m256d k = _mm256_set1_pd(s);
    return {_mm256_add_pd(a.lo, _mm256_mul_pd(b.lo, k)),
            _mm256_add_pd(a.hi, _mm256_mul_pd(b.hi, k))};
}

// a x s - b x t, lane by lane.
LOCKSTEP_AVX2_INLINE Lanes crossTerm(const Lanes& a, double s, const Lanes& b, double t) {
    const __m256d ks = _mm256_set1_pd(s);
    const __m256d kt = _mm256_set1_pd(t);
    return {_mm256_sub_pd(_mm256_mul_pd(a.lo, ks), _mm256_mul_pd(b.lo, kt)),
            _mm256_sub_pd(_mm256_mul_pd(a.hi, ks), _mm256_mul_pd(b.hi, kt))};
}

LOCKSTEP_AVX2_INLINE double lane0(const Lanes& a) {
    return _mm256_cvtsd_f64(a.lo);
}

// Every lane rounded to a float, then to 16.16 as base::fix16FromFloat does it: inside the
// limits, the truncation of v x 65536 (exact in float); otherwise, NaN included,
// kFix16OutOfRange. The lanes stay in the order x, u, v, r, g, b, q, spare.
LOCKSTEP_AVX2_INLINE __m256i toFixed(const Lanes& a) {
    const __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(a.hi), _mm256_cvtpd_ps(a.lo));
    const __m256 inRange =
        _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(-base::kFix16Limit), _CMP_GT_OQ),
                      _mm256_cmp_ps(v, _mm256_set1_ps(base::kFix16Limit), _CMP_LT_OQ));
    const __m256i scaled =
        _mm256_cvttps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(base::kFix16One))));
    return _mm256_blendv_epi8(_mm256_set1_epi32(base::kFix16OutOfRange), scaled,
                              _mm256_castps_si256(inRange));
}

// Lanes of `at` where `pick` names a lane of `at`, those of `per` where the blend mask `fromPer`
// has the bit; the indices are x 0, u 1, v 2, r 3, g 4, b 5, q 6.
template <int kFromPer>
LOCKSTEP_AVX2_INLINE __m256i interleave(__m256i at, __m256i per, __m256i atIndex,
                                        __m256i perIndex) {
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(at, atIndex),
                              _mm256_permutevar8x32_epi32(per, perIndex), kFromPer);
}

// A half's rows in four stores: y, rows and both edge records (x, dx, u, v, du, dv, r, g, b, dr,
// dg, db, q, dq each) as SpanRows lays them out, 30 words.
static_assert(offsetof(SpanRows, left) == 8 && offsetof(SpanRows, right) == 64 &&
                  sizeof(SpanRows) == 120,
              "the stores below follow this layout of SpanRows");
LOCKSTEP_AVX2_INLINE void storeHalf(SpanRows& half, int32_t y, int32_t rows, bool longIsLeft,
                                    __m256i longAt, __m256i longPer, __m256i shortAt,
                                    __m256i shortPer) {
    const __m256i atL = longIsLeft ? longAt : shortAt;
    const __m256i perL = longIsLeft ? longPer : shortPer;
    const __m256i atR = longIsLeft ? shortAt : longAt;
    const __m256i perR = longIsLeft ? shortPer : longPer;
    auto* words = reinterpret_cast<__m256i*>(&half);
    // y, rows, Lx, Ldx, Lu, Lv, Ldu, Ldv
    const __m256i first =
        interleave<0b11001000>(atL, perL, _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 0, 0),
                               _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 1, 2));
    _mm256_storeu_si256(
        words, _mm256_blend_epi32(first, _mm256_setr_epi32(y, rows, 0, 0, 0, 0, 0, 0), 0b00000011));
    // Lr, Lg, Lb, Ldr, Ldg, Ldb, Lq, Ldq
    _mm256_storeu_si256(words + 1,
                        interleave<0b10111000>(atL, perL, _mm256_setr_epi32(3, 4, 5, 0, 0, 0, 6, 0),
                                               _mm256_setr_epi32(0, 0, 0, 3, 4, 5, 0, 6)));
    // Rx, Rdx, Ru, Rv, Rdu, Rdv, Rr, Rg
    _mm256_storeu_si256(words + 2,
                        interleave<0b00110010>(atR, perR, _mm256_setr_epi32(0, 0, 1, 2, 0, 0, 3, 4),
                                               _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 0, 0)));
    // Rb, Rdr, Rdg, Rdb | Rq, Rdq
    const __m256i last =
        interleave<0b00101110>(atR, perR, _mm256_setr_epi32(5, 0, 0, 0, 6, 0, 0, 0),
                               _mm256_setr_epi32(0, 3, 4, 5, 0, 6, 0, 0));
    auto* tail = reinterpret_cast<__m128i*>(words + 3);
    _mm_storeu_si128(tail, _mm256_castsi256_si128(last));
    _mm_storel_epi64(tail + 1, _mm256_extracti128_si256(last, 1));
}

// The steps along a row, dr, dg, db, dq | du, dv, from the per-pixel lanes; the Gouraud fill's
// du and dv are 0.
LOCKSTEP_AVX2_INLINE void storeSteps(RowSteps& step, __m256i perPixel, bool texelSteps) {
    __m256i words =
        _mm256_permutevar8x32_epi32(perPixel, _mm256_setr_epi32(3, 4, 5, 6, 1, 2, 0, 0));
    if (!texelSteps) words = _mm256_blend_epi32(words, _mm256_setzero_si256(), 0b00110000);
    auto* out = reinterpret_cast<__m128i*>(&step);
    _mm_storeu_si128(out, _mm256_castsi256_si128(words));
    _mm_storel_epi64(out + 1, _mm256_extracti128_si256(words, 1));
}

struct LongEdge {
    Lanes step;
    Lanes mid;
};

LOCKSTEP_AVX2_INLINE LongEdge longEdgeOf(const Corner& t, const Corner& m, const Corner& l,
                                         const Lanes& T, const Lanes& L) {
    LongEdge edge;
    edge.step = div(sub(L, T), l.y - t.y);
    edge.mid = addScaled(T, edge.step, m.y - t.y);
    return edge;
}

LOCKSTEP_AVX2_INLINE void setUpHalves(const Corner& t, const Corner& m, const Corner& l,
                                      const Lanes& T, const Lanes& M, const Lanes& L,
                                      const LongEdge& edge, SpanSetup& out) {
    const bool longIsLeft = lane0(edge.mid) <= m.a[kX];
    const __m256i longPer = toFixed(edge.step);
    out.halfCount = 0;
    if (m.row != t.row) {
        const double prestep = static_cast<double>(t.row) - t.y;
        const Lanes shortStep = div(sub(M, T), m.y - t.y);
        storeHalf(out.halves[out.halfCount++], t.row, m.row - t.row, longIsLeft,
                  toFixed(addScaled(T, edge.step, prestep)), longPer,
                  toFixed(addScaled(T, shortStep, prestep)), toFixed(shortStep));
    }
    if (l.row != m.row) {
        const double prestep = static_cast<double>(m.row) - m.y;
        const Lanes shortStep = div(sub(L, M), l.y - m.y);
        storeHalf(out.halves[out.halfCount++], m.row, l.row - m.row, longIsLeft,
                  toFixed(addScaled(edge.mid, edge.step, prestep)), longPer,
                  toFixed(addScaled(M, shortStep, prestep)), toFixed(shortStep));
    }
}

// The plane's numerators for every lane; lane x is twice the triangle's signed area.
LOCKSTEP_AVX2_INLINE Lanes planeTerms(const Corner& t, const Corner& m, const Corner& l,
                                      const Lanes& T, const Lanes& M, const Lanes& L) {
    return crossTerm(sub(L, T), m.y - t.y, sub(M, T), l.y - t.y);
}

}  // namespace

LOCKSTEP_AVX2 bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    const Lanes T = load(t.a);
    const Lanes M = load(m.a);
    const Lanes L = load(l.a);
    if (!(std::fabs(lane0(planeTerms(t, m, l, T, M, L))) >= 0.5)) return false;
    if (static_cast<uint16_t>(l.row) == static_cast<uint16_t>(t.row)) return false;
    const LongEdge edge = longEdgeOf(t, m, l, T, L);
    const double width = m.a[kX] - lane0(edge.mid);
    if (!(std::fabs(width) >= 0.1)) return false;
    storeSteps(out.step, toFixed(div(sub(M, edge.mid), width)), false);
    setUpHalves(t, m, l, T, M, L, edge, out);
    return true;
}

LOCKSTEP_AVX2 bool setUpTextured(const Corner& t, const Corner& m, const Corner& l,
                                 SpanSetup& out) {
    const Lanes T = load(t.a);
    const Lanes M = load(m.a);
    const Lanes L = load(l.a);
    const Lanes terms = planeTerms(t, m, l, T, M, L);
    const double area = lane0(terms);
    if (!(std::fabs(area) >= 0.5)) return false;
    storeSteps(out.step, toFixed(div(terms, area)), true);
    if (static_cast<uint16_t>(l.row) == static_cast<uint16_t>(t.row)) return false;
    setUpHalves(t, m, l, T, M, L, longEdgeOf(t, m, l, T, L), out);
    return true;
}

}  // namespace raster::avx2

#endif
