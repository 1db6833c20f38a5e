// Conversions and triangle set-up shared by the Gouraud and textured fills.
#include "raster/fill.h"

#include <algorithm>
#include <utility>

#include "raster/raster.h"

namespace raster {

int32_t fix16(float v) {
    // Scaling by 65536 is exact in float, so the truncation sees the true value. Anything out
    // of range (NaN too) becomes the nearest depth the cells can hold.
    if (v > -32768.0f && v < 32768.0f) return static_cast<int32_t>(v * 65536.0f);
    return 0x7FFF0000;
}

uint32_t depthValue(float z) {
    return static_cast<uint32_t>(fix16(32767.0f / z));
}

bool clipSpanRows(const engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t& y,
                  int32_t& rows) {
    if (rows <= 0 || view.width <= 0) return false;
    const int64_t height = std::min(view.height, static_cast<int32_t>(engine::kMaxViewRows));
    int64_t first = y;
    int64_t end = first + rows;
    if (end > height) end = height;
    if (end <= 0 || first >= end) return false;
    if (first < 0) {
        // The rows above the view are stepped over in one go; 16.16 adds wrap, so n adds of a
        // step equal one add of n times it.
        const uint32_t n = static_cast<uint32_t>(-first);
        left.x = wrapAdd(left.x, wrapMul(left.dx, n));
        right.x = wrapAdd(right.x, wrapMul(right.dx, n));
        left.u = wrapAdd(left.u, wrapMul(left.du, n));
        left.v = wrapAdd(left.v, wrapMul(left.dv, n));
        left.r = wrapAdd(left.r, wrapMul(left.dr, n));
        left.g = wrapAdd(left.g, wrapMul(left.dg, n));
        left.b = wrapAdd(left.b, wrapMul(left.db, n));
        left.q = wrapAdd(left.q, wrapMul(left.dq, n));
        first = 0;
    }
    y = static_cast<int32_t>(first);
    rows = static_cast<int32_t>(end - first);
    return true;
}

void orderByRow(engine::Vertex& a, engine::Vertex& b, engine::Vertex& c, engine::Vertex*& top,
                engine::Vertex*& middle, engine::Vertex*& bottom) {
    for (engine::Vertex* v : {&a, &b, &c}) {
        v->pixelX = ceil16(fix16(v->screenX));
        v->pixelY = ceil16(fix16(v->screenY));
    }
    engine::Vertex* t = &a;
    engine::Vertex* m = &b;
    engine::Vertex* l = &c;
    // Rows inside the view are never negative, so a signed compare orders them as an unsigned
    // one would; it also keeps rows above the view in their place.
    if (m->pixelY < t->pixelY) std::swap(t, m);
    if (l->pixelY < t->pixelY) std::swap(t, l);
    if (l->pixelY < m->pixelY) std::swap(m, l);
    top = t;
    middle = m;
    bottom = l;
}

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

void setEdge(EdgeRecord& edge, const double* value, const double* step, double prestep,
             AttributeSet set) {
    auto at = [&](int i) { return fix16(static_cast<float>(value[i] + step[i] * prestep)); };
    auto per = [&](int i) { return fix16(static_cast<float>(step[i])); };
    edge.x = at(kX);
    edge.dx = per(kX);
    if (set == AttributeSet::kTextured) {
        edge.u = at(kU);
        edge.v = at(kV);
        edge.du = per(kU);
        edge.dv = per(kV);
    }
    edge.r = at(kR);
    edge.g = at(kG);
    edge.b = at(kB);
    edge.dr = per(kR);
    edge.dg = per(kG);
    edge.db = per(kB);
    edge.q = at(kQ);
    edge.dq = per(kQ);
}

}  // namespace raster
