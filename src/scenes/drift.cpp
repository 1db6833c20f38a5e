// Entry 3, the drifting flares (ticks 2980 to 3669). Every position, size and radius follows
// from the counted tick alone, so the animation is the same at any frame rate.
#include "scenes/drift.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/extended.h"
#include "base/frame.h"
#include "base/pixel.h"
#include "effects/pixels.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "runtime/start.h"
#include "scenes/picture_forms.h"
#include "scenes/ripple_field.h"
#include "scenes/scenes.h"

namespace scenes::drift {

State state{0, 0, 50};

namespace {

constexpr double kPi = 3.14159265358979323846;  // the C library's M_PI, a double
constexpr int kSpriteColumns = 120;
constexpr int kSpriteRows = 88;
constexpr int kLastColumn = base::kFrameWidth - 1;
constexpr int kLastRow = base::kFrameHeight - 1;
constexpr int kMaxSpan = 255;  // dimSpan counts in a byte
// A sprite row reads image columns 0..120: the last can round up to the next row's first pixel.
constexpr int kLitColumns = kSpriteColumns + 1;

inline int truncInt(base::Extended v) {
    return static_cast<int>(v);
}

// One span of a disc, skipped and clipped as the disc routine does it; no span reaches column
// 319. A span that clipping leaves empty is skipped rather than handed on as a count.
void dimRow(uint32_t* frame, int y, int x0, int width) {
    if (width == 0 || y < 0 || y > kLastRow || x0 > kLastColumn) return;
    if (x0 < 0) {
        width += x0;
        x0 = 0;
    }
    if (x0 + width > kLastColumn) width = kLastColumn - x0;
    uint32_t* span = frame + y * base::kFrameWidth + x0;
    while (width > 0) {
        const int n = std::min(width, kMaxSpan);
        effects::dimSpan(span, static_cast<uint32_t>(n));
        span += n;
        width -= n;
    }
}

}  // namespace

void tick() {
    const uint32_t u = state.lastTick;
    if (u > kFadeAfter) state.fadeAmount += 2;
    state.fadeAmount = std::min(state.fadeAmount, kMaxFadeAmount);
    if (u > kFadeAfter && (u & 1) == 0 && state.discSize != 0) --state.discSize;
}

void findLitColumns(const SpriteImage& image, std::vector<uint8_t>& from,
                    std::vector<uint8_t>& to) {
    from.clear();
    to.clear();
    if (image.pixels == nullptr || image.count == 0) return;
    // Every row a sprite can reach: 88 rows stepped over, and the one the last step lands on.
    const size_t last = image.count - 1;
    for (size_t row = 0; row <= kSpriteRows; ++row) {
        int first = kLitColumns, end = 0;
        for (int c = 0; c < kLitColumns; ++c) {
            if (image.pixels[std::min(row * kSpriteColumns + static_cast<size_t>(c), last)] == 0)
                continue;
            first = std::min(first, c);
            end = c + 1;
        }
        from.push_back(static_cast<uint8_t>(end == 0 ? 0 : first));
        to.push_back(static_cast<uint8_t>(end));
    }
}

namespace scalar {

void blendSpriteRow(uint32_t* out, const uint32_t* pixels, size_t index, size_t last,
                    const int32_t* offsets, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t t = pixels[std::min(index + static_cast<size_t>(offsets[i]), last)];
        if (t != 0) out[i] = base::pixelScreen(out[i], t);  // only lightens the frame
    }
}

}  // namespace scalar

namespace {

using BlendSpriteRow = void (*)(uint32_t*, const uint32_t*, size_t, size_t, const int32_t*, int);

BlendSpriteRow blendSpriteRow() {
    static const BlendSpriteRow form = base::chooseForm<BlendSpriteRow>(
        scalar::blendSpriteRow, LOCKSTEP_SSE2_FORM(sse2::blendSpriteRow),
        LOCKSTEP_AVX2_FORM(avx2::blendSpriteRow));
    return form;
}

}  // namespace

