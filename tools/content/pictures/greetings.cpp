// The greetings that roll over the waving plane, and the height field that waves it.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/draw.h"
#include "common/noise.h"
#include "common/text.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

constexpr int kWidth = 256, kHeight = 1536;
constexpr int kWindow = 256;  // rows of the scroll seen at once

// The plane shows 256 texels over about 320 screen columns and 256 rows over about 256 screen
// rows, so glyphs are drawn narrower by that ratio to look right on screen.
constexpr float kSquash = 0.8f;

const char* const kTitle = "greetings";
const char* const kLines[] = {
    "to every coder who still counts cycles",
    "to the trackers and their endless patterns",
    "to pixel artists, dot by dot",
    "to the organisers of every demoparty",
    "to the sysops who kept the boards alive",
    "to the size-coders squeezing worlds into 4k",
    "to the chiptune crowd",
    "to those who keep old machines running",
    "to the makers of free tools and compilers",
    "to the archivists who save what we made",
    "to everyone in front of the big screen at 4 a.m.",
    "to the first-time releasers: keep going",
};
const char* const kFarewell = "and to you, for watching";

}  // namespace

PaletteImage makeGreetings() {
    ColourImage img = makeColourImage(kWidth, kHeight);
    // A slow violet-to-indigo ground with faint marbling, so the plane has depth between
    // the lines of text.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float t = static_cast<float>(y) / kHeight;
            const float marble =
                0.5f + 0.5f * fbm(x * 0.02f, y * 0.012f, 606u, FbmParams{4, 0.5f, 0, 0});
            Rgb c = mix(hex(0x2b1f55), hex(0x1a2350), t);
            c = mix(c, hex(0x4a2f72), marble * 0.45f);
            at(img, x, y) = c;
        }
    }

    const Font titleFont = openFont(fontFile("DejaVuSansCondensed-Bold.ttf"), 44.0f, kSquash);
    const Font lineFont = openFont(fontFile("DejaVuSansCondensed-Bold.ttf"), 21.0f, kSquash);
    const Font ornamentFont = openFont(fontFile("DejaVuSans.ttf"), 14.0f, kSquash);
    GreyImage text = makeGreyImage(kWidth, kHeight);
    GreyImage ornaments = makeGreyImage(kWidth, kHeight);
    const float margin = 14.0f, column = kWidth - 2.0f * margin;

    // The title sits in the middle of the first window, the farewell in the middle of the
    // last, and the lines share the space between them evenly.
    const float titleBaseline = kWindow * 0.5f + titleFont.ascent * 0.35f;
    drawLines(text, titleFont, {kTitle}, margin, column, titleBaseline, Align::Centre);
    std::vector<std::vector<std::string>> blocks;
    float blockHeight = 0;
    for (const char* line : kLines) {
        blocks.push_back(wrapText(lineFont, line, column));
        blockHeight += blocks.back().size() * lineFont.lineHeight;
    }
    const std::vector<std::string> farewell = wrapText(lineFont, kFarewell, column);
    const float farewellTop =
        kHeight - kWindow * 0.5f - farewell.size() * lineFont.lineHeight * 0.5f;
    const float top = kWindow * 0.5f + 80.0f;
    const float gap = (farewellTop - top - blockHeight) / static_cast<float>(blocks.size());
    float y = top;
    for (const auto& block : blocks) {
        const float first = y + lineFont.ascent;
        drawLines(text, lineFont, block, margin, column, first, Align::Centre);
        y += block.size() * lineFont.lineHeight;
        // A small diamond between greetings.
        const std::string diamond = "\xE2\x97\x86";
        const float dw = measureText(ornamentFont, diamond);
        drawText(ornaments, ornamentFont, diamond, (kWidth - dw) * 0.5f, y + gap * 0.5f + 5.0f);
        y += gap;
    }
    drawLines(text, lineFont, farewell, margin, column, farewellTop + lineFont.ascent,
              Align::Centre);

    // Dark outline, warm glow, then the letters in a gold gradient.
    GreyImage outline = text;
    blur(outline, 1.2f);
    for (float& v : outline.pixels) v = clamp01(v * 2.5f);
    GreyImage glow = text;
    blur(glow, 5.0f);
    paint(img, outline, hex(0x120a20), 0.85f);
    paintScreen(img, glow, look::kEmber, 0.6f);
    paintScreen(img, ornaments, look::kTeal, 0.9f);
    for (int yy = 0; yy < kHeight; ++yy) {
        for (int x = 0; x < kWidth; ++x) {
            const float a = at(text, x, yy);
            if (a <= 0.0f) continue;
            // Each line shades from pale gold at the top to amber at the bottom.
            const float phase = 0.5f + 0.5f * std::sin(yy * 0.28f);
            const Rgb fill = mix(look::kCream, look::kAmber, phase * 0.8f);
            Rgb& p = at(img, x, yy);
            p = mix(p, fill, a);
        }
    }
    QuantiseOptions options;
    options.dither = Dither::Diffusion;
    options.ditherStrength = 0.6f;
    return quantise(img, options);
}

GreyImage makeWaveHeights() {
    // Tileable gradient noise (whole periods across the 256-pixel side), kept in a low band
    // of heights: three samples are summed per grid point, and the two planes must not meet.
    // The planes sample it every 12 or 13 pixels, so it holds only broad swells (about 85 and
    // 43 pixels across); finer detail would alias into jitter.
    constexpr int kSide = 256;
    constexpr int kPeriod = 3;
    GreyImage img = makeGreyImage(kSide, kSide);
    const FbmParams p{2, 0.35f, kPeriod, kPeriod};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float u = (x + 0.5f) * kPeriod / kSide, v = (y + 0.5f) * kPeriod / kSide;
            at(img, x, y) = fbm(u, v, 4040u, p);
        }
    }
    normalise(img, 8.0f / 255.0f, 96.0f / 255.0f);
    return img;
}

}  // namespace gen::pictures
