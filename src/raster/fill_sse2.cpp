// The triangle set-ups with the seven attributes two at a time. Every lane goes through the
// operations of the scalar set-up in the same order, so the records come out bit for bit the
// same; the divisions, which dominate a small triangle's cost, run in pairs.
#include "raster/fill.h"

#if defined(LOCKSTEP_HAVE_SSE2)
#include <emmintrin.h>

#include <cmath>

namespace raster::sse2 {

namespace {

// The eight lanes x, u, v, r, g, b, q and the spare, in four pairs.
struct Lanes {
    __m128d p[4];
};

inline Lanes load(const double* a) {
    return {{_mm_load_pd(a), _mm_load_pd(a + 2), _mm_load_pd(a + 4), _mm_load_pd(a + 6)}};
}

inline Lanes sub(const Lanes& a, const Lanes& b) {
    Lanes r;
    for (int i = 0; i < 4; ++i) r.p[i] = _mm_sub_pd(a.p[i], b.p[i]);
    return r;
}

inline Lanes div(const Lanes& a, double d) {
    const __m128d s = _mm_set1_pd(d);
    Lanes r;
    for (int i = 0; i < 4; ++i) r.p[i] = _mm_div_pd(a.p[i], s);
    return r;
}

// a + b x s, lane by lane (a multiply, then an add: never fused).
inline Lanes addScaled(const Lanes& a, const Lanes& b, double s) {
    const __m128d k = _mm_set1_pd(s);
    Lanes r;
    for (int i = 0; i < 4; ++i) r.p[i] = _mm_add_pd(a.p[i], _mm_mul_pd(b.p[i], k));
    return r;
}

// a x s - b x t, lane by lane.
inline Lanes crossTerm(const Lanes& a, double s, const Lanes& b, double t) {
    const __m128d ks = _mm_set1_pd(s);
    const __m128d kt = _mm_set1_pd(t);
    Lanes r;
    for (int i = 0; i < 4; ++i) r.p[i] = _mm_sub_pd(_mm_mul_pd(a.p[i], ks), _mm_mul_pd(b.p[i], kt));
    return r;
}

inline double lane0(const Lanes& a) {
    return _mm_cvtsd_f64(a.p[0]);
}

// base::fix16FromFloat of four floats: inside the limits, the truncation of v x 65536 (exact in
// float); otherwise, NaN included, kFix16OutOfRange.
inline __m128i fix16x4(__m128 v) {
    const __m128 inRange = _mm_and_ps(_mm_cmpgt_ps(v, _mm_set1_ps(-base::kFix16Limit)),
                                      _mm_cmplt_ps(v, _mm_set1_ps(base::kFix16Limit)));
    const __m128i scaled =
        _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(static_cast<float>(base::kFix16One))));
    const __m128i mask = _mm_castps_si128(inRange);
    return _mm_or_si128(_mm_and_si128(mask, scaled),
                        _mm_andnot_si128(mask, _mm_set1_epi32(base::kFix16OutOfRange)));
}

// Every lane rounded to a float, then to 16.16.
struct Fixed {
    alignas(16) int32_t v[kLanes];
};
inline Fixed toFixed(const Lanes& a) {
    Fixed f;
    const __m128 lo = _mm_movelh_ps(_mm_cvtpd_ps(a.p[0]), _mm_cvtpd_ps(a.p[1]));
    const __m128 hi = _mm_movelh_ps(_mm_cvtpd_ps(a.p[2]), _mm_cvtpd_ps(a.p[3]));
    _mm_store_si128(reinterpret_cast<__m128i*>(f.v), fix16x4(lo));
    _mm_store_si128(reinterpret_cast<__m128i*>(f.v + 4), fix16x4(hi));
    return f;
}

inline void setEdge(EdgeRecord& edge, const Fixed& at, const Fixed& per) {
    edge.x = at.v[kX];
    edge.dx = per.v[kX];
    edge.u = at.v[kU];
    edge.v = at.v[kV];
    edge.du = per.v[kU];
    edge.dv = per.v[kV];
    edge.r = at.v[kR];
    edge.g = at.v[kG];
    edge.b = at.v[kB];
    edge.dr = per.v[kR];
    edge.dg = per.v[kG];
    edge.db = per.v[kB];
    edge.q = at.v[kQ];
    edge.dq = per.v[kQ];
}