void drawSprite(uint32_t* frame, const SpriteImage& image, int cx, int cy, int w, int h) {
    if (image.pixels == nullptr || image.count == 0 || w <= 0 || h <= 0) return;
    const int hw = w >> 1;
    const int hh = h >> 1;
    int top = cy - hh;
    const int bottom = cy + hh;
    int left = cx - hw;
    const int right = cx + hw;
    if (top > kLastRow - 1 || bottom <= 0 || right <= 0 || left > kLastColumn - 1) return;
    int dw = w;
    int dh = h;
    if (right > kLastColumn) dw = w + kLastColumn - right;
    if (bottom > kLastRow) dh = h + kLastRow - bottom;

    // Steps and start fractions in 1/256 texel: 120 columns over w pixels, 88 rows over h.
    const uint32_t uw = static_cast<uint32_t>(w);
    const uint32_t uh = static_cast<uint32_t>(h);
    const uint32_t xstep = (kSpriteColumns * 256u) / uw;
    const uint32_t ystep = (kSpriteRows * 256u) / uh;
    uint32_t xfrac = ((kSpriteColumns * 256u * static_cast<uint32_t>(left - cx)) / uw) & 0xFF;
    uint32_t yfrac = ((kSpriteRows * 256u * static_cast<uint32_t>(top - cy)) / uh) & 0xFF;
    size_t column = 0;
    size_t row = 0;
    // Clipped edges start the image by the texels they hide, fraction included, so the
    // visible part does not jump as the sprite crosses the edge.
    if (left < 0) {
        const base::Extended o = static_cast<base::Extended>(-left) * kSpriteColumns / w;
        dw += left;
        column = static_cast<size_t>(o);
        xfrac = static_cast<uint32_t>((o - base::trunc(o)) * 256);
        left = 0;
    }
    if (top < 0) {
        const base::Extended o = static_cast<base::Extended>(-top) * kSpriteRows / h;
        dh += top;
        row = static_cast<size_t>(o);
        yfrac = static_cast<uint32_t>((o - base::trunc(o)) * 256);
        top = 0;
    }
    if (dw <= 0) return;

    // Every row walks the image's columns alike: the column of each drawn pixel, relative to
    // the row's first, is found once, and for each image column the first pixel that shows it
    // or a later one.
    int32_t offsets[base::kFrameWidth];
    int firstShowing[kLitColumns + 1];
    int nextColumn = 0;
    uint32_t acc = xfrac;
    int32_t offset = 0;
    for (int i = 0; i < dw; ++i) {
        offsets[i] = offset;
        const size_t shown = column + static_cast<size_t>(offset);
        while (nextColumn <= kLitColumns && static_cast<size_t>(nextColumn) <= shown)
            firstShowing[nextColumn++] = i;
        acc += xstep;
        offset += static_cast<int32_t>(acc >> 8);
        acc &= 0xFF;
    }
    while (nextColumn <= kLitColumns) firstShowing[nextColumn++] = dw;

    // The last texel of a row can round up to column 120, the next row's first pixel; an
    // image shorter than the rows a sprite maps repeats its last pixel instead of being
    // read past its end.
    const BlendSpriteRow blend = blendSpriteRow();
    const size_t last = image.count - 1;
    uint32_t* out = frame + top * base::kFrameWidth + left;
    uint32_t yacc = yfrac;
    for (int j = 0; j < dh; ++j, out += base::kFrameWidth) {
        int from = 0;
        int to = dw;
        if (row < static_cast<size_t>(image.litRowCount)) {
            from = firstShowing[image.litFrom[row]];
            to = firstShowing[image.litTo[row]];
        }
        if (to > from) {
            blend(out + from, image.pixels, row * kSpriteColumns + column, last, offsets + from,
                  to - from);
        }
        yacc += ystep;
        row += yacc >> 8;
        yacc &= 0xFF;
    }
}

void dimDisc(uint32_t* frame, int cx, int cy, int radius) {
    if (radius <= 1) return;
    for (int n = radius; n >= 1; --n) {
        const int e = truncInt(base::sqrt(static_cast<base::Extended>(radius * radius - n * n)));
        dimRow(frame, cy + n, cx - e, 2 * e);
        dimRow(frame, cy - n, cx - e, 2 * e);
    }
    dimRow(frame, cy, cx - radius + 1, 2 * radius - 2);
}

void darkenOwed(const SpriteImage& a, const SpriteImage& b) {
    if (state.fadeAmount == 0) return;
    for (const SpriteImage* image : {&a, &b}) {
        if (image->pixels == nullptr) continue;
        effects::darkenBlock(reinterpret_cast<uint8_t*>(image->pixels), state.fadeAmount,
                             image->count * 4);
    }
    state.fadeAmount = 0;
}

void drawFrame(uint32_t* frame, const uint32_t* backdrop, const SpriteImage& a,
               const SpriteImage& b) {
    darkenOwed(a, b);
    drawPicture(frame, backdrop, a, b);
}

