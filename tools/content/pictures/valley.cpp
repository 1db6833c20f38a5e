// The valley at dusk (the backdrop the light sprites drift over) and at sunrise (the closing
// picture): sky, sun, clouds, three ranges of hills and a still lake that mirrors them.
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "common/noise.h"
#include "common/text.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

constexpr float kHorizon = 0.79f;  // lake line, as a fraction of the height

constexpr float kNotch = 0.52f;  // where the sun sits between the hills, as a fraction of the width

// Height of a range of hills above the horizon at column x, in pixels. The far ranges open a
// notch for the sun; the near range rises at both sides and frames the view.
float ridge(float x, int layer, float width) {
    const FbmParams p{5, 0.5f, 0, 0};
    const float u = x / width;
    const float f = 3.0f + layer * 1.7f;
    const float n = fbm(u * f, layer * 7.31f + 0.5f, 900u + layer, p);
    const float swell = std::sin(u * 3.1f + layer * 1.9f);
    float h = 38.0f - layer * 13.0f + n * (26.0f - layer * 5.0f) + swell * 9.0f;
    if (layer < 2) h *= 1.0f - 0.55f * std::exp(-(u - kNotch) * (u - kNotch) / 0.012f);
    if (layer == 2) {
        const float side = std::fabs(u - 0.5f) * 2.0f;
        h += 60.0f * side * side * side;
    }
    return std::max(2.0f, h);
}

Rgb skyColour(float t, float dawn) {
    // t: 0 at the top, 1 at the horizon.
    const std::vector<GradientStop> dusk = {{0.0f, hex(0x090a22)},  {0.35f, hex(0x1f1d4e)},
                                            {0.62f, hex(0x55306e)}, {0.82f, hex(0xb24e69)},
                                            {0.94f, hex(0xe87d48)}, {1.0f, hex(0xf7b159)}};
    const std::vector<GradientStop> morning = {{0.0f, hex(0x2a3d7c)},  {0.35f, hex(0x6a74b4)},
                                               {0.62f, hex(0xc69ab8)}, {0.82f, hex(0xf2b89a)},
                                               {0.94f, hex(0xffd9a6)}, {1.0f, hex(0xfff0cc)}};
    return mix(sampleGradient(dusk, t), sampleGradient(morning, t), dawn);
}

}  // namespace

