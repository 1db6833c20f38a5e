// The textured spans eight cells at a time, for processors with AVX2. A row's cells are loaded
// under a mask of the columns the span covers, the texels and palette colours are gathered, the
// depth test and the colour key become lane masks, and the cells are stored back under the mask
// of drawn lanes: what the scalar spans do pixel by pixel, at once.
#include "raster/span_forms.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace raster::avx2 {

namespace {

enum class TexelOp { kReplace, kAdd, kKeyed };

#define LOCKSTEP_AVX2 __attribute__((target("avx2")))

// The pixels of a group of eight in the order the lanes hold them: 0 1 4 5 | 2 3 6 7. Both
// halves of a 256-bit register take part in every unpack, each with its own 128 bits, so in
// this order the unpack of depths and colours puts cells 0-3 in one register and 4-7 in the
// other, and the shuffle of loaded cells brings them back into it, with no lane crossing.
LOCKSTEP_AVX2 inline __m256i lanePixels() {
    return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}

// Per lane, the start value plus the lane's pixel x step (32-bit wrap-around).
LOCKSTEP_AVX2 inline __m256i laneSteps(uint32_t step) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(step)), lanePixels());
}

LOCKSTEP_AVX2 inline __m256i splat(uint32_t v) {
    return _mm256_set1_epi32(static_cast<int>(v));
}

// The modulated texel of every lane: each channel of the palette colour times the light
// fraction with its lowest bit dropped, high half: (2 C (L >> 1)) >> 16 of the scalar form. Red
// and blue share one multiply, red's fraction in the upper 16 bits of the lane beside blue's,
// so that red's product lands at bit 16 and blue's at bit 0.
LOCKSTEP_AVX2 inline __m256i modulateLanes(__m256i colour, __m256i r, __m256i g, __m256i b) {
    // Held within 0 .. 0xFFFF as lightFraction holds the scalar form's.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(0xFFFF);
    r = _mm256_min_epi32(_mm256_max_epi32(r, zero), full);
    g = _mm256_min_epi32(_mm256_max_epi32(g, zero), full);
    b = _mm256_min_epi32(_mm256_max_epi32(b, zero), full);
    const __m256i redBlue =
        _mm256_mulhi_epu16(_mm256_and_si256(colour, _mm256_set1_epi32(0x00FF00FF)),
                           _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), b),
                                            _mm256_set1_epi32(static_cast<int>(0xFFFEFFFEu))));
    const __m256i green =
        _mm256_mulhi_epu16(_mm256_and_si256(_mm256_srli_epi32(colour, 8), _mm256_set1_epi32(0xFF)),
                           _mm256_and_si256(g, _mm256_set1_epi32(0xFFFE)));
    return _mm256_or_si256(redBlue, _mm256_slli_epi32(green, 8));
}

// The eight cells from `cell` on, depth words and colour words apart in lane order, loading
// only the cells of the masks `low` and `high` (64-bit masks of cells 0-3 and 4-7).
struct Cells {
    __m256i depth, colour;
};

LOCKSTEP_AVX2 inline Cells loadCells(const engine::Cell* cell, __m256i low, __m256i high) {
    const auto* words = reinterpret_cast<const long long*>(cell);
    const __m256 a = _mm256_castsi256_ps(_mm256_maskload_epi64(words, low));       // cells 0-3
    const __m256 b = _mm256_castsi256_ps(_mm256_maskload_epi64(words + 4, high));  // cells 4-7
    // Even words are depths, odd words colours: per half, two cells of `a` then two of `b`.
    return {_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)),
            _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD))};
}

// The cells of the lanes of `draw` set to these depths and colours.
LOCKSTEP_AVX2 inline void storeCells(engine::Cell* cell, __m256i depth, __m256i colour,
                                     __m256i draw) {
    auto* words = reinterpret_cast<long long*>(cell);
    _mm256_maskstore_epi64(words, _mm256_unpacklo_epi32(draw, draw),
                           _mm256_unpacklo_epi32(depth, colour));
    _mm256_maskstore_epi64(words + 4, _mm256_unpackhi_epi32(draw, draw),
                           _mm256_unpackhi_epi32(depth, colour));
}