void drawPicture(uint32_t* frame, const uint32_t* backdrop, const SpriteImage& a,
                 const SpriteImage& b) {
    std::copy_n(backdrop, base::kFramePixels, frame);

    const uint32_t u = state.lastTick;
    // Positions in extended precision from a 32-bit float time; 3.14 is the constant written,
    // not pi.
    float s = static_cast<float>(2 * u);
    for (int k = 0; k < 10; ++k) {
        const base::Extended angle = 3.14 * static_cast<base::Extended>(s);
        const base::Extended beat = angle / 560;
        drawSprite(frame, a, truncInt(base::sin(angle / 350) * 45 + 160),
                   truncInt(base::cos(angle / 440) * 45 + 120),
                   truncInt(base::cos(beat) * 80 + 150), truncInt(base::cos(beat) * 50 + 120));
        s = static_cast<float>(s + 120.0f);
    }
    s = static_cast<float>(4 * u);
    for (int k = 0; k < 12; ++k) {
        const base::Extended angle = -(static_cast<base::Extended>(s) * kPi);
        const base::Extended beat = angle / 160;
        drawSprite(frame, b, truncInt(base::sin(angle / 150) * 45 + 160),
                   truncInt(base::cos(angle / 140) * 45 + 120),
                   truncInt(base::cos(beat) * 80 + 150), truncInt(base::cos(beat) * 50 + 120));
        s = static_cast<float>(s + 96.0f);
    }
    s = static_cast<float>(u);
    for (int k = 0; k < 7; ++k) {
        const base::Extended angle = -(static_cast<base::Extended>(s) * kPi);
        const base::Extended beat = angle / 160;
        const int size = state.discSize;
        dimDisc(frame, truncInt(base::sin(angle / 350) * 100 + 160),
                truncInt(base::cos(angle / 240) * 100 + 120),
                truncInt(size + (size >> 1) * base::cos(beat)));
        s = static_cast<float>(s + 96.0f);
    }
}

}  // namespace scenes::drift

namespace scenes {

namespace {

drift::SpriteImage spriteOf(runtime::Picture which) {
    assets::Image& image = runtime::picture(which);
    // Rows of 120 pixels are the only form the sprite steps can walk.
    if (!isTruecolour(image) || image.width != 120) {
        reportPictureForm(image, runtime::pictureFile(which), "truecolour 120 pixels wide",
                          "the sprite is not drawn");
        return {nullptr, 0};
    }
    return {reinterpret_cast<uint32_t*>(image.pixels.data()), image.pixels.size() / 4};
}

}  // namespace

void drift::gatherPictures(Pictures& pictures) {
    pictures.backdrop.resize(base::kFramePixels);
    const assets::Image& backdropImage = runtime::picture(runtime::Picture::Pozadie1);
    if (!fitTruecolour(backdropImage, base::kFrameWidth, base::kFrameHeight,
                       pictures.backdrop.data())) {
        reportPictureForm(backdropImage, "pozadie1.png", "320 x 240 truecolour",
                          "showing what fits, black elsewhere");
    }
    pictures.a = spriteOf(runtime::Picture::Fleer1);
    pictures.b = spriteOf(runtime::Picture::Fleer2);
    drift::SpriteImage* sprites[2] = {&pictures.a, &pictures.b};
    for (int k = 0; k < 2; ++k) {
        drift::findLitColumns(*sprites[k], pictures.litFrom[k], pictures.litTo[k]);
        sprites[k]->litFrom = pictures.litFrom[k].data();
        sprites[k]->litTo = pictures.litTo[k].data();
        sprites[k]->litRowCount = static_cast<int>(pictures.litFrom[k].size());
    }
}

namespace {

struct DriftPicture {
    uint32_t* frame;
    const drift::Pictures* pictures;
};

void drawDriftPicture(const void* context) {
    const DriftPicture& picture = *static_cast<const DriftPicture*>(context);
    const drift::Pictures& p = *picture.pictures;
    drift::drawPicture(picture.frame, p.backdrop.data(), p.a, p.b);
}

}  // namespace

uint8_t driftLoop(uint32_t start, uint32_t end) {
    drift::Pictures pictures;
    drift::gatherPictures(pictures);

    drift::state.lastTick = runtime::countFrom(start);
    DriftPicture picture{runtime::lockFrame(), &pictures};
    while (runtime::sceneRunning(end)) {
        runtime::catchUp(drift::state.lastTick, drift::tick);
        picture.frame = runtime::lockFrame();
        // The darkening is state the next frames build on; the picture is left out of a frame
        // nobody will see.
        drift::darkenOwed(pictures.a, pictures.b);
        runtime::drawFrameOrDefer(drawDriftPicture, &picture);
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    // The next entry starts from this frame, and the pictures go with the loop.
    runtime::finishDrawing();
    return runtime::escapeRequested;
}

}  // namespace scenes
