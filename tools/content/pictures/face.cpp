// The face that surfaces from the dark: a sculpted porcelain mask with closed eyes, mended
// with seams of gold, lit warm from the upper left with a cool rim from the right. It is a
// relief built from soft shapes (no likeness of anyone), shaded as a height field.
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "common/noise.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

constexpr int kW = 320, kH = 240;
constexpr float kCx = 160.0f, kCy = 116.0f;  // the ripples start at the screen centre
constexpr float kHalfWidth = 62.0f, kHalfHeight = 86.0f;

float bump(float u, float v, float cu, float cv, float su, float sv) {
    const float a = (u - cu) / su, b = (v - cv) / sv;
    return std::exp(-0.5f * (a * a + b * b));
}

// Height of the mask at face coordinates (u right, v down; the face spans about -1..1).
float maskHeight(float u, float v) {
    // The head narrows toward the chin.
    const float narrow = 1.0f - 0.28f * smoothstep(-0.1f, 1.0f, v);
    const float un = u / narrow;
    const float shell = 1.0f - un * un - v * v;
    if (shell <= 0.0f) return 0.0f;
    float h = std::sqrt(shell);
    const float au = std::fabs(u);
    // Brow ridge and the sockets under it.
    h += 0.07f * bump(au, v, 0.36f, -0.30f, 0.22f, 0.06f);
    h -= 0.22f * bump(au, v, 0.36f, -0.12f, 0.19f, 0.11f);
    // Closed eyelids: a bulge and the crease of the lashes.
    h += 0.13f * bump(au, v, 0.36f, -0.11f, 0.13f, 0.065f);
    const float lid = v - (-0.07f - 1.6f * (au - 0.36f) * (au - 0.36f));
    h -= 0.035f * std::exp(-lid * lid / 0.00018f) * bump(au, 0.0f, 0.36f, 0.0f, 0.12f, 1.0f);
    // Nose: a ridge that grows toward its tip, the tip and the nostril wings.
    const float ridgeGrow = smoothstep(-0.24f, 0.30f, v) * (1.0f - smoothstep(0.30f, 0.38f, v));
    h += 0.24f * ridgeGrow * std::exp(-u * u / (2.0f * 0.075f * 0.075f));
    h += 0.09f * bump(u, v, 0.0f, 0.31f, 0.09f, 0.07f);
    h += 0.05f * bump(au, v, 0.1f, 0.35f, 0.05f, 0.04f);
    h -= 0.025f * bump(au, v, 0.065f, 0.385f, 0.03f, 0.02f);
    // Cheekbones and the hollow below them.
    h += 0.07f * bump(au, v, 0.46f, 0.10f, 0.16f, 0.12f);
    h -= 0.04f * bump(au, v, 0.48f, 0.42f, 0.14f, 0.14f);
    // Lips, the line between them and the corners.
    h += 0.06f * bump(u, v, 0.0f, 0.53f, 0.2f, 0.045f);
    h += 0.07f * bump(u, v, 0.0f, 0.625f, 0.16f, 0.05f);
    const float mouthLine = v - (0.575f + 0.5f * u * u);
    h -= 0.05f * std::exp(-mouthLine * mouthLine / 0.00025f) *
         bump(u, 0.0f, 0.0f, 0.0f, 0.17f, 1.0f);
    h -= 0.03f * bump(au, v, 0.22f, 0.58f, 0.04f, 0.04f);
    // Philtrum and chin.
    h -= 0.02f * bump(u, v, 0.0f, 0.46f, 0.03f, 0.03f);
    h += 0.07f * bump(u, v, 0.0f, 0.86f, 0.19f, 0.09f);
    // The rim of the mask turns down sharply, like a cast shell.
    return h * smoothstep(0.0f, 0.08f, shell);
}

}  // namespace