struct LongEdge {
    Lanes step;
    Lanes mid;
};

inline LongEdge longEdgeOf(const Corner& t, const Corner& m, const Corner& l, const Lanes& T,
                           const Lanes& L) {
    LongEdge edge;
    edge.step = div(sub(L, T), l.y - t.y);
    edge.mid = addScaled(T, edge.step, m.y - t.y);
    return edge;
}

void setUpHalves(const Corner& t, const Corner& m, const Corner& l, const Lanes& T, const Lanes& M,
                 const Lanes& L, const LongEdge& edge, SpanSetup& out) {
    const bool longIsLeft = lane0(edge.mid) <= m.a[kX];
    const Fixed longPer = toFixed(edge.step);
    out.halfCount = 0;
    if (m.row != t.row) {
        SpanRows& half = out.halves[out.halfCount++];
        EdgeRecord& longRecord = longIsLeft ? half.left : half.right;
        EdgeRecord& shortRecord = longIsLeft ? half.right : half.left;
        const double prestep = static_cast<double>(t.row) - t.y;
        const Lanes shortStep = div(sub(M, T), m.y - t.y);
        setEdge(longRecord, toFixed(addScaled(T, edge.step, prestep)), longPer);
        setEdge(shortRecord, toFixed(addScaled(T, shortStep, prestep)), toFixed(shortStep));
        half.y = t.row;
        half.rows = m.row - t.row;
    }
    if (l.row != m.row) {
        SpanRows& half = out.halves[out.halfCount++];
        EdgeRecord& longRecord = longIsLeft ? half.left : half.right;
        EdgeRecord& shortRecord = longIsLeft ? half.right : half.left;
        const double prestep = static_cast<double>(m.row) - m.y;
        const Lanes shortStep = div(sub(L, M), l.y - m.y);
        setEdge(longRecord, toFixed(addScaled(edge.mid, edge.step, prestep)), longPer);
        setEdge(shortRecord, toFixed(addScaled(M, shortStep, prestep)), toFixed(shortStep));
        half.y = m.row;
        half.rows = l.row - m.row;
    }
}

// The plane's numerators for every lane; lane x is twice the triangle's signed area.
inline Lanes planeTerms(const Corner& t, const Corner& m, const Corner& l, const Lanes& T,
                        const Lanes& M, const Lanes& L) {
    return crossTerm(sub(L, T), m.y - t.y, sub(M, T), l.y - t.y);
}

}  // namespace

bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    const Lanes T = load(t.a);
    const Lanes M = load(m.a);
    const Lanes L = load(l.a);
    if (!(std::fabs(lane0(planeTerms(t, m, l, T, M, L))) >= 0.5)) return false;
    if (static_cast<uint16_t>(l.row) == static_cast<uint16_t>(t.row)) return false;
    const LongEdge edge = longEdgeOf(t, m, l, T, L);
    const double width = m.a[kX] - lane0(edge.mid);
    if (!(std::fabs(width) >= 0.1)) return false;
    const Fixed perPixel = toFixed(div(sub(M, edge.mid), width));
    out.step.dr = perPixel.v[kR];
    out.step.dg = perPixel.v[kG];
    out.step.db = perPixel.v[kB];
    out.step.dq = perPixel.v[kQ];
    out.step.du = 0;
    out.step.dv = 0;
    setUpHalves(t, m, l, T, M, L, edge, out);
    return true;
}

bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    const Lanes T = load(t.a);
    const Lanes M = load(m.a);
    const Lanes L = load(l.a);
    const Lanes terms = planeTerms(t, m, l, T, M, L);
    const double area = lane0(terms);
    if (!(std::fabs(area) >= 0.5)) return false;
    const Fixed perPixel = toFixed(div(terms, area));
    out.step.dq = perPixel.v[kQ];
    out.step.dr = perPixel.v[kR];
    out.step.dg = perPixel.v[kG];
    out.step.db = perPixel.v[kB];
    out.step.du = perPixel.v[kU];
    out.step.dv = perPixel.v[kV];
    if (static_cast<uint16_t>(l.row) == static_cast<uint16_t>(t.row)) return false;
    setUpHalves(t, m, l, T, M, L, longEdgeOf(t, m, l, T, L), out);
    return true;
}

}  // namespace raster::sse2

#endif
