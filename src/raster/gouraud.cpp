// Gouraud-shaded, depth-tested triangles of untextured meshes.
#include "base/fixed.h"
#include "base/pixel.h"
#include "raster/fill.h"
#include "raster/raster.h"

namespace raster {

namespace {

using base::wrapAdd;
using base::wrapMul;

// A channel's pixel byte: bits 8-15 of its 16.16 value, held at 0 and 0xFF where rounding in
// the steps has carried the value a little below 0 or past 1.0 (see lightFraction).
inline uint32_t channelByte(int32_t v) {
    return lightFraction(v) >> 8;
}

// Fills the rows of one half triangle. Clipped rows return at once. The edge records are stepped
// in place, so the span's half holds them stepped past every row afterwards. kAverage blends each
// drawn colour with the cell's old colour instead of replacing it.
template <bool kAverage>
void spanRows(model::View& view, Span& span) {
    SpanRows& half = span.half;
    if (!clipSpanRows(view, half)) return;
    EdgeRecord& left = half.left;
    EdgeRecord& right = half.right;
    const int32_t width = view.width;
    const int32_t dr = span.step.dr;
    const int32_t dg = span.step.dg;
    const int32_t db = span.step.db;
    const uint32_t depthStep = static_cast<uint32_t>(span.step.dq);
    model::Cell* row = view.rows[half.y];
    for (int32_t rows = half.rows; rows > 0; --rows, row += width) {
        SpanColumns columns;
        if (spanColumns(left.x, right.x, width, columns)) {
            const uint32_t skip = columns.skip;
            // Columns cut off at the view's left edge are stepped over in one jump. For example,
            // skip 3 with dr 0x100 starts r at left.r + 0x300. The arithmetic wraps rather than
            // overflowing.
            int32_t r = wrapAdd(left.r, wrapMul(dr, skip));
            int32_t g = wrapAdd(left.g, wrapMul(dg, skip));
            int32_t b = wrapAdd(left.b, wrapMul(db, skip));
            // Depth runs unsigned and wrapping, which matches the unsigned comparison with the
            // cell's depth below.
            uint32_t q = static_cast<uint32_t>(left.q) + depthStep * skip;
            model::Cell* cell = row + columns.x0;
            model::Cell* const end = row + columns.x1;
            for (; cell != end; ++cell, r = wrapAdd(r, dr), g = wrapAdd(g, dg), b = wrapAdd(b, db),
                                        q += depthStep) {
                if (q < cell->depth) continue;  // nearer pixels win; ties go to the later one
                uint32_t c = base::rgb(channelByte(r), channelByte(g), channelByte(b));
                // A half-transparent face averages its colour with whatever the cell already
                // holds. It still takes over the cell's depth.
                if (kAverage) c = base::pixelAverage<base::kColourBytes>(c, cell->colour);
                cell->depth = q;
                cell->colour = c;
            }
        }
        // Every row steps the edges, including rows with no visible columns, so the next row
        // starts from the right values.
        left.x = wrapAdd(left.x, left.dx);
        right.x = wrapAdd(right.x, right.dx);
        left.r = wrapAdd(left.r, left.dr);
        left.g = wrapAdd(left.g, left.dg);
        left.b = wrapAdd(left.b, left.db);
        left.q = wrapAdd(left.q, left.dq);
    }
}
// The corner's colour is the vertex light, tinted by the material colour when there is a material.
// u and v stay 0 because no texture is sampled.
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
    c.a[kQ] = base::depthAt(v.camera.z);
    c.a[kAttributes] = 0.0;
    c.row = v.pixelY;
    return c;
}

}  // namespace

void spanGouraud(model::View& view, Span& span) {
    spanRows<false>(view, span);
}

void spanGouraudAverage(model::View& view, Span& span) {
    spanRows<true>(view, span);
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
    // When setup fails, nothing is drawn.
    if (!setUpGouraud(t, m, l, setup)) return;

    // Only a transparency of exactly 50 averages. Every other value, 100 included, draws opaque.
    const bool average = material != nullptr && material->transparency == 50;
    for (int h = 0; h < setup.halfCount; ++h) {
        Span span = spanOf(setup, h);
        if (average) {
            spanGouraudAverage(view, span);
        } else {
            spanGouraud(view, span);
        }
    }
}

}  // namespace raster
