// Affinely mapped, light-modulated triangles of textured meshes: opaque, added or colour-keyed.
#include <algorithm>

#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/span_forms.h"

namespace raster {

namespace scalar {

namespace {

enum class TexelOp { kReplace, kAdd, kKeyed };

// Per-channel min(255, a + b).
inline uint32_t addSaturate(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
        if (sum > 0xFFu) sum = 0xFFu;
        out |= sum << shift;
    }
    return out;
}

template <TexelOp kOp>
void spanRows(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
              int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
              const uint8_t* texels, const uint32_t* palette) {
    if (!clipSpanRows(view, left, right, y, rows)) return;
    const int32_t width = view.width;
    // Texel coordinates are 8.16 inside 32-bit words: the column is bits 16-23, and the bits
    // above it only ever hold carries that the mask drops, which is the wrap at 256.
    const uint32_t uStep = static_cast<uint32_t>(du);
    const uint32_t vStep = static_cast<uint32_t>(dv);
    const uint32_t rStep = static_cast<uint32_t>(dr);
    const uint32_t gStep = static_cast<uint32_t>(dg);
    const uint32_t bStep = static_cast<uint32_t>(db);
    const uint32_t qStep = static_cast<uint32_t>(dq);
    model::Cell* row = view.rows[y];
    for (; rows > 0; --rows, row += width) {
        SpanColumns span;
        if (spanColumns(left.x, right.x, width, span)) {
            const uint32_t skip = span.skip;
            uint32_t u = static_cast<uint32_t>(left.u) + uStep * skip;
            uint32_t v = static_cast<uint32_t>(left.v) + vStep * skip;
            uint32_t r = static_cast<uint32_t>(left.r) + rStep * skip;
            uint32_t g = static_cast<uint32_t>(left.g) + gStep * skip;
            uint32_t b = static_cast<uint32_t>(left.b) + bStep * skip;
            uint32_t q = static_cast<uint32_t>(left.q) + qStep * skip;
            model::Cell* cell = row + span.x0;
            model::Cell* const end = row + span.x1;
            for (; cell != end;
                 ++cell, u += uStep, v += vStep, r += rStep, g += gStep, b += bStep, q += qStep) {
                // The keyed fill ignores depth; the others skip a hidden pixel before any
                // texture work.
                if (kOp != TexelOp::kKeyed && q < cell->depth) continue;
                const uint32_t texel = texels[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)];
                if (kOp == TexelOp::kKeyed && texel == 0) continue;
                uint32_t c = modulate(palette[texel], static_cast<int32_t>(r),
                                      static_cast<int32_t>(g), static_cast<int32_t>(b));
                if (kOp == TexelOp::kAdd) c = addSaturate(cell->colour, c);
                if (kOp != TexelOp::kKeyed) cell->depth = q;
                cell->colour = c;
            }
        }
        left.x = wrapAdd(left.x, left.dx);
        right.x = wrapAdd(right.x, right.dx);
        left.u = wrapAdd(left.u, left.du);
        left.v = wrapAdd(left.v, left.dv);
        left.r = wrapAdd(left.r, left.dr);
        left.g = wrapAdd(left.g, left.dg);
        left.b = wrapAdd(left.b, left.db);
        left.q = wrapAdd(left.q, left.dq);
    }
}

}  // namespace

void spanTextured(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette) {
    spanRows<TexelOp::kReplace>(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels,
                                palette);
}

