// The loading screen: the show's name over the night sky, and on the right a column of six
// empty slots that the program fills, one per loading stage, with copies of the gem drawn at
// the top of the column (rows 1..9, columns 309..317).
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "common/noise.h"
#include "common/text.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

constexpr int kW = 320, kH = 240;
constexpr int kMarkerX = 309, kMarkerY = 1, kMarkerSize = 9;
constexpr int kFirstSlotY = 15, kSlotStep = 14, kSlots = 6;
// The column's panel: one flat colour, so a copied gem sits on exactly the ground it left.
constexpr int kPanelX = 304, kPanelBottom = 100;

// Fixed palette entries, drawn exactly rather than quantised.
enum Fixed : uint8_t {
    kPanel,
    kPanelEdge,
    kSlotLine,
    kGemLight,
    kGemBody,
    kGemShade,
    kGemGlint,
    kFixedCount
};
const uint32_t kFixedColours[kFixedCount] = {0x140f2c, 0x3c2d62, 0x4a3c78, 0xffe3a0,
                                             0xf3a443, 0xb4582a, 0xfff8e6};

// The gem: light upper-left edges, shaded lower-right ones, a glint; corners show the panel.
const char* const kGem[kMarkerSize] = {
    ".LLLLLLL.", "LGLLLLLBS", "LLBBBBBBS", "LLBBBBBBS", "LLBBBBBBS",
    "LLBBBBBBS", "LLBBBBBBS", "LBBBBBBSS", ".SSSSSSS.",
};
// An empty slot: a thin frame with open corners.
const char* const kSlot[kMarkerSize] = {
    ".FFFFFFF.", "F.......F", "F.......F", "F.......F", "F.......F",
    "F.......F", "F.......F", "F.......F", ".FFFFFFF.",
};

uint8_t fixedFor(char c) {
    switch (c) {
        case 'L':
            return kGemLight;
        case 'B':
            return kGemBody;
        case 'S':
            return kGemShade;
        case 'G':
            return kGemGlint;
        case 'F':
            return kSlotLine;
        default:
            return kPanel;
    }
}

void stamp(PaletteImage& img, const char* const pattern[], int left, int top) {
    for (int y = 0; y < kMarkerSize; ++y) {
        for (int x = 0; x < kMarkerSize; ++x) {
            img.indices[(top + y) * kW + left + x] = fixedFor(pattern[y][x]);
        }
    }
}

}  // namespace

PaletteImage makeLoadingScreen() {
    ColourImage img = makeColourImage(kW, kH);
    // Night sky over a faint horizon glow, with stars.
    const std::vector<GradientStop> sky = {{0.0f, hex(0x06071a)},
                                           {0.55f, hex(0x17173f)},
                                           {0.85f, hex(0x3a2860)},
                                           {1.0f, hex(0x6b3468)}};
    linearGradient(img, sky, 0, 0, 0, kH);
    Rng rng = makeRng(1234);
    GreyImage stars = makeGreyImage(kW, kH);
    for (int i = 0; i < 110; ++i) {
        const float x = nextRange(rng, 0, kW), y = nextRange(rng, 0, kH * 0.7f);
        const float size = nextRange(rng, 0.35f, 0.9f);
        const float brightness = nextRange(rng, 0.3f, 1.0f);
        // Keep the words clear of stars.
        if (x > 20.0f && x < 290.0f && y > 78.0f && y < 160.0f) continue;
        fillDisc(stars, x, y, size, 1.0f, brightness);
    }
    paintScreen(img, stars, look::kCream, 0.9f);

    // The name with a warm glow, and what is happening under it.
    const Font title = openFont(fontFile("DejaVuSans-Bold.ttf"), 52.0f);
    const Font small = openFont(fontFile("DejaVuSans.ttf"), 11.0f);
    GreyImage name = makeGreyImage(kW, kH);
    const float centre = kPanelX * 0.5f;
    const float w = measureText(title, "lockstep");
    drawText(name, title, "lockstep", centre - w * 0.5f, 128.0f);
    GreyImage glow = name;
    blur(glow, 7.0f);
    paintScreen(img, glow, look::kEmber, 0.8f);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float a = at(name, x, y);
            if (a <= 0.0f) continue;
            const Rgb c = mix(look::kCream, look::kAmber, smoothstep(88.0f, 130.0f, y + 0.5f));
            at(img, x, y) = mix(at(img, x, y), c, a);
        }
    }
    GreyImage caption = makeGreyImage(kW, kH);
    const std::string words = "a journey from dusk to dawn";
    drawText(caption, small, words, centre - measureText(small, words) * 0.5f, 152.0f);
    paint(img, caption, hex(0xb9a6d8), 0.9f);
    GreyImage line = makeGreyImage(kW, kH);
    fillPolygon(line, {{centre - 70.0f, 138.0f},
                       {centre + 70.0f, 138.0f},
                       {centre + 70.0f, 139.0f},
                       {centre - 70.0f, 139.0f}});
    for (int x = 0; x < kW; ++x) {
        const float fade = 1.0f - std::fabs((x + 0.5f - centre) / 70.0f);
        for (int y = 137; y < 141; ++y) at(line, x, y) *= clamp01(fade);
    }
    paintScreen(img, line, look::kAmber, 0.8f);

    QuantiseOptions options;
    options.fixedColours.assign(kFixedColours, kFixedColours + kFixedCount);
    options.matchFixed = false;
    options.dither = Dither::Diffusion;
    options.ditherStrength = 0.7f;
    PaletteImage out = quantise(img, options);

    // The progress column, drawn exactly.
    for (int y = 0; y < kPanelBottom; ++y) {
        out.indices[y * kW + kPanelX] = kPanelEdge;
        for (int x = kPanelX + 1; x < kW; ++x) out.indices[y * kW + x] = kPanel;
    }
    for (int x = kPanelX; x < kW; ++x) out.indices[kPanelBottom * kW + x] = kPanelEdge;
    stamp(out, kGem, kMarkerX, kMarkerY);
    for (int i = 0; i < kSlots; ++i) stamp(out, kSlot, kMarkerX, kFirstSlotY + kSlotStep * i);
    return out;
}

}  // namespace gen::pictures
