// The textured spans eight cells at a time, for processors with AVX2. A row's cells are loaded
// under a mask of the columns the span covers, the texels and palette colours are gathered, the
// depth test and the colour key become lane masks, and the cells are stored back under the mask
// of drawn lanes (the keyed op, which keeps depth, loads nothing and stores colour words only):
// what the scalar spans do pixel by pixel, at once. Rows of at most four pixels,
// most of those of the show's small and distant faces, share a group of eight with the next
// row when it is as short, so that the group's fixed cost is paid once for both.
#include "raster/span_forms.h"

#if defined(LOCKSTEP_HAVE_AVX2)
#include <immintrin.h>

#include "base/fixed.h"

namespace raster::avx2 {

namespace {

using base::wrapAdd;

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
    const __m256i full = _mm256_set1_epi32(base::kFix16FractionMask);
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

// The cells of a group, four from `a` on and four from `b` on (the next four of the row, or
// the next row's), depth words and colour words apart in lane order, loading only the cells of
// the masks `low` and `high` (64-bit masks of the cells of `a` and of `b`).
struct Cells {
    __m256i depth, colour;
};

LOCKSTEP_AVX2 inline Cells loadCells(const model::Cell* a, const model::Cell* b, __m256i low,
                                     __m256i high) {
    const __m256 first =
        _mm256_castsi256_ps(_mm256_maskload_epi64(reinterpret_cast<const long long*>(a), low));
    const __m256 second =
        _mm256_castsi256_ps(_mm256_maskload_epi64(reinterpret_cast<const long long*>(b), high));
    // Even words are depths, odd words colours: per half, two cells of `a` then two of `b`.
    return {_mm256_castps_si256(_mm256_shuffle_ps(first, second, 0x88)),
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0xDD))};
}

// The cells of the lanes of `draw` set to these depths and colours.
LOCKSTEP_AVX2 inline void storeCells(model::Cell* a, model::Cell* b, __m256i depth, __m256i colour,
                                     __m256i draw) {
    _mm256_maskstore_epi64(reinterpret_cast<long long*>(a), _mm256_unpacklo_epi32(draw, draw),
                           _mm256_unpacklo_epi32(depth, colour));
    _mm256_maskstore_epi64(reinterpret_cast<long long*>(b), _mm256_unpackhi_epi32(draw, draw),
                           _mm256_unpackhi_epi32(depth, colour));
}

// The colour words alone of the cells of the lanes of `draw`, their depth words untouched: the
// keyed op neither tests nor writes depth, so it needs no old cell and stores 32-bit words under
// a mask of the odd (colour) words of the drawn cells.
LOCKSTEP_AVX2 inline void storeColours(model::Cell* a, model::Cell* b, __m256i colour,
                                       __m256i draw) {
    const __m256i zero = _mm256_setzero_si256();
    _mm256_maskstore_epi32(reinterpret_cast<int*>(a), _mm256_unpacklo_epi32(zero, draw),
                           _mm256_unpacklo_epi32(colour, colour));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(b), _mm256_unpackhi_epi32(zero, draw),
                           _mm256_unpackhi_epi32(colour, colour));
}

// A group's attributes: each lane's values at its pixel.
struct Lanes {
    __m256i u, v, r, g, b, q;
};

LOCKSTEP_AVX2 inline void stepDown(EdgeRecord& l, EdgeRecord& r, Lanes& edge, const Lanes& down) {
    l.x = wrapAdd(l.x, l.dx);
    r.x = wrapAdd(r.x, r.dx);
    edge.u = _mm256_add_epi32(edge.u, down.u);
    edge.v = _mm256_add_epi32(edge.v, down.v);
    edge.r = _mm256_add_epi32(edge.r, down.r);
    edge.g = _mm256_add_epi32(edge.g, down.g);
    edge.b = _mm256_add_epi32(edge.b, down.b);
    edge.q = _mm256_add_epi32(edge.q, down.q);
}

