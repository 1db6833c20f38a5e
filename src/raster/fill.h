#pragma once
// What the triangle fills share: the edge record, the span routines and the floating-point
// set-up that feeds them. Internal to the rasterizers; the formats are base/fixed.h's.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/fixed.h"
#include "base/pixel.h"
#include "base/vector_forms.h"
#include "model/scene.h"
#include "model/view.h"

namespace raster {

// Edge state while walking rows. Every field is signed 16.16: x in pixels, u and v in texels,
// r, g, b in light units (1.0 = base::kFix16One), q the depth value. A plain value holds at the
// current row, its d-value is the change per row. The Gouraud fill leaves u, v, du and dv alone.
struct EdgeRecord {
    int32_t x, dx, u, v, du, dv, r, g, b, dr, dg, db, q, dq;
};

// A vertex colour or light at or above full is drawn as 0.9999: in 16.16 that is 0xFFF9, so the
// fraction that the spans keep never wraps to 0 at a vertex.
constexpr float kFullChannel = 0.9999f;

// Steps the interpolated values of a left edge n rows down (its x is the caller's): n adds of a
// step wrap to the same bits as one add of n times it.
inline void stepEdgeValues(EdgeRecord& edge, uint32_t n) {
    using base::wrapAdd;
    using base::wrapMul;
    edge.u = wrapAdd(edge.u, wrapMul(edge.du, n));
    edge.v = wrapAdd(edge.v, wrapMul(edge.dv, n));
    edge.r = wrapAdd(edge.r, wrapMul(edge.dr, n));
    edge.g = wrapAdd(edge.g, wrapMul(edge.dg, n));
    edge.b = wrapAdd(edge.b, wrapMul(edge.db, n));
    edge.q = wrapAdd(edge.q, wrapMul(edge.dq, n));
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
    span.x0 = base::fix16Ceil(leftX);
    span.x1 = base::fix16Ceil(rightX);
    if (span.x1 > width) span.x1 = width;
    span.skip = 0;
    if (span.x0 < 0) {
        span.skip = static_cast<uint32_t>(-span.x0);
        span.x0 = 0;
    }
    return span.x1 - span.x0 > 0;
}

// Clamp of a vertex colour channel into the range the 16-bit fraction lanes can carry.
inline float clampChannel(float c) {
    if (c >= 1.0f) return kFullChannel;
    if (c >= 0.0f) return c;
    return 0.0f;  // negative, or NaN
}

// Per-pixel steps along a row, signed 16.16: the light channels, the depth value and the texel
// coordinates (0 for the Gouraud fill).
struct RowSteps {
    int32_t dr, dg, db, dq, du, dv;
};

// The rows of one half of a triangle: its first pixel row, its row count and both edge
// records at that row.
struct SpanRows {
    int32_t y, rows;
    EdgeRecord left, right;
};

// Which 8 x 8 blocks of a texture plane hold nothing but the key (texel 0): bit c of rows[r] is
// set when texels 8c to 8c + 7 of rows 8r to 8r + 7 are all 0. The keyed pictures are mostly
// holes in wide patches; a half triangle whose texels all lie in such blocks draws nothing and
// is left out without a span.
constexpr int kKeyBlockShift = 3;  // 8 texels a side
constexpr int kKeyBlocks = 256 >> kKeyBlockShift;  // blocks along each side of the plane
struct KeyBlocks {
    uint32_t rows[kKeyBlocks];
};
static_assert(kKeyBlocks == 32, "a row of blocks is one 32-bit word");

// The key blocks of a 256 x 256 plane of texel indices.
void findKeyBlocks(const uint8_t* texels, KeyBlocks& out);

// True when every texel coordinate pair with u in [uLow, uHigh] and v in [vLow, vHigh] lies in a
// key block. The coordinates are 16.16 whole numbers, as the spans' wrapping sums would be
// without the wrap: a texel is the integer part modulo 256 (2^32 is a multiple of 2^24), so a
// block is the whole number from bit 19 up, modulo 32. False also when the columns span the
// whole plane (a texture that is all key is not worth a test of its own).
inline bool keyBlocksCover(const KeyBlocks& blocks, int64_t uLow, int64_t uHigh, int64_t vLow,
                           int64_t vHigh) {
    constexpr int kBlockBit = base::kTexelShift + kKeyBlockShift;
    constexpr int64_t kMostColumns = kKeyBlocks - 1;  // a column mask needs fewer than 32
    const int64_t firstColumn = uLow >> kBlockBit;
    const int64_t columns = (uHigh >> kBlockBit) - firstColumn + 1;
    const int64_t firstRow = vLow >> kBlockBit;
    const int64_t rows = std::min<int64_t>((vHigh >> kBlockBit) - firstRow + 1, kKeyBlocks);
    if (columns > kMostColumns) return false;
    const uint32_t mask = std::rotl((uint32_t{1} << columns) - 1,
                                    static_cast<int>(firstColumn & (kKeyBlocks - 1)));
    uint32_t key = mask;
    for (int64_t r = firstRow; r < firstRow + rows; ++r) key &= blocks.rows[r & (kKeyBlocks - 1)];
    return key == mask;
}

// True when every pixel of a half's rows samples key blocks only. Pixel j of a row (counted from
// the left edge, columns left of the view included) is at the left edge's values plus j steps,
// and j stays under the row's width rounded up; the width between the edges is linear in the
// row, so the widest row is the first or the last, and the four corners of the rows and
// offsets bound every coordinate. Rows and columns outside the view only widen the bound.
// False when unsure (edges whose sums would wrap).
inline bool keyedHalfEmpty(const KeyBlocks& blocks, const SpanRows& half, const RowSteps& step) {
    const EdgeRecord& l = half.left;
    const EdgeRecord& r = half.right;
    const int64_t last = int64_t{half.rows} - 1;
    const int64_t leftLast = l.x + last * l.dx;
    const int64_t rightLast = r.x + last * r.dx;
    constexpr int64_t kLow = INT32_MIN;
    constexpr int64_t kHigh = INT32_MAX;
    if (leftLast < kLow || leftLast > kHigh || rightLast < kLow || rightLast > kHigh) return false;
    const int64_t widest = std::max(int64_t{r.x} - l.x, rightLast - leftLast);
    const int64_t offsets = std::max<int64_t>(0, widest >> base::kFix16Shift);
    const auto range = [&](int32_t edge, int32_t down, int32_t along, int64_t& low, int64_t& high) {
        const int64_t a = edge;
        const int64_t b = a + last * down;
        const int64_t c = a + offsets * along;
        const int64_t d = b + offsets * along;
        low = std::min({a, b, c, d});
        high = std::max({a, b, c, d});
    };
    int64_t uLow, uHigh, vLow, vHigh;
    range(l.u, l.du, step.du, uLow, uHigh);
    range(l.v, l.dv, step.dv, vLow, vHigh);
    return keyBlocksCover(blocks, uLow, uHigh, vLow, vHigh);
}

// What a span routine draws: the rows between two edges, whose records it advances row by row
// (they end at the row after the last), the steps along a row, and for the textured spans the
// texture, a 256 x 256 plane of palette indices with its palette.
struct Span {
    SpanRows half;
    RowSteps step;
    const uint8_t* texels;
    const uint32_t* palette;
};

// The part of a span's rows that lies inside the cell buffer. Rows above the view are walked
// past (the edges stepped as if drawn), rows below it are dropped; within a row the spans do the
// same with columns. The draw pass keeps every vertex inside the view, so for its triangles none
// of this changes a pixel; for any other triangle it draws exactly the part that a larger buffer
// would show, and never writes outside the buffer.
bool clipSpanRows(const model::View& view, SpanRows& half);

// A textured triangle as raster.h's fillTexturedTriangle fills it, its keyed spans given the key
// blocks of the material's texture (nullptr: none known). The blocks must be those of the
// texture as it is now.
void fillTexturedTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                          const model::Material& material, const KeyBlocks* keyBlocks);

