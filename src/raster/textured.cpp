// Affinely mapped, light-modulated triangles of textured meshes: opaque, added or colour-keyed.
#include <algorithm>
#include <cstring>

#include "base/fixed.h"
#include "base/pixel.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/span_forms.h"

namespace raster {

namespace scalar {

namespace {

enum class TexelOp { kReplace, kAdd, kKeyed };

using base::wrapAdd;

template <TexelOp kOp>
void spanRows(model::View& view, Span& span) {
    SpanRows& half = span.half;
    if (!clipSpanRows(view, half)) return;
    // The records in locals (the cells written below cannot alias them).
    EdgeRecord left = half.left;
    EdgeRecord right = half.right;
    const int32_t width = view.width;
    const uint8_t* const texels = span.texels;
    const uint32_t* const palette = span.palette;
    // The texel coordinates are 8.16 (base::texelIndex); all steps run unsigned, wrapping.
    const uint32_t uStep = static_cast<uint32_t>(span.step.du);
    const uint32_t vStep = static_cast<uint32_t>(span.step.dv);
    const uint32_t rStep = static_cast<uint32_t>(span.step.dr);
    const uint32_t gStep = static_cast<uint32_t>(span.step.dg);
    const uint32_t bStep = static_cast<uint32_t>(span.step.db);
    const uint32_t qStep = static_cast<uint32_t>(span.step.dq);
    model::Cell* row = view.rows[half.y];
    for (int32_t rows = half.rows; rows > 0; --rows, row += width) {
        SpanColumns columns;
        if (spanColumns(left.x, right.x, width, columns)) {
            const uint32_t skip = columns.skip;
            uint32_t u = static_cast<uint32_t>(left.u) + uStep * skip;
            uint32_t v = static_cast<uint32_t>(left.v) + vStep * skip;
            uint32_t r = static_cast<uint32_t>(left.r) + rStep * skip;
            uint32_t g = static_cast<uint32_t>(left.g) + gStep * skip;
            uint32_t b = static_cast<uint32_t>(left.b) + bStep * skip;
            uint32_t q = static_cast<uint32_t>(left.q) + qStep * skip;
            model::Cell* cell = row + columns.x0;
            model::Cell* const end = row + columns.x1;
            for (; cell != end;
                 ++cell, u += uStep, v += vStep, r += rStep, g += gStep, b += bStep, q += qStep) {
                // The keyed fill ignores depth; the others skip a hidden pixel before any
                // texture work.
                if (kOp != TexelOp::kKeyed && q < cell->depth) continue;
                const uint32_t texel = texels[base::texelIndex(u, v)];
                if (kOp == TexelOp::kKeyed && texel == 0) continue;
                uint32_t c = modulate(palette[texel], static_cast<int32_t>(r),
                                      static_cast<int32_t>(g), static_cast<int32_t>(b));
                if (kOp == TexelOp::kAdd) {
                    c = base::pixelAddSaturated<base::kColourBytes>(cell->colour, c);
                }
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
    half.left = left;
    half.right = right;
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

}  // namespace scalar

void findKeyBlocks(const uint8_t* texels, KeyBlocks& out) {
    constexpr int kSide = 1 << kKeyBlockShift;
    constexpr int kRow = 256;
    for (int r = 0; r < kKeyBlocks; ++r) {
        // Each block's eight texels of a row are one 64-bit word: a block is all key when the
        // words of its eight rows, or'ed, are 0.
        uint64_t any[kKeyBlocks] = {};
        for (int y = 0; y < kSide; ++y) {
            const uint8_t* row = texels + (r * kSide + y) * kRow;
            for (int c = 0; c < kKeyBlocks; ++c) {
                uint64_t word;
                std::memcpy(&word, row + c * kSide, sizeof word);
                any[c] |= word;
            }
        }
        uint32_t key = 0;
        for (int c = 0; c < kKeyBlocks; ++c) key |= uint32_t{any[c] == 0} << c;
        out.rows[r] = key;
    }
}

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
    c.a[kQ] = base::depthAt(v.camera.z);
    c.a[kAttributes] = 0.0;
    c.row = v.pixelY;
    return c;
}

using SpanTextured = void (*)(model::View&, Span&);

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
    return base::rgb(channel(colour.r), channel(colour.g), channel(colour.b));
}

const TexturedForms& texturedForms() {
    static const TexturedForms scalarForms{scalar::spanTextured, scalar::spanTexturedAdd,
                                           scalar::spanTexturedKeyed};
#if defined(LOCKSTEP_HAVE_AVX2)
    static const TexturedForms avx2Forms{avx2::spanTextured, avx2::spanTexturedAdd,
                                         avx2::spanTexturedKeyed};
#endif
    static const TexturedForms& forms = *base::chooseForm<const TexturedForms*>(
        &scalarForms, nullptr, LOCKSTEP_AVX2_FORM(&avx2Forms));
    return forms;
}

}  // namespace

void spanTextured(model::View& view, Span& span) {
    texturedForms().replace(view, span);
}

void spanTexturedAdd(model::View& view, Span& span) {
    texturedForms().add(view, span);
}

void spanTexturedKeyed(model::View& view, Span& span) {
    texturedForms().keyed(view, span);
}

void fillTexturedTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                          const model::Material& material) {
    fillTexturedTriangle(view, a, b, c, material, nullptr);
}

void fillTexturedTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                          const model::Material& material, const KeyBlocks* keyBlocks) {
    model::Vertex* top;
    model::Vertex* middle;
    model::Vertex* bottom;
    orderByRow(a, b, c, top, middle, bottom);

    const TexturedForms& forms = texturedForms();
    SpanTextured draw;
    switch (material.transparency) {
        case 0:
            draw = forms.replace;
            break;
        case 50:
            draw = forms.add;
            break;
        case 100:
            draw = forms.keyed;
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
        keyBlocks = nullptr;  // the plain plane has no key
        texels = plainTexels();
        std::fill_n(plainPalette, 256, colourWord(material.colour));
        palette = plainPalette;
    }
    if (draw != forms.keyed) keyBlocks = nullptr;
    for (int h = 0; h < setup.halfCount; ++h) {
        // A keyed half over nothing but holes is left out before any span work.
        if (keyBlocks != nullptr && keyedHalfEmpty(*keyBlocks, setup.halves[h], setup.step)) {
            continue;
        }
        Span span = spanOf(setup, h, texels, palette);
        draw(view, span);
    }
}

}  // namespace raster
