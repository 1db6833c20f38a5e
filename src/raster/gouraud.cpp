// Gouraud-shaded, depth-tested triangles of untextured meshes.
#include "raster/fill.h"
#include "raster/raster.h"

namespace raster {

namespace {

// A channel's pixel byte: bits 8-15 of its 16.16 value, held at 0 and 0xFF where rounding in
// the steps has carried the value a little below 0 or past 1.0 (see lightFraction).
inline uint32_t channelByte(int32_t v) {
    return lightFraction(v) >> 8;
}

// Per-channel (a + b) >> 1 without carries between channels.
inline uint32_t averageColour(uint32_t a, uint32_t b) {
    return ((a & 0xFEFEFEu) >> 1) + ((b & 0xFEFEFEu) >> 1) + (a & b & 0x010101u);
}

template <bool kAverage>
void spanRows(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
              int32_t dr, int32_t dg, int32_t db, int32_t dq) {
    if (!clipSpanRows(view, left, right, y, rows)) return;
    const int32_t width = view.width;
    const uint32_t depthStep = static_cast<uint32_t>(dq);
    model::Cell* row = view.rows[y];
    for (; rows > 0; --rows, row += width) {
        SpanColumns span;
        if (spanColumns(left.x, right.x, width, span)) {
            const uint32_t skip = span.skip;
            int32_t r = wrapAdd(left.r, wrapMul(dr, skip));
            int32_t g = wrapAdd(left.g, wrapMul(dg, skip));
            int32_t b = wrapAdd(left.b, wrapMul(db, skip));
            uint32_t q = static_cast<uint32_t>(left.q) + depthStep * skip;
            model::Cell* cell = row + span.x0;
            model::Cell* const end = row + span.x1;
            for (; cell != end; ++cell, r = wrapAdd(r, dr), g = wrapAdd(g, dg), b = wrapAdd(b, db),
                                        q += depthStep) {
                if (q < cell->depth) continue;  // nearer pixels win; ties go to the later one
                uint32_t c = (channelByte(r) << 16) | (channelByte(g) << 8) | channelByte(b);
                if (kAverage) c = averageColour(c, cell->colour);
                cell->depth = q;
                cell->colour = c;
            }
        }
        left.x = wrapAdd(left.x, left.dx);
        right.x = wrapAdd(right.x, right.dx);
        left.r = wrapAdd(left.r, left.dr);
        left.g = wrapAdd(left.g, left.dg);
        left.b = wrapAdd(left.b, left.db);
        left.q = wrapAdd(left.q, left.dq);
    }
}

Corner gouraudCorner(const model::Vertex& v, const model::Material* material) {
    float r = v.light.x;
    float g = v.light.y;
    float b = v.light.z;
    if (material != nullptr) {
        r = r * material->colour.r;
        g = g * material->colour.g;
        b = b * material->colour.b;
    }
    Corner c;
    c.y = v.screenY;
    c.a[kX] = v.screenX;
    c.a[kU] = 0.0;
    c.a[kV] = 0.0;
    c.a[kR] = clampChannel(r);
    c.a[kG] = clampChannel(g);
    c.a[kB] = clampChannel(b);
    c.a[kQ] = 32767.0f / v.camera.z;
    c.a[kAttributes] = 0.0;
    c.row = v.pixelY;
    return c;
}

}  // namespace

void spanGouraud(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                 int32_t dr, int32_t dg, int32_t db, int32_t dq) {
    spanRows<false>(view, left, right, y, rows, dr, dg, db, dq);
}

void spanGouraudAverage(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                        int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t dq) {
    spanRows<true>(view, left, right, y, rows, dr, dg, db, dq);
}

void fillGouraudTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                         const model::Material* material) {
    model::Vertex* top;
    model::Vertex* middle;
    model::Vertex* bottom;
    orderByRow(a, b, c, top, middle, bottom);
    const Corner t = gouraudCorner(*top, material);
    const Corner m = gouraudCorner(*middle, material);
    const Corner l = gouraudCorner(*bottom, material);
    SpanSetup setup;
    if (!setUpGouraud(t, m, l, setup)) return;

    const bool average = material != nullptr && material->transparency == 50;
    for (int h = 0; h < setup.halfCount; ++h) {
        SpanSetup::Half& half = setup.halves[h];
        if (average) {
            spanGouraudAverage(view, half.left, half.right, half.y, half.rows, setup.dr, setup.dg,
                               setup.db, setup.dq);
        } else {
            spanGouraud(view, half.left, half.right, half.y, half.rows, setup.dr, setup.dg,
                        setup.db, setup.dq);
        }
    }
}

}  // namespace raster
