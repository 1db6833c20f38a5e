// Conversions and triangle set-up shared by the Gouraud and textured fills.
#include "raster/fill.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace raster {

using base::fix16FromFloat;

bool clipSpanRows(const model::View& view, SpanRows& half) {
    if (half.rows <= 0 || view.width <= 0) return false;
    const int64_t height = std::min(view.height, static_cast<int32_t>(model::kMaxViewRows));
    int64_t first = half.y;
    int64_t end = first + half.rows;
    if (end > height) end = height;
    if (end <= 0 || first >= end) return false;
    if (first < 0) {
        // The rows above the view are stepped over in one go; 16.16 adds wrap, so n adds of a
        // step equal one add of n times it.
        const uint32_t n = static_cast<uint32_t>(-first);
        half.left.x = base::wrapAdd(half.left.x, base::wrapMul(half.left.dx, n));
        half.right.x = base::wrapAdd(half.right.x, base::wrapMul(half.right.dx, n));
        stepEdgeValues(half.left, n);
        first = 0;
    }
    half.y = static_cast<int32_t>(first);
    half.rows = static_cast<int32_t>(end - first);
    return true;
}

void orderByRow(model::Vertex& a, model::Vertex& b, model::Vertex& c, model::Vertex*& top,
                model::Vertex*& middle, model::Vertex*& bottom) {
    for (model::Vertex* v : {&a, &b, &c}) {
        v->pixelX = base::fix16Ceil(fix16FromFloat(v->screenX));
        v->pixelY = base::fix16Ceil(fix16FromFloat(v->screenY));
    }
    model::Vertex* t = &a;
    model::Vertex* m = &b;
    model::Vertex* l = &c;
    // Rows inside the view are never negative, so a signed compare orders them as an unsigned
    // one would; it also keeps rows above the view in their place.
    if (m->pixelY < t->pixelY) std::swap(t, m);
    if (l->pixelY < t->pixelY) std::swap(t, l);
    if (l->pixelY < m->pixelY) std::swap(m, l);
    top = t;
    middle = m;
    bottom = l;
}

