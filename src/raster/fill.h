#pragma once
// What the triangle fills share: the edge record, the 16.16 helpers, the depth value, the span
// routines and the floating-point set-up that feeds them. Internal to the rasterizers.
#include <cstdint>

#include "base/vector_forms.h"
#include "model/scene.h"
#include "model/view.h"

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

// Steps the interpolated values of a left edge n rows down (its x is the caller's): n adds of a
// step wrap to the same bits as one add of n times it.
inline void stepEdgeValues(EdgeRecord& edge, uint32_t n) {
    edge.u = wrapAdd(edge.u, wrapMul(edge.du, n));
    edge.v = wrapAdd(edge.v, wrapMul(edge.dv, n));
    edge.r = wrapAdd(edge.r, wrapMul(edge.dr, n));
    edge.g = wrapAdd(edge.g, wrapMul(edge.dg, n));
    edge.b = wrapAdd(edge.b, wrapMul(edge.db, n));
    edge.q = wrapAdd(edge.q, wrapMul(edge.dq, n));
}

// Ceiling of a 16.16 position: the first pixel row or column at or after it. The shift is
// arithmetic, so positions above or left of the view stay negative and are clipped, never
// wrapped to a column far to the right.
inline int32_t ceil16(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 0xFFFFu) >> 16;
}

// The columns [x0, x1) that a span row between the two edges covers inside a view of this
// width, and how many columns left of the view it starts (its values are advanced that many
// steps); the draw pass never reaches outside the view, this only keeps a fill inside it.
// False when the row draws nothing.
struct SpanColumns {
    int32_t x0, x1;
    uint32_t skip;
};
inline bool spanColumns(int32_t leftX, int32_t rightX, int32_t width, SpanColumns& span) {
    span.x0 = ceil16(leftX);
    span.x1 = ceil16(rightX);
    if (span.x1 > width) span.x1 = width;
    span.skip = 0;
    if (span.x0 < 0) {
        span.skip = static_cast<uint32_t>(-span.x0);
        span.x0 = 0;
    }
    return span.x1 - span.x0 > 0;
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
bool clipSpanRows(const model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t& y,
                  int32_t& rows);

// Gouraud spans: `rows` rows from pixel row y between the left and right records, with the
// per-pixel steps dr, dg, db, dq (16.16). Both records are advanced row by row.
void spanGouraud(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                 int32_t dr, int32_t dg, int32_t db, int32_t dq);
void spanGouraudAverage(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                        int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t dq);

// Textured spans: as above with the texel steps du, dv (16.16; the 8-bit integer part wraps)
// and a 256 x 256 plane of palette indices.
void spanTextured(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette);
void spanTexturedAdd(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette);
void spanTexturedKeyed(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette);

// A 16.16 light value (1.0 = 0x10000) as the fraction the pixel uses. The vertices are clamped
// below 1.0, but rounding in the steps can carry a value a little past 1.0 or below 0 along a
// span; it is held at the end of the range rather than wrapped round to the other end, which
// would put a black pixel in a fully lit area (or a bright one in a dark area).
inline uint32_t lightFraction(int32_t v) {
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

// Texel colour 0x00RRGGBB times the light fractions: (2 x C x (L >> 1)) >> 16 per channel.
inline uint32_t modulate(uint32_t texel, int32_t r, int32_t g, int32_t b) {
    const uint32_t lr = lightFraction(r) >> 1;
    const uint32_t lg = lightFraction(g) >> 1;
    const uint32_t lb = lightFraction(b) >> 1;
    const uint32_t cr = (texel >> 16) & 0xFFu;
    const uint32_t cg = (texel >> 8) & 0xFFu;
    const uint32_t cb = texel & 0xFFu;
    return (((2u * cr * lr) >> 16) << 16) | (((2u * cg * lg) >> 16) << 8) | ((2u * cb * lb) >> 16);
}

// --- Triangle set-up, shared by both fills -------------------------------------------------

// Attributes interpolated over a triangle, side by side in the order the set-up keeps them;
// the last lane is spare, so that the set-up works on whole pairs.
enum Attribute { kX, kU, kV, kR, kG, kB, kQ, kAttributes };
constexpr int kLanes = 8;

// One corner during set-up: its screen row position, its attributes in double precision (the
// 32-bit stores the fills make are done before they land here) and its pixel row.
struct Corner {
    double y;
    alignas(16) double a[kLanes];
    int32_t row;
};

// Writes pixelX, pixelY of the three vertices and returns them ordered top, middle, bottom by
// pixel row (equal rows keep their order).
void orderByRow(model::Vertex& a, model::Vertex& b, model::Vertex& c, model::Vertex*& top,
                model::Vertex*& middle, model::Vertex*& bottom);

// What a triangle's set-up hands to its spans: the per-pixel steps (16.16), and for each half
// with pixel rows, its first row, its row count and both edge records at that row.
struct SpanSetup {
    int32_t dr, dg, db, dq, du, dv;
    struct Half {
        int32_t y, rows;
        EdgeRecord left, right;
    };
    Half halves[2];
    int halfCount;
};

// The set-ups of the two fills, from the corners ordered by row. False when the triangle draws
// nothing (too small an area, no pixel row, or for the Gouraud fill too thin at the middle).
// The Gouraud set-up leaves u and v of the records and du, dv at 0.
//
// Both come in a plain scalar form, the reference, and an SSE2 form that runs the seven
// attributes two at a time; the forms give the same bits, since each lane goes through the same
// IEEE operations in the same order.
namespace scalar {
bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
}  // namespace scalar
#if defined(LOCKSTEP_HAVE_SSE2)
namespace sse2 {
bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
}  // namespace sse2
#endif
// The form the fills use.
bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);

}  // namespace raster