// Gouraud spans: the light channels, stepped along each row, as the colour; depth-tested. The
// average form mixes each drawn pixel half and half with the cell's colour.
void spanGouraud(model::View& view, Span& span);
void spanGouraudAverage(model::View& view, Span& span);

// Textured spans: the texel under each pixel (the 8-bit integer parts of u and v wrap), through
// the palette, times the light; opaque, added to the cell's colour, or colour-keyed.
void spanTextured(model::View& view, Span& span);
void spanTexturedAdd(model::View& view, Span& span);
void spanTexturedKeyed(model::View& view, Span& span);

// A 16.16 light value (1.0 = base::kFix16One) as the fraction the pixel uses. The vertices are
// clamped below 1.0, but rounding in the steps can carry a value a little past 1.0 or below 0 along
// a span; it is held at the end of the range rather than wrapped round to the other end, which
// would put a black pixel in a fully lit area (or a bright one in a dark area).
inline uint32_t lightFraction(int32_t v) {
    // The limit as a value, not the constant itself: a conditional between two lvalues is an
    // lvalue, which keeps the compiler from making the clamp branch-free.
    constexpr int32_t kMost = base::kFix16FractionMask;
    return static_cast<uint32_t>(v < 0 ? 0 : (v > kMost ? int32_t{kMost} : v));
}

// Texel colour 0x00RRGGBB times the light fractions: (2 x C x (L >> 1)) >> 16 per channel, the
// product of a byte and a 16-bit fraction back to a byte.
inline uint32_t modulate(uint32_t texel, int32_t r, int32_t g, int32_t b) {
    const uint32_t lr = lightFraction(r) >> 1;
    const uint32_t lg = lightFraction(g) >> 1;
    const uint32_t lb = lightFraction(b) >> 1;
    constexpr int kShift = base::kFix16Shift;
    return base::rgb((2u * base::redOf(texel) * lr) >> kShift,
                     (2u * base::greenOf(texel) * lg) >> kShift,
                     (2u * base::blueOf(texel) * lb) >> kShift);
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

// What a triangle's set-up hands to its spans: the steps along a row, and the rows of each
// half that has pixel rows.
struct SpanSetup {
    RowSteps step;
    SpanRows halves[2];
    int halfCount;
};

// The span of half h of a set-up, sampling texels through palette (nullptr for the Gouraud
// spans).
inline Span spanOf(const SpanSetup& setup, int h, const uint8_t* texels = nullptr,
                   const uint32_t* palette = nullptr) {
    return {setup.halves[h], setup.step, texels, palette};
}

// The set-ups of the two fills, from the corners ordered by row. False when the triangle draws
// nothing (too small an area, no pixel row, or for the Gouraud fill too thin at the middle).
// The Gouraud set-up leaves u and v of the records and du, dv at 0.
//
// Both come in a plain scalar form, the reference, an SSE2 form that runs the seven attributes
// two at a time and an AVX2 form that runs them four at a time; the forms give the same bits,
// since each lane goes through the same IEEE operations in the same order.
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
#if defined(LOCKSTEP_HAVE_AVX2)
namespace avx2 {
bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
}  // namespace avx2
#endif
// The form the fills use.
bool setUpGouraud(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);
bool setUpTextured(const Corner& t, const Corner& m, const Corner& l, SpanSetup& out);

}  // namespace raster
