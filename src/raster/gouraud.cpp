// Gouraud-shaded, depth-tested triangles of untextured meshes.
#include "raster/fill.h"
#include "raster/raster.h"

namespace raster {

namespace {

// The three colour channels travel as 16-bit fractions in lanes of one 64-bit word: blue in
// bits 0-15, green in 16-31, red in 32-47, the top lane unused. Each lane wraps on its own, so
// a channel that rounding carries past 1.0 or below 0 wraps instead of bleeding into the next.
constexpr uint64_t kLaneTopBits = 0x8000800080008000ull;

inline uint64_t packLanes(int32_t r, int32_t g, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(b) & 0xFFFFu)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(g) & 0xFFFFu) << 16) |
           (static_cast<uint64_t>(static_cast<uint32_t>(r) & 0xFFFFu) << 32);
}

// Four 16-bit adds in one: the top bit of each lane is added apart so no carry crosses lanes.
inline uint64_t addLanes(uint64_t a, uint64_t b) {
    return ((a & ~kLaneTopBits) + (b & ~kLaneTopBits)) ^ ((a ^ b) & kLaneTopBits);
}

// The high byte of each lane, as 0x00RRGGBB.
inline uint32_t lanesToColour(uint64_t lanes) {
    return static_cast<uint32_t>(((lanes >> 8) & 0xFFu) | ((lanes >> 16) & 0xFF00u) |
                                 ((lanes >> 24) & 0xFF0000u));
}

// Per-channel (a + b) >> 1 without carries between channels.
inline uint32_t averageColour(uint32_t a, uint32_t b) {
    return ((a & 0xFEFEFEu) >> 1) + ((b & 0xFEFEFEu) >> 1) + (a & b & 0x010101u);
}

template <bool kAverage>
void spanRows(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
              int32_t dr, int32_t dg, int32_t db, int32_t dq) {
    if (!clipSpanRows(view, left, right, y, rows)) return;
    const int32_t width = view.width;
    const uint64_t colourStep = packLanes(dr, dg, db);
    const uint32_t depthStep = static_cast<uint32_t>(dq);
    engine::Cell* row = view.rows[y];
    for (; rows > 0; --rows, row += width) {
        int32_t x0 = ceil16(left.x);
        int32_t x1 = ceil16(right.x);
        // Columns outside the view (never reached by the draw pass) are stepped over.
        if (x1 > width) x1 = width;
        uint32_t skip = 0;
        if (x0 < 0) {
            skip = static_cast<uint32_t>(-x0);
            x0 = 0;
        }
        if (x1 - x0 > 0) {
            uint64_t colour =
                packLanes(wrapAdd(left.r, wrapMul(dr, skip)), wrapAdd(left.g, wrapMul(dg, skip)),
                          wrapAdd(left.b, wrapMul(db, skip)));
            uint32_t q = static_cast<uint32_t>(left.q) + depthStep * skip;
            engine::Cell* cell = row + x0;
            engine::Cell* const end = row + x1;
            for (; cell != end; ++cell, colour = addLanes(colour, colourStep), q += depthStep) {
                if (q < cell->depth) continue;  // nearer pixels win; ties go to the later one
                uint32_t c = lanesToColour(colour);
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

Corner gouraudCorner(const engine::Vertex& v, const assets::Material* material) {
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

void spanGouraud(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                 int32_t dr, int32_t dg, int32_t db, int32_t dq) {
    spanRows<false>(view, left, right, y, rows, dr, dg, db, dq);
}

void spanGouraudAverage(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                        int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t dq) {
    spanRows<true>(view, left, right, y, rows, dr, dg, db, dq);
}

void fillGouraudTriangle(engine::View& view, engine::Vertex& a, engine::Vertex& b,
                         engine::Vertex& c, const assets::Material* material) {
    engine::Vertex* top;
    engine::Vertex* middle;
    engine::Vertex* bottom;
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