// For a group shared by two rows (lanes 0 1 4 5 the first row's pixels 0 1 2 3, lanes 2 3 6 7
// the next row's), each lane's offset from the first row's span start, less its offset in a
// group of one row: what turns a row's lanes into the pair's.
LOCKSTEP_AVX2 inline __m256i pairLanes(uint32_t step, __m256i rowStep, __m256i rowLanes) {
    const __m256i pixels = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3);
    const __m256i secondRow = _mm256_setr_epi32(0, 0, -1, -1, 0, 0, -1, -1);
    return _mm256_sub_epi32(_mm256_add_epi32(_mm256_mullo_epi32(splat(step), pixels),
                                             _mm256_and_si256(rowStep, secondRow)),
                            rowLanes);
}

// Draws one group of eight lanes: cells `a` (lanes 0 1 4 5) and `b` (lanes 2 3 6 7), four
// each, only those of `inSpan` read and written.
template <TexelOp kOp>
LOCKSTEP_AVX2 inline void drawGroup(model::Cell* a, model::Cell* b, __m256i inSpan, const Lanes& at,
                                    const int* texelWords, const int* paletteWords) {
    // The depth-tested ops need the old cells; the keyed op writes colour words over them.
    Cells old{};
    if constexpr (kOp != TexelOp::kKeyed) {
        old = loadCells(a, b, _mm256_unpacklo_epi32(inSpan, inSpan),
                        _mm256_unpackhi_epi32(inSpan, inSpan));
    }
    // The texels and colours are fetched for every lane, hidden pixels too, so that the
    // fetches need not wait for the depth test: only the store does.
    // The texel's byte, from the aligned word that holds it (never past the plane's last
    // byte): the word's offset, row and column with the column's two low bits dropped, and the
    // byte's place in it, those two bits times eight.
    constexpr int kRowShift = base::kTexelShift - base::kTextureRowShift;
    constexpr uint32_t kRowMask = base::kTexelMask << base::kTextureRowShift;
    constexpr uint32_t kWordColumnMask = base::kTexelMask & ~3u;
    const __m256i wordAt = _mm256_or_si256(
        _mm256_and_si256(_mm256_srli_epi32(at.v, kRowShift), splat(kRowMask)),
        _mm256_and_si256(_mm256_srli_epi32(at.u, base::kTexelShift), splat(kWordColumnMask)));
    const __m256i byteShift =
        _mm256_and_si256(_mm256_srli_epi32(at.u, base::kTexelShift - 3), splat(3u << 3));
    // Gathers without a mask: every lane's index lies in the plane or the palette, and a
    // masked gather is much slower than a plain one on some processors.
    const __m256i word = _mm256_i32gather_epi32(texelWords, wordAt, 1);
    const __m256i texel =
        _mm256_and_si256(_mm256_srlv_epi32(word, byteShift), splat(base::kTexelMask));
    if constexpr (kOp == TexelOp::kKeyed) {
        // Texel 0 is the key: those pixels keep their cell. The keyed pictures are mostly
        // holes, in wide patches: half their groups have no drawn lane and end here, before
        // the palette gather.
        const __m256i draw =
            _mm256_andnot_si256(_mm256_cmpeq_epi32(texel, _mm256_setzero_si256()), inSpan);
        if (_mm256_testz_si256(draw, draw)) return;
        const __m256i colour = _mm256_i32gather_epi32(paletteWords, texel, 4);
        storeColours(a, b, modulateLanes(colour, at.r, at.g, at.b), draw);
    } else {
        const __m256i colour = _mm256_i32gather_epi32(paletteWords, texel, 4);
        __m256i lit = modulateLanes(colour, at.r, at.g, at.b);
        // q >= depth, unsigned: nearer pixels win, ties go to the later one.
        const __m256i nearer = _mm256_cmpeq_epi32(_mm256_max_epu32(at.q, old.depth), at.q);
        const __m256i draw = _mm256_and_si256(nearer, inSpan);
        // base::pixelAddSaturated over the colour bytes; the top byte is left 0.
        if constexpr (kOp == TexelOp::kAdd) {
            lit =
                _mm256_and_si256(_mm256_adds_epu8(old.colour, lit), _mm256_set1_epi32(0x00FFFFFF));
        }
        storeCells(a, b, at.q, lit, draw);
    }
}

