// Light sprites: the two drifting lights screen-blended over the dusk backdrop, and the lens
// flare intensity that the 3D scenes tint with each light's colour.
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "common/noise.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

// The sprites map only rows 0..87 of their 120-column images; the rest stays black.
constexpr int kSpriteWidth = 120, kSpriteHeight = 180, kDrawnRows = 88;

// 1 in the middle of the drawn block, falling to exactly 0 at its border, so a scaled sprite
// never shows the edge of its rectangle.
float spriteWindow(float x, float y) {
    const float u = (x - kSpriteWidth * 0.5f) / (kSpriteWidth * 0.5f);
    const float v = (y - kDrawnRows * 0.5f) / (kDrawnRows * 0.5f);
    const float r = std::sqrt(u * u + v * v);
    return 1.0f - smoothstep(0.62f, 0.98f, r);
}

template <typename Shade>
ColourImage paintSprite(Shade shade) {
    ColourImage img = makeColourImage(kSpriteWidth, kSpriteHeight);
    for (int y = 0; y < kDrawnRows; ++y) {
        for (int x = 0; x < kSpriteWidth; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Radius in pixels of the drawn block, whose aspect matches the screen's.
            const float dx = fx - kSpriteWidth * 0.5f, dy = fy - kDrawnRows * 0.5f;
            at(img, x, y) = clamp01(shade(dx, dy) * spriteWindow(fx, fy));
        }
    }
    return img;
}

}  // namespace

ColourImage makeWarmSprite() {
    // A warm lamp: a hot core, a wide amber halo and a faint horizontal streak.
    return paintSprite([](float dx, float dy) {
        const float r = std::sqrt(dx * dx + dy * dy);
        const float core = std::exp(-r * r / (2.0f * 4.0f * 4.0f));
        const float halo = std::exp(-r / 13.0f);
        const float streak = std::exp(-dy * dy / 3.0f) * std::exp(-std::fabs(dx) / 30.0f);
        const float theta = std::atan2(dy, dx);
        const float rays =
            std::pow(std::fabs(std::cos(theta * 3.0f)), 24.0f) * std::exp(-r / 20.0f);
        // Twenty-two sprites overlap near the screen centre and screen blending accumulates,
        // so each one stays dim apart from its small core.
        Rgb c = look::kCream * core * 0.85f;
        c = screen(c, look::kAmber * (halo * 0.28f));
        c = screen(c, look::kGold * (streak * 0.35f + rays * 0.2f));
        return c;
    });
}

ColourImage makeCoolSprite() {
    // A cool will-o'-the-wisp: a soft violet body inside a thin teal ring.
    return paintSprite([](float dx, float dy) {
        const float r = std::sqrt(dx * dx + dy * dy);
        const float body = std::exp(-r * r / (2.0f * 9.0f * 9.0f));
        const float ring = std::exp(-(r - 27.0f) * (r - 27.0f) / 10.0f);
        const float haze = std::exp(-r / 18.0f);
        const float theta = std::atan2(dy, dx);
        const float flicker = 0.75f + 0.25f * std::sin(theta * 7.0f + r * 0.15f);
        Rgb c = look::kIce * (body * 0.3f);
        c = screen(c, hex(0x7a5cc8) * (haze * 0.22f));
        c = screen(c, look::kTeal * (ring * 0.4f * flicker));
        return c;
    });
}

GreyImage makeFlare() {
    GreyImage img = makeGreyImage(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float dx = x + 0.5f - 128.0f, dy = y + 0.5f - 128.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float theta = std::atan2(dy, dx);
            const float core = std::exp(-r * r / (2.0f * 7.0f * 7.0f));
            const float glow = std::exp(-r / 22.0f) * 0.55f;
            const float ring = std::exp(-(r - 78.0f) * (r - 78.0f) / 18.0f) * 0.16f;
            // Four long rays and four short ones between them.
            const float longRays =
                std::pow(std::fabs(std::cos(theta * 2.0f)), 90.0f) * std::exp(-r / 45.0f) * 0.6f;
            const float shortRays =
                std::pow(std::fabs(std::sin(theta * 2.0f)), 140.0f) * std::exp(-r / 20.0f) * 0.35f;
            // Fine radial streaks break the halo like an iris' lashes.
            const float streaks =
                (0.5f + 0.5f * perlin(theta * 12.0f / 3.14159265f + 40.0f, 0.5f, 77u, 24, 0)) *
                std::exp(-r / 35.0f) * 0.2f;
            // Exactly black from radius 122 on, so the border rows and columns are 0.
            const float window = 1.0f - smoothstep(70.0f, 122.0f, r);
            at(img, x, y) = clamp01((core + glow + ring + longRays + shortRays + streaks) * window);
        }
    }
    return img;
}

}  // namespace gen::pictures
