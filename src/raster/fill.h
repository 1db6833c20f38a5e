#pragma once
// What the triangle fills share: the edge record, the 16.16 helpers, the depth value, the span
// routines and the floating-point set-up that feeds them. Internal to the rasterizers.
#include <cstdint>

#include "engine/camera.h"
#include "engine/scene.h"

namespace raster {

// Edge state while walking rows. Every field is signed 16.16: x in pixels, u and v in texels,
// r, g, b in light units (1.0 = 0x10000), q the depth value. A plain value holds at the current
// row, its d-value is the change per row. The Gouraud fill leaves u, v, du and dv alone.
struct EdgeRecord {
    int32_t x, dx, u, v, du, dv, r, g, b, dr, dg, db, q, dq;
};

// A vertex colour or light at or above full is drawn as 0.9999: in 16.16 that is 0xFFF9, so the
// fraction that the spans keep never wraps to 0 at a vertex.
constexpr float kFullChannel = 0.9999f;

// 16.16 arithmetic wraps like the 32-bit registers it was designed for; stepping an edge past
// the representable range is a wrap, never undefined behaviour.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, uint32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * n);
}

// Ceiling of a 16.16 position: the first pixel row or column at or after it. The shift is
// arithmetic, so positions above or left of the view stay negative and are clipped, never
// wrapped to a column far to the right.
inline int32_t ceil16(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 0xFFFFu) >> 16;
}

// Depth value of a point at camera depth z: larger is nearer, 0 is an empty cell.
uint32_t depthValue(float z);

// Clamp of a vertex colour channel into the range the 16-bit fraction lanes can carry.
inline float clampChannel(float c) {
    if (c >= 1.0f) return kFullChannel;
    if (c >= 0.0f) return c;
    return 0.0f;  // negative, or NaN
}

// The part of a span call that lies inside the cell buffer. Rows above the view are walked past
// (the edges stepped as if drawn), rows below it are dropped; within a row the spans do the same
// with columns. The draw pass keeps every vertex inside the view, so for its triangles none of
// this changes a pixel; for any other triangle it draws exactly the part that a larger buffer
// would show, and never writes outside the buffer.
bool clipSpanRows(const engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t& y,
                  int32_t& rows);

// Gouraud spans: `rows` rows from pixel row y between the left and right records, with the
// per-pixel steps dr, dg, db, dq (16.16). Both records are advanced row by row.
void spanGouraud(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                 int32_t dr, int32_t dg, int32_t db, int32_t dq);
void spanGouraudAverage(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                        int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t dq);

// Textured spans: as above with the texel steps du, dv (16.16; the 8-bit integer part wraps)
// and a 256 x 256 plane of palette indices.
void spanTextured(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette);
void spanTexturedAdd(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette);
void spanTexturedKeyed(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette);

// Texel colour 0x00RRGGBB times the light fractions (the low 16 bits of each 16.16 light value;
// an integer part is ignored, so a light that drifts past 1.0 wraps within its own channel).
inline uint32_t modulate(uint32_t texel, int32_t r, int32_t g, int32_t b) {
    const uint32_t lr = (static_cast<uint32_t>(r) & 0xFFFFu) >> 1;
    const uint32_t lg = (static_cast<uint32_t>(g) & 0xFFFFu) >> 1;
    const uint32_t lb = (static_cast<uint32_t>(b) & 0xFFFFu) >> 1;
    const uint32_t cr = (texel >> 16) & 0xFFu;
    const uint32_t cg = (texel >> 8) & 0xFFu;
    const uint32_t cb = texel & 0xFFu;
    return (((2u * cr * lr) >> 16) << 16) | (((2u * cg * lg) >> 16) << 8) | ((2u * cb * lb) >> 16);
}

// --- Triangle set-up, shared by both fills -------------------------------------------------

// Attributes interpolated over a triangle, in the order the set-up walks them.
enum Attribute { kX, kU, kV, kR, kG, kB, kQ, kAttributes };

// One corner during set-up: screen position, its attributes in double precision (the 32-bit
// stores the fills make are done before they land here) and its pixel row.
struct Corner {
    double y;
    double a[kAttributes];
    int32_t row;
};

// Writes pixelX, pixelY of the three vertices and returns them ordered top, middle, bottom by
// pixel row (equal rows keep their order).
void orderByRow(engine::Vertex& a, engine::Vertex& b, engine::Vertex& c, engine::Vertex*& top,
                engine::Vertex*& middle, engine::Vertex*& bottom);

// Twice the signed area of the triangle in screen space; |D| < 0.5 draws nothing.
inline double doubleArea(const Corner& t, const Corner& m, const Corner& l) {
    return (l.a[kX] - t.a[kX]) * (m.y - t.y) - (m.a[kX] - t.a[kX]) * (l.y - t.y);
}

// The long edge T to L: its per-row steps and its exact values at the height of M.
struct LongEdge {
    double step[kAttributes];
    double mid[kAttributes];
};
LongEdge longEdgeOf(const Corner& t, const Corner& m, const Corner& l);

// Which attributes an edge record carries: the Gouraud fill has no texel coordinates.
enum class AttributeSet { kGouraud, kTextured };

// Edge record at a half's first pixel row: value + step x prestep, each through fix16.
void setEdge(EdgeRecord& edge, const double* value, const double* step, double prestep,
             AttributeSet set);

// Walks the upper and lower halves of a triangle ordered by row: sets up both edge records at
// each half's first pixel row and hands them to span(left, right, y, rows).
template <typename Span>
void walkHalves(const Corner& t, const Corner& m, const Corner& l, const LongEdge& edge,
                AttributeSet set, Span&& span) {
    const bool longIsLeft = edge.mid[kX] <= m.a[kX];
    EdgeRecord longRecord;
    EdgeRecord shortRecord;
    EdgeRecord& left = longIsLeft ? longRecord : shortRecord;
    EdgeRecord& right = longIsLeft ? shortRecord : longRecord;
    if (m.row != t.row) {
        const double prestep = static_cast<double>(t.row) - t.y;
        double step[kAttributes];
        for (int i = 0; i < kAttributes; ++i) step[i] = (m.a[i] - t.a[i]) / (m.y - t.y);
        setEdge(longRecord, t.a, edge.step, prestep, set);
        setEdge(shortRecord, t.a, step, prestep, set);
        span(left, right, t.row, m.row - t.row);
    }
    if (l.row != m.row) {
        const double prestep = static_cast<double>(m.row) - m.y;
        double step[kAttributes];
        for (int i = 0; i < kAttributes; ++i) step[i] = (l.a[i] - m.a[i]) / (l.y - m.y);
        setEdge(longRecord, edge.mid, edge.step, prestep, set);
        setEdge(shortRecord, m.a, step, prestep, set);
        span(left, right, m.row, l.row - m.row);
    }
}

}  // namespace raster