template <TexelOp kOp>
LOCKSTEP_AVX2 void spanRows(model::View& view, Span& whole) {
    SpanRows& half = whole.half;
    if (!clipSpanRows(view, half)) return;
    const int32_t width = view.width;
    const int32_t rows = half.rows;
    const uint32_t uStep = static_cast<uint32_t>(whole.step.du);
    const uint32_t vStep = static_cast<uint32_t>(whole.step.dv);
    const uint32_t rStep = static_cast<uint32_t>(whole.step.dr);
    const uint32_t gStep = static_cast<uint32_t>(whole.step.dg);
    const uint32_t bStep = static_cast<uint32_t>(whole.step.db);
    const uint32_t qStep = static_cast<uint32_t>(whole.step.dq);
    const auto* texelWords = reinterpret_cast<const int*>(whole.texels);
    const auto* paletteWords = reinterpret_cast<const int*>(whole.palette);

    // The records in locals (the cells written below cannot alias them).
    EdgeRecord l = half.left;
    EdgeRecord rEdge = half.right;
    // Each lane's offset from a span's first pixel, and the advance of eight pixels.
    const Lanes offsets = {laneSteps(uStep), laneSteps(vStep), laneSteps(rStep),
                           laneSteps(gStep), laneSteps(bStep), laneSteps(qStep)};
    const Lanes advance = {splat(uStep * 8), splat(vStep * 8), splat(rStep * 8),
                           splat(gStep * 8), splat(bStep * 8), splat(qStep * 8)};
    const Lanes down = {splat(static_cast<uint32_t>(l.du)), splat(static_cast<uint32_t>(l.dv)),
                        splat(static_cast<uint32_t>(l.dr)), splat(static_cast<uint32_t>(l.dg)),
                        splat(static_cast<uint32_t>(l.db)), splat(static_cast<uint32_t>(l.dq))};
    // Two short rows share a group: the first row's pixels 0-3 in the lanes of cells `a`, the
    // next row's in those of `b`, one edge step further down. These are the differences from
    // the one-row lanes.
    const __m256i pairPixels = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3);
    const Lanes pair = {pairLanes(uStep, down.u, offsets.u), pairLanes(vStep, down.v, offsets.v),
                        pairLanes(rStep, down.r, offsets.r), pairLanes(gStep, down.g, offsets.g),
                        pairLanes(bStep, down.b, offsets.b), pairLanes(qStep, down.q, offsets.q)};
    const __m256i laneIndex = lanePixels();

    // Each attribute's eight lanes at the left edge, stepped row by row along with the edge.
    Lanes edge = {_mm256_add_epi32(splat(static_cast<uint32_t>(l.u)), offsets.u),
                  _mm256_add_epi32(splat(static_cast<uint32_t>(l.v)), offsets.v),
                  _mm256_add_epi32(splat(static_cast<uint32_t>(l.r)), offsets.r),
                  _mm256_add_epi32(splat(static_cast<uint32_t>(l.g)), offsets.g),
                  _mm256_add_epi32(splat(static_cast<uint32_t>(l.b)), offsets.b),
                  _mm256_add_epi32(splat(static_cast<uint32_t>(l.q)), offsets.q)};

    model::Cell* row = view.rows[half.y];
    for (int32_t done = 0; done < rows;) {
        SpanColumns span;
        const int32_t count = spanColumns(l.x, rEdge.x, width, span) ? span.x1 - span.x0 : 0;
        if (count <= 4 && span.skip == 0 && rows - done >= 2) {
            // Short spans, which most rows of small and thin triangles are: when the next row's
            // is short too, both take one group.
            SpanColumns next;
            const int32_t nextCount =
                spanColumns(wrapAdd(l.x, l.dx), wrapAdd(rEdge.x, rEdge.dx), width, next)
                    ? next.x1 - next.x0
                    : 0;
            if (nextCount <= 4 && next.skip == 0) {
                if ((count | nextCount) != 0) {
                    // Each lane's row length: count count next next, twice.
                    const __m128i both = _mm_insert_epi32(_mm_cvtsi32_si128(count), nextCount, 1);
                    const __m256i inSpan = _mm256_cmpgt_epi32(
                        _mm256_broadcastsi128_si256(_mm_unpacklo_epi32(both, both)), pairPixels);
                    const Lanes at = {
                        _mm256_add_epi32(edge.u, pair.u), _mm256_add_epi32(edge.v, pair.v),
                        _mm256_add_epi32(edge.r, pair.r), _mm256_add_epi32(edge.g, pair.g),
                        _mm256_add_epi32(edge.b, pair.b), _mm256_add_epi32(edge.q, pair.q)};
                    // An empty row's cells are none of the lanes; its first cell only gives
                    // the loads and stores an address in the buffer.
                    drawGroup<kOp>(count != 0 ? row + span.x0 : row,
                                   nextCount != 0 ? row + width + next.x0 : row + width, inSpan, at,
                                   texelWords, paletteWords);
                }
                stepDown(l, rEdge, edge, down);
                stepDown(l, rEdge, edge, down);
                done += 2;
                row += 2 * width;
                continue;
            }
        }
        if (count > 0) {
            Lanes at = edge;
            const uint32_t skip = span.skip;
            if (skip != 0) {
                // Columns left of the view (never reached by the draw pass) are stepped over.
                at.u = _mm256_add_epi32(at.u, splat(uStep * skip));
                at.v = _mm256_add_epi32(at.v, splat(vStep * skip));
                at.r = _mm256_add_epi32(at.r, splat(rStep * skip));
                at.g = _mm256_add_epi32(at.g, splat(gStep * skip));
                at.b = _mm256_add_epi32(at.b, splat(bStep * skip));
                at.q = _mm256_add_epi32(at.q, splat(qStep * skip));
            }
            model::Cell* cell = row + span.x0;
            for (int32_t remaining = count; remaining > 0; remaining -= 8, cell += 8) {
                // Lanes past the span's end are neither read nor written.
                const __m256i inSpan =
                    _mm256_cmpgt_epi32(splat(static_cast<uint32_t>(remaining)), laneIndex);
                drawGroup<kOp>(cell, cell + 4, inSpan, at, texelWords, paletteWords);
                at.u = _mm256_add_epi32(at.u, advance.u);
                at.v = _mm256_add_epi32(at.v, advance.v);
                at.r = _mm256_add_epi32(at.r, advance.r);
                at.g = _mm256_add_epi32(at.g, advance.g);
                at.b = _mm256_add_epi32(at.b, advance.b);
                at.q = _mm256_add_epi32(at.q, advance.q);
            }
        }
        stepDown(l, rEdge, edge, down);
        ++done;
        row += width;
    }
    // The records leave as the scalar form leaves them, every row stepped.
    stepEdgeValues(l, static_cast<uint32_t>(rows));
    half.left = l;
    half.right = rEdge;
}

}  // namespace

void spanTextured(model::View& view, Span& span) {
    spanRows<TexelOp::kReplace>(view, span);
}

void spanTexturedAdd(model::View& view, Span& span) {
    spanRows<TexelOp::kAdd>(view, span);
}

void spanTexturedKeyed(model::View& view, Span& span) {
    spanRows<TexelOp::kKeyed>(view, span);
}

}  // namespace raster::avx2

#endif