ColourImage paintValley(int width, int height, float dawn) {
    ColourImage img = makeColourImage(width, height);
    const float horizon = std::floor(height * kHorizon);
    const float sunX = width * (kNotch + mix(0.03f, -0.05f, dawn));
    const float sunY = horizon + mix(-16.0f, -40.0f, dawn);
    const float sunR = 15.0f;
    const Rgb sunCore = mix(hex(0xffe2a0), hex(0xfffbea), dawn);
    const Rgb glowColour = mix(look::kEmber, hex(0xffc98a), dawn);

    // Sky with its glow, clouds and stars, for every row (the lake mirrors it below).
    auto sky = [&](float x, float y) {
        const float t = std::clamp(y / horizon, 0.0f, 1.0f);
        Rgb c = skyColour(t, dawn);
        const float dx = (x - sunX) / width, dy = (y - sunY) / height;
        const float d = std::sqrt(dx * dx * 0.6f + dy * dy * 2.2f);
        c = screen(c, glowColour * (0.7f * std::exp(-d * 5.0f)));
        c = screen(c, sunCore * (0.5f * std::exp(-d * 22.0f)));
        // Long thin clouds, lit from below by the low sun.
        const FbmParams p{5, 0.55f, 0, 0};
        const float n = fbm(x * 0.011f, y * 0.055f, 71u, p);
        const float band = smoothstep(0.25f, 0.55f, t) * (1.0f - smoothstep(0.86f, 0.98f, t));
        const float cloud = smoothstep(0.05f, 0.45f, n) * band;
        const Rgb lit = mix(mix(look::kPlum, look::kRose, t), look::kGold, std::exp(-d * 5.0f));
        const Rgb cloudColour = mix(lit, mix(hex(0xd9a0b0), hex(0xfff0dd), t), dawn * 0.7f);
        c = mix(c, cloudColour, cloud * 0.75f);
        // Stars fade where the sky is bright.
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        const uint32_t h = hash3(ix, iy, 3, 4242u);
        if ((h & 1023u) < 3u && t < 0.6f) {
            const float s = static_cast<float>((h >> 12) & 255u) / 255.0f;
            c = screen(c, look::kCream * ((0.4f + 0.6f * s) * (1.0f - t / 0.6f) * (1.0f - dawn)));
        }
        return c;
    };

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            Rgb c;
            if (fy < horizon) {
                c = sky(fx, fy);
            } else {
                // The lake: the mirrored sky, darker and cooler, broken by slow ripples.
                const float depth = (fy - horizon) / (height - horizon);
                const float wobble =
                    std::sin(fy * 0.9f + std::sin(fx * 0.05f) * 2.0f) * (1.0f + depth * 4.0f);
                const float my = std::max(0.0f, 2.0f * horizon - fy);
                c = sky(fx + wobble, my) * mix(0.7f, 0.45f, depth);
                // The sun's path on the water.
                const float path =
                    std::exp(-std::fabs(fx + wobble * 2.0f - sunX) / (10.0f + depth * 30.0f));
                const float glint =
                    smoothstep(0.2f, 1.0f, std::sin(fy * 2.3f + std::sin(fx * 0.15f + fy) * 1.5f));
                c = screen(c, glowColour * (path * glint * 0.55f * (1.0f - depth * 0.5f)));
            }
            at(img, x, y) = c;
        }
    }

    // Sun disc above the far hills.
    GreyImage disc = makeGreyImage(width, height);
    fillDisc(disc, sunX, sunY, sunR, 1.5f);
    paint(img, disc, sunCore, 1.0f);

    // Three ranges of hills, far to near; distance lightens them with the sky's haze. Each
    // is mirrored in the lake.
    const Rgb farHill = mix(hex(0x4b2f62), hex(0x8a7aa8), dawn);
    const Rgb midHill = mix(hex(0x2a1d45), hex(0x5a5a86), dawn);
    const Rgb nearHill = mix(hex(0x120e26), hex(0x2c3158), dawn);
    const Rgb hills[3] = {farHill, midHill, nearHill};
    for (int layer = 0; layer < 3; ++layer) {
        for (int x = 0; x < width; ++x) {
            const float top = horizon - ridge(x + 0.5f, layer, static_cast<float>(width));
            const float rim =
                std::exp(-std::fabs(x + 0.5f - sunX) / 60.0f) * (0.5f - layer * 0.12f);
            for (int y = 0; y < height; ++y) {
                const float fy = y + 0.5f;
                float cover;
                float shade;
                if (fy < horizon) {
                    cover = clamp01(fy - top + 0.5f);
                    // Rim light along the crest facing the sun.
                    shade = 1.0f + rim * std::exp(-(fy - top) / 2.0f) * 2.0f;
                } else {
                    const float my = 2.0f * horizon - fy;
                    cover = clamp01(my - top + 0.5f) * 0.85f;
                    shade = 0.6f;
                }
                if (cover <= 0.0f) continue;
                // Near the foot the hills sink into the mist over the water.
                const float mist =
                    smoothstep(horizon - 14.0f, horizon, std::min(fy, 2.0f * horizon - fy)) *
                    (0.35f - layer * 0.08f);
                Rgb c = clamp01(hills[layer] * shade);
                c = mix(c, skyColour(0.9f, dawn) * 0.8f, mist);
                Rgb& p = at(img, x, y);
                p = mix(p, c, cover);
            }
        }
    }
    return img;
}

ColourImage makeDuskBackdrop() {
    ColourImage img = paintValley(320, 240, 0.0f);
    // Kept moderately dark overall: the light sprites and the cave light are added onto it.
    for (Rgb& c : img.pixels) c = c * 0.92f;
    return img;
}

ColourImage makeClosingPicture() {
    ColourImage img = paintValley(320, 240, 1.0f);
    GreyImage title = makeGreyImage(320, 240);
    const Font big = openFont(fontFile("DejaVuSans-Bold.ttf"), 46.0f);
    const Font small = openFont(fontFile("DejaVuSans.ttf"), 11.0f);
    const float w = measureText(big, "lockstep");
    drawText(title, big, "lockstep", (320.0f - w) * 0.5f, 92.0f);
    GreyImage glow = title;
    blur(glow, 6.0f);
    paintScreen(img, glow, hex(0xfff4dc), 0.9f);
    GreyImage shadow = makeGreyImage(320, 240);
    drawText(shadow, big, "lockstep", (320.0f - w) * 0.5f + 2.0f, 94.0f);
    blur(shadow, 1.5f);
    paint(img, shadow, hex(0x3a3a6a), 0.45f);
    paint(img, title, hex(0xfffaf0), 1.0f);
    GreyImage line = makeGreyImage(320, 240);
    const std::string thanks = "thank you for watching";
    drawText(line, small, thanks, (320.0f - measureText(small, thanks)) * 0.5f, 114.0f);
    paint(img, line, hex(0x3a3566), 0.9f);
    return img;
}

}  // namespace gen::pictures
