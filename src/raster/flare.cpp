// Light flares of the draw pass.
#include "raster/flare.h"

#include <algorithm>

#include "base/fixed.h"
#include "base/pixel.h"
#include "raster/raster.h"

namespace raster {

uint32_t buildFlareRamp(uint32_t colour, uint32_t* ramp) {
    const uint32_t red = colour & 0xFFu;
    const uint32_t green = (colour >> 8) & 0xFFu;
    const uint32_t blue = (colour >> 16) & 0xFFu;
    const uint32_t brightest = std::max({red, green, blue});
    if (brightest == 0) return 0;
    // The hue at full strength; the brightness goes into the flare's size instead.
    const uint32_t r = red * 255u / brightest;
    const uint32_t g = green * 255u / brightest;
    const uint32_t b = blue * 255u / brightest;
    for (uint32_t i = 0; i < 256; ++i) {
        ramp[i] = base::rgb((i * r) >> 8, (i * g) >> 8, (i * b) >> 8);
    }
    return brightest;
}

namespace {

// Offsets into the flare image wrap within its plane.
constexpr uint32_t kFlarePlaneMask = kFlareSize * kFlareSize - 1;
// The image's side in 8.8 texel steps.
constexpr uint32_t kFlareSide88 = base::fix8FromInt(kFlareSize);

}  // namespace

void spanFlare(int32_t columns, int32_t rows, model::Cell* destination, const uint8_t* plane,
               uint32_t source, uint32_t fu, uint32_t du, uint32_t fv, uint32_t dv, int32_t stride,
               const uint32_t* ramp) {
    uint32_t v = fv;
    for (; rows > 0; --rows, destination += stride) {
        uint32_t u = fu;
        uint32_t offset = source;
        model::Cell* cell = destination;
        for (int32_t n = columns; n > 0; --n, ++cell) {
            const uint32_t tint = ramp[plane[offset & kFlarePlaneMask]];
            cell->colour = base::pixelScreen<base::kColourBytes>(cell->colour, tint);
            u += du;
            offset += base::fix8Whole(u);
            u = base::fix8Fraction(u);
        }
        v += dv;
        source += base::fix8Whole(v) * kFlareSize;
        v = base::fix8Fraction(v);
    }
}

void drawFlare(model::View& view, const uint8_t* pixels, int32_t cx, int32_t cy, float s,
               uint32_t colour, uint32_t depth) {
    if (pixels == nullptr || view.cells == nullptr) return;
    // Placement works in 64 bits so that no centre or size can overflow it; for every flare
    // that fits 32 bits the results are the same.
    const int64_t width = view.width;
    const int64_t height = std::min(view.height, static_cast<int32_t>(model::kMaxViewRows));
    if (width <= 0 || height <= 0) return;

    // The whole flare hides behind anything nearer at its centre. A centre off the view has
    // no cell to hide behind.
    if (cx >= 0 && cx < width && cy >= 0 && cy < height) {
        if (depth < view.cells[cy * width + cx].depth) return;
    }

    uint32_t ramp[256];
    const uint32_t brightest = buildFlareRamp(colour, ramp);
    if (brightest == 0) return;

    // The product of a float and a byte is exact in double, so the truncation sees the true
    // size. A size below one pixel, negative or NaN draws nothing.
    const double size = static_cast<double>(s) * brightest;
    if (!(size >= 1.0)) return;
    const int64_t n = size >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(size);
    const int64_t half = n >> 1;
    int64_t top = cy - half;
    const int64_t bottom = cy + half;
    int64_t left = cx - half;
    const int64_t right = cx + half;
    if (top > height - 2 || bottom <= 0 || right <= 0 || left > width - 2) return;

    int64_t columns = n;
    int64_t rows = n;
    if (right > width - 1) columns = n + width - right - 1;
    if (bottom > height - 1) rows = n + height - bottom - 1;

    // kFlareSize source texels over n pixels, in 8.8; the start fraction is the phase of the
    // block's first pixel relative to the centre.
    const uint32_t un = static_cast<uint32_t>(n);
    const uint32_t du = kFlareSide88 / un;
    const uint32_t dv = du;
    uint32_t fu = base::fix8Fraction((static_cast<uint32_t>(left - cx) * kFlareSide88) / un);
    uint32_t fv = base::fix8Fraction((static_cast<uint32_t>(top - cy) * kFlareSide88) / un);
    uint32_t source = 0;
    // A side cut by the view edge starts at the texel that edge falls on, not at texel 0.
    if (left < 0) {
        const double w = static_cast<double>(-left) * kFlareSize / static_cast<double>(n);
        const int64_t k = static_cast<int64_t>(w);
        columns += left;
        fu = base::fix8Fraction(static_cast<uint32_t>(static_cast<int32_t>(
            (w - static_cast<double>(k)) * static_cast<double>(base::kFix8One))));
        source += static_cast<uint32_t>(k);
        left = 0;
    }
    if (top < 0) {
        const double w = static_cast<double>(-top) * kFlareSize / static_cast<double>(n);
        const int64_t k = static_cast<int64_t>(w);
        rows += top;
        fv = base::fix8Fraction(static_cast<uint32_t>(static_cast<int32_t>(
            (w - static_cast<double>(k)) * static_cast<double>(base::kFix8One))));
        source += uint32_t{kFlareSize} * static_cast<uint32_t>(k);
        top = 0;
    }
    // The rules above keep the block inside the view; this holds it there for views too small
    // for them (a width or height of 1).
    columns = std::min(columns, width - left);
    rows = std::min(rows, height - top);
    if (columns <= 0 || rows <= 0) return;

    model::Cell* destination = view.cells + top * width + left;
    spanFlare(static_cast<int32_t>(columns), static_cast<int32_t>(rows), destination, pixels,
              source, fu, du, fv, dv, static_cast<int32_t>(width), ramp);
}

}  // namespace raster