namespace scalar {

namespace {

// Edge record at a half's first pixel row: value + step x prestep, each to 16.16.
void setEdge(EdgeRecord& edge, const double* value, const double* step, double prestep) {
    auto at = [&](int i) {
        return fix16FromFloat(static_cast<float>(value[i] + step[i] * prestep));
    };
    auto per = [&](int i) { return fix16FromFloat(static_cast<float>(step[i])); };
    edge.x = at(kX);
    edge.dx = per(kX);
    edge.u = at(kU);
    edge.v = at(kV);
    edge.du = per(kU);
    edge.dv = per(kV);
    edge.r = at(kR);
    edge.g = at(kG);
    edge.b = at(kB);
    edge.dr = per(kR);
    edge.dg = per(kG);
    edge.db = per(kB);
    edge.q = at(kQ);
    edge.dq = per(kQ);
}

// The long edge T to L: its per-row steps and its exact values at the height of M.
struct LongEdge {
    double step[kLanes];
    double mid[kLanes];
};

LongEdge longEdgeOf(const Corner& t, const Corner& m, const Corner& l) {
    LongEdge edge;
    const double height = l.y - t.y;
    const double toMiddle = m.y - t.y;
    for (int i = 0; i < kAttributes; ++i) {
        edge.step[i] = (l.a[i] - t.a[i]) / height;
        edge.mid[i] = t.a[i] + edge.step[i] * toMiddle;
    }
    return edge;
}

// Both halves' records. The steps of a half are only formed when it has pixel rows, so a half
// without rows never divides by a height of 0.
void setUpHalves(const Corner& t, const Corner& m, const Corner& l, const LongEdge& edge,
                 SpanSetup& out) {
    const double* step = edge.step;
    const double* mid = edge.mid;
    const bool longIsLeft = mid[kX] <= m.a[kX];
    out.halfCount = 0;
    // The half from corner `from` down to corner `to`, its long edge at `longAt` on from's row.
    auto addHalf = [&](const Corner& from, const Corner& to, const double* longAt) {
        SpanRows& half = out.halves[out.halfCount++];
        EdgeRecord& longRecord = longIsLeft ? half.left : half.right;
        EdgeRecord& shortRecord = longIsLeft ? half.right : half.left;
        const double prestep = static_cast<double>(from.row) - from.y;
        double shortStep[kLanes];
        for (int i = 0; i < kAttributes; ++i)
            shortStep[i] = (to.a[i] - from.a[i]) / (to.y - from.y);
        setEdge(longRecord, longAt, step, prestep);
        setEdge(shortRecord, from.a, shortStep, prestep);
        half.y = from.row;
        half.rows = to.row - from.row;
    };
    if (m.row != t.row) addHalf(t, m, t.a);
    if (l.row != m.row) addHalf(m, l, mid);
}

// Twice the signed area of the triangle in screen space.
double doubleArea(const Corner& t, const Corner& m, const Corner& l) {
    return (l.a[kX] - t.a[kX]) * (m.y - t.y) - (m.a[kX] - t.a[kX]) * (l.y - t.y);
}

}  // namespace

bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    // Slivers and triangles without a pixel row draw nothing (a NaN area counts as a sliver).
    if (!(std::fabs(doubleArea(t, m, l)) >= 0.5)) return false;
    if (static_cast<uint16_t>(l.row) == static_cast<uint16_t>(t.row)) return false;
    const LongEdge edge = longEdgeOf(t, m, l);
    // The width at the middle row; the colour and depth steps along a row come from it.
    const double width = m.a[kX] - edge.mid[kX];
    if (!(std::fabs(width) >= 0.1)) return false;
    auto perPixel = [&](int i) {
        return fix16FromFloat(static_cast<float>((m.a[i] - edge.mid[i]) / width));
    };
    out.step.dr = perPixel(kR);
    out.step.dg = perPixel(kG);
    out.step.db = perPixel(kB);
    out.step.dq = perPixel(kQ);
    out.step.du = 0;
    out.step.dv = 0;
    setUpHalves(t, m, l, edge, out);
    return true;
}

bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    const double area = doubleArea(t, m, l);
    if (!(std::fabs(area) >= 0.5)) return false;  // a NaN area counts as a sliver
    // Steps along a row come from the plane through the three corners.
    auto perPixel = [&](int i) {
        return fix16FromFloat(static_cast<float>(
            ((l.a[i] - t.a[i]) * (m.y - t.y) - (m.a[i] - t.a[i]) * (l.y - t.y)) / area));
    };
    out.step.dq = perPixel(kQ);
    out.step.dr = perPixel(kR);
    out.step.dg = perPixel(kG);
    out.step.db = perPixel(kB);
    out.step.du = perPixel(kU);
    out.step.dv = perPixel(kV);
    if (static_cast<uint16_t>(l.row) == static_cast<uint16_t>(t.row)) return false;
    setUpHalves(t, m, l, longEdgeOf(t, m, l), out);
    return true;
}

}  // namespace scalar

using SetUp = bool (*)(const Corner&, const Corner&, const Corner&, SpanSetup&);

bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    static const SetUp form =
        base::chooseForm<SetUp>(scalar::setUpGouraud, LOCKSTEP_SSE2_FORM(sse2::setUpGouraud),
                                LOCKSTEP_AVX2_FORM(avx2::setUpGouraud));
    return form(t, m, l, out);
}
bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out) {
    static const SetUp form =
        base::chooseForm<SetUp>(scalar::setUpTextured, LOCKSTEP_SSE2_FORM(sse2::setUpTextured),
                                LOCKSTEP_AVX2_FORM(avx2::setUpTextured));
    return form(t, m, l, out);
}

}  // namespace raster