template <TexelOp kOp>
LOCKSTEP_AVX2 void spanRows(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                            int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du,
                            int32_t dv, int32_t dq, const uint8_t* texels,
                            const uint32_t* palette) {
    if (!clipSpanRows(view, left, right, y, rows)) return;
    const int32_t width = view.width;
    const uint32_t uStep = static_cast<uint32_t>(du);
    const uint32_t vStep = static_cast<uint32_t>(dv);
    const uint32_t rStep = static_cast<uint32_t>(dr);
    const uint32_t gStep = static_cast<uint32_t>(dg);
    const uint32_t bStep = static_cast<uint32_t>(db);
    const uint32_t qStep = static_cast<uint32_t>(dq);
    // Each lane's offset from the span's first pixel, and the advance of eight pixels.
    const __m256i uLanes = laneSteps(uStep), vLanes = laneSteps(vStep);
    const __m256i rLanes = laneSteps(rStep), gLanes = laneSteps(gStep);
    const __m256i bLanes = laneSteps(bStep), qLanes = laneSteps(qStep);
    const __m256i u8 = splat(uStep * 8), v8 = splat(vStep * 8), r8 = splat(rStep * 8);
    const __m256i g8 = splat(gStep * 8), b8 = splat(bStep * 8), q8 = splat(qStep * 8);
    const __m256i laneIndex = lanePixels();
    const __m256i texelRow = _mm256_set1_epi32(0xFF00);
    const __m256i texelColumn = _mm256_set1_epi32(0xFF);
    const __m256i wordColumn = _mm256_set1_epi32(0xFC);
    const __m256i byteBits = _mm256_set1_epi32(0x18);
    const __m256i zero = _mm256_setzero_si256();
    const auto* texelWords = reinterpret_cast<const int*>(texels);
    const auto* paletteWords = reinterpret_cast<const int*>(palette);

    // The records in locals (the cells written below cannot alias them), and each attribute's
    // eight lanes at the left edge, stepped row by row along with the edge.
    EdgeRecord l = left;
    EdgeRecord rEdge = right;
    __m256i uRow = _mm256_add_epi32(splat(static_cast<uint32_t>(l.u)), uLanes);
    __m256i vRow = _mm256_add_epi32(splat(static_cast<uint32_t>(l.v)), vLanes);
    __m256i rRow = _mm256_add_epi32(splat(static_cast<uint32_t>(l.r)), rLanes);
    __m256i gRow = _mm256_add_epi32(splat(static_cast<uint32_t>(l.g)), gLanes);
    __m256i bRow = _mm256_add_epi32(splat(static_cast<uint32_t>(l.b)), bLanes);
    __m256i qRow = _mm256_add_epi32(splat(static_cast<uint32_t>(l.q)), qLanes);
    const __m256i uDown = splat(static_cast<uint32_t>(l.du)),
                  vDown = splat(static_cast<uint32_t>(l.dv));
    const __m256i rDown = splat(static_cast<uint32_t>(l.dr)),
                  gDown = splat(static_cast<uint32_t>(l.dg));
    const __m256i bDown = splat(static_cast<uint32_t>(l.db)),
                  qDown = splat(static_cast<uint32_t>(l.dq));

    engine::Cell* row = view.rows[y];
    for (; rows > 0; --rows, row += width) {
        SpanColumns span;
        if (spanColumns(l.x, rEdge.x, width, span)) {
            const uint32_t skip = span.skip;
            __m256i u = uRow, v = vRow, r = rRow, g = gRow, b = bRow, q = qRow;
            if (skip != 0) {
                // Columns left of the view (never reached by the draw pass) are stepped over.
                u = _mm256_add_epi32(u, splat(uStep * skip));
                v = _mm256_add_epi32(v, splat(vStep * skip));
                r = _mm256_add_epi32(r, splat(rStep * skip));
                g = _mm256_add_epi32(g, splat(gStep * skip));
                b = _mm256_add_epi32(b, splat(bStep * skip));
                q = _mm256_add_epi32(q, splat(qStep * skip));
            }
            engine::Cell* cell = row + span.x0;
            for (int32_t remaining = span.x1 - span.x0; remaining > 0; remaining -= 8, cell += 8) {
                // Lanes past the span's end are neither read nor written.
                const __m256i inSpan =
                    _mm256_cmpgt_epi32(splat(static_cast<uint32_t>(remaining)), laneIndex);
                const Cells old = loadCells(cell, _mm256_unpacklo_epi32(inSpan, inSpan),
                                            _mm256_unpackhi_epi32(inSpan, inSpan));
                // The texels and colours are fetched for the whole span, hidden pixels too, so
                // that the fetches need not wait for the depth test: only the store does.
                // The texel's byte, from the aligned word that holds it (never past the
                // plane's last byte): the word's offset, row and column with the column's two
                // low bits dropped, and the byte's place in it, those two bits times eight.
                const __m256i wordAt =
                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 8), texelRow),
                                    _mm256_and_si256(_mm256_srli_epi32(u, 16), wordColumn));
                const __m256i byteShift = _mm256_and_si256(_mm256_srli_epi32(u, 13), byteBits);
                // Gathers without a mask: every lane's index lies in the plane or the palette,
                // and a masked gather is much slower than a plain one on some processors.
                const __m256i word = _mm256_i32gather_epi32(texelWords, wordAt, 1);
                const __m256i texel =
                    _mm256_and_si256(_mm256_srlv_epi32(word, byteShift), texelColumn);
                const __m256i colour = _mm256_i32gather_epi32(paletteWords, texel, 4);
                __m256i lit = modulateLanes(colour, r, g, b);
                __m256i draw = inSpan;
                if (kOp == TexelOp::kKeyed) {
                    draw = _mm256_andnot_si256(_mm256_cmpeq_epi32(texel, zero), draw);
                } else {
                    // q >= depth, unsigned: nearer pixels win, ties go to the later one.
                    const __m256i nearer = _mm256_cmpeq_epi32(_mm256_max_epu32(q, old.depth), q);
                    draw = _mm256_and_si256(nearer, draw);
                }
                if (kOp == TexelOp::kAdd) {
                    lit = _mm256_and_si256(_mm256_adds_epu8(old.colour, lit),
                                           _mm256_set1_epi32(0x00FFFFFF));
                }
                storeCells(cell, kOp == TexelOp::kKeyed ? old.depth : q, lit, draw);
                u = _mm256_add_epi32(u, u8);
                v = _mm256_add_epi32(v, v8);
                r = _mm256_add_epi32(r, r8);
                g = _mm256_add_epi32(g, g8);
                b = _mm256_add_epi32(b, b8);
                q = _mm256_add_epi32(q, q8);
            }
        }
        l.x = wrapAdd(l.x, l.dx);
        rEdge.x = wrapAdd(rEdge.x, rEdge.dx);
        l.u = wrapAdd(l.u, l.du);
        l.v = wrapAdd(l.v, l.dv);
        l.r = wrapAdd(l.r, l.dr);
        l.g = wrapAdd(l.g, l.dg);
        l.b = wrapAdd(l.b, l.db);
        l.q = wrapAdd(l.q, l.dq);
        uRow = _mm256_add_epi32(uRow, uDown);
        vRow = _mm256_add_epi32(vRow, vDown);
        rRow = _mm256_add_epi32(rRow, rDown);
        gRow = _mm256_add_epi32(gRow, gDown);
        bRow = _mm256_add_epi32(bRow, bDown);
        qRow = _mm256_add_epi32(qRow, qDown);
    }
    left = l;
    right = rEdge;
}

}  // namespace

void spanTextured(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette) {
    spanRows<TexelOp::kReplace>(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels,
                                palette);
}

void spanTexturedAdd(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    spanRows<TexelOp::kAdd>(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

void spanTexturedKeyed(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    spanRows<TexelOp::kKeyed>(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

}  // namespace raster::avx2

#else

// Without AVX2 the forms are never chosen; they fall back to the scalar ones.
namespace raster::avx2 {
void spanTextured(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette) {
    scalar::spanTextured(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}
void spanTexturedAdd(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    scalar::spanTexturedAdd(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}
void spanTexturedKeyed(engine::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    scalar::spanTexturedKeyed(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}
}  // namespace raster::avx2

#endif