void spanTexturedAdd(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    spanRows<TexelOp::kAdd>(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

void spanTexturedKeyed(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    spanRows<TexelOp::kKeyed>(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

}  // namespace scalar

namespace {

Corner texturedCorner(const model::Vertex& v, const model::Material& material) {
    Corner c;
    c.y = v.screenY;
    c.a[kX] = v.screenX;
    c.a[kU] = static_cast<double>(v.u) * material.textureWidth;
    c.a[kV] = static_cast<double>(v.v) * material.textureHeight;
    c.a[kR] = clampChannel(v.light.x);
    c.a[kG] = clampChannel(v.light.y);
    c.a[kB] = clampChannel(v.light.z);
    c.a[kQ] = 32767.0f / v.camera.z;
    c.a[kAttributes] = 0.0;
    c.row = v.pixelY;
    return c;
}

using SpanTextured = void (*)(model::View&, EdgeRecord&, EdgeRecord&, int32_t, int32_t, int32_t,
                              int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                              const uint32_t*);

// The three pixel operations in the form this processor runs best.
struct TexturedForms {
    SpanTextured replace, add, keyed;
};

// The plane a face without texels samples: every texel index 1, never the key 0. Built once;
// the spans read whole aligned words of it.
const uint8_t* plainTexels() {
    struct Plane {
        alignas(64) uint8_t texels[model::kTextureSlotBytes];
        Plane() { std::fill_n(texels, model::kTextureSlotBytes, uint8_t{1}); }
    };
    static const Plane plane;
    return plane.texels;
}

// A material colour (1.0 = full) as a palette word 0x00RRGGBB, each channel rounded to the
// nearest of 0 to 255; out-of-range values and NaN end at the limits (NaN as 0).
uint32_t colourWord(const model::Colour& colour) {
    const auto channel = [](float value) -> uint32_t {
        if (!(value > 0.0f)) return 0;
        if (value >= 1.0f) return 255;
        return static_cast<uint32_t>(value * 255.0f + 0.5f);
    };
    return channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
}

const TexturedForms& texturedForms() {
    static const TexturedForms scalarForms{scalar::spanTextured, scalar::spanTexturedAdd,
                                           scalar::spanTexturedKeyed};
    static const TexturedForms avx2Forms{avx2::spanTextured, avx2::spanTexturedAdd,
                                         avx2::spanTexturedKeyed};
    static const TexturedForms& forms = *base::chooseForm<const TexturedForms*>(
        &scalarForms, nullptr, LOCKSTEP_AVX2_FORM(&avx2Forms));
    return forms;
}

}  // namespace

void spanTextured(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette) {
    texturedForms().replace(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

void spanTexturedAdd(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    texturedForms().add(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

void spanTexturedKeyed(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette) {
    texturedForms().keyed(view, left, right, y, rows, dr, dg, db, du, dv, dq, texels, palette);
}

void fillTexturedTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                          const model::Material& material) {
    model::Vertex* top;
    model::Vertex* middle;
    model::Vertex* bottom;
    orderByRow(a, b, c, top, middle, bottom);

    const TexturedForms& forms = texturedForms();
    SpanTextured span;
    switch (material.transparency) {
        case 0:
            span = forms.replace;
            break;
        case 50:
            span = forms.add;
            break;
        case 100:
            span = forms.keyed;
            break;
        default:
            return;  // not a fill mode: the face is invisible
    }

    const Corner t = texturedCorner(*top, material);
    const Corner m = texturedCorner(*middle, material);
    const Corner l = texturedCorner(*bottom, material);
    SpanSetup setup;
    if (!setUpTextured(t, m, l, setup)) return;

    // A material whose texture never loaded has nothing to sample: its faces are filled as if
    // their texture were all of the material's own colour, under an index that is not the key,
    // so that each transparency draws as it would with the texture.
    const uint8_t* texels = material.texels;
    const uint32_t* palette = material.palette;
    uint32_t plainPalette[256];
    if (texels == nullptr) {
        texels = plainTexels();
        std::fill_n(plainPalette, 256, colourWord(material.colour));
        palette = plainPalette;
    }
    for (int h = 0; h < setup.halfCount; ++h) {
        SpanSetup::Half& half = setup.halves[h];
        span(view, half.left, half.right, half.y, half.rows, setup.dr, setup.dg, setup.db, setup.du,
             setup.dv, setup.dq, texels, palette);
    }
}

}  // namespace raster