ColourImage makeFace() {
    GreyImage height = makeGreyImage(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float u = (x + 0.5f - kCx) / kHalfWidth, v = (y + 0.5f - kCy) / kHalfHeight;
            at(height, x, y) = maskHeight(u, v);
        }
    }
    // A faint grain, like fired clay under a glaze.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            float& h = at(height, x, y);
            if (h > 0.0f) h += 0.004f * fbm(x * 0.15f, y * 0.15f, 31u, FbmParams{3, 0.5f, 0, 0});
        }
    }

    const float depth = 70.0f;  // pixels of relief per unit of height
    const float key[3] = {-0.55f, -0.65f, 0.55f};
    const float rim[3] = {0.95f, -0.05f, 0.2f};
    auto normalise3 = [](const float in[3], float out[3]) {
        const float l = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
        for (int i = 0; i < 3; ++i) out[i] = in[i] / l;
    };
    float k[3], r[3];
    normalise3(key, k);
    normalise3(rim, r);
    float half[3] = {k[0], k[1], k[2] + 1.0f};
    float hk[3];
    normalise3(half, hk);

    ColourImage img = makeColourImage(kW, kH);
    // Background: deep violet dark with drifting smoke, brighter behind the upper left.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float smoke =
                0.5f + 0.5f * fbm(x * 0.012f, y * 0.02f, 55u, FbmParams{5, 0.55f, 0, 0});
            const float dx = (x - 120.0f) / kW, dy = (y - 90.0f) / kH;
            const float light = std::exp(-(dx * dx + dy * dy) * 6.0f);
            Rgb c = look::kNight * 0.9f + look::kViolet * (0.35f * light * smoke);
            c = c + look::kPlum * (0.12f * smoke * smoke * light);
            at(img, x, y) = c;
        }
    }

    const Rgb porcelain = hex(0xe6e0e4);
    const Rgb keyColour = hex(0xffd6a8);
    const Rgb rimColour = hex(0x7fd0e0);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float h = at(height, x, y);
            if (h <= 0.0f) continue;
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, kW - 1);
            const int yu = std::max(y - 1, 0), yd = std::min(y + 1, kH - 1);
            const float gx = (at(height, xr, y) - at(height, xl, y)) * depth / (xr - xl);
            const float gy = (at(height, x, yd) - at(height, x, yu)) * depth / (yd - yu);
            const float nl = std::sqrt(gx * gx + gy * gy + 1.0f);
            const float n[3] = {-gx / nl, -gy / nl, 1.0f / nl};
            const float diffuse = std::max(0.0f, n[0] * k[0] + n[1] * k[1] + n[2] * k[2]);
            const float spec =
                std::pow(std::max(0.0f, n[0] * hk[0] + n[1] * hk[1] + n[2] * hk[2]), 40.0f);
            const float rimLight =
                std::pow(std::max(0.0f, n[0] * r[0] + n[1] * r[1] + n[2] * r[2]), 3.0f);
            // Cavities (sockets, mouth line) hold less light.
            const float u = (x + 0.5f - kCx) / kHalfWidth, v = (y + 0.5f - kCy) / kHalfHeight;
            const float cavity = clamp01(
                1.0f - std::max(0.0f, std::sqrt(std::max(0.0f, 1.0f - u * u - v * v)) - h) * 3.0f);
            // Gold seams where the mask was mended.
            const float wx = x * 0.016f + 0.6f * perlin(x * 0.03f, y * 0.03f, 809u);
            const float wy = y * 0.016f + 0.6f * perlin(x * 0.03f + 5.0f, y * 0.03f, 810u);
            const float crack = std::fabs(perlin(wx, wy, 808u));
            const float reach = smoothstep(-0.15f, 0.15f, perlin(x * 0.01f, y * 0.01f, 811u));
            const float gold = (1.0f - smoothstep(0.025f, 0.06f, crack)) * reach;
            Rgb albedo = mix(porcelain, hex(0xf0b040), gold);
            Rgb c = albedo * keyColour * (diffuse * 0.95f * cavity);
            c = c + albedo * look::kViolet * 0.35f;
            c = c + rimColour * (rimLight * 0.55f);
            c = c + mix(hex(0xfff0d8), hex(0xffe08a), gold) * (spec * (0.35f + gold * 0.6f));
            // Surfacing from the dark: the lower right sinks into shadow.
            const float fade = smoothstep(1.15f, 0.2f, (u * 0.5f + v * 0.8f) * 0.9f + 0.35f);
            const float edge = smoothstep(0.0f, 0.05f, h);
            Rgb& p = at(img, x, y);
            p = mix(p, c * (0.25f + 0.75f * fade), edge);
        }
    }
    // Darken toward the frame's border: the ripples sample black beyond it.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float dx = (x + 0.5f - kCx) / (kW * 0.5f), dy = (y + 0.5f - kCy) / (kH * 0.5f);
            at(img, x, y) = clamp01(at(img, x, y) *
                                    (1.0f - 0.55f * smoothstep(0.5f, 1.45f, dx * dx + dy * dy)));
        }
    }
    return img;
}

}  // namespace gen::pictures
