// The doors of the last room: a carved double door in a stone wall that swings open onto
// the morning light, in three frames (closed with light at the seam, ajar, wide open).
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "common/noise.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

constexpr int kSide = 256;
// The doorway, in texels.
constexpr float kLeft = 52.0f, kRight = 204.0f, kTop = 34.0f, kBottom = 256.0f;
constexpr float kFocal = 260.0f;  // perspective of the swinging leaves
constexpr float kCx = 128.0f, kCy = 140.0f;

// The light beyond the door: a morning sky brightening toward the centre, with rays.
Rgb outside(float x, float y) {
    const float dx = x - kCx, dy = y - 150.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float theta = std::atan2(dy, dx);
    const float rays = 0.5f + 0.5f * perlin(theta * 9.0f / 3.14159265f + 20.0f, 0.3f, 321u, 18, 0);
    Rgb c = mix(hex(0xfff6df), hex(0xf2a55c), smoothstep(0.0f, 150.0f, r));
    c = screen(c, look::kGold * (rays * 0.35f * std::exp(-r / 90.0f)));
    return c;
}

// Wood of a leaf at leaf coordinates (s from the hinge 0 to the free edge 1, t from top 0 to
// bottom 1): vertical boards with grain, two sunken panels and half of a gold sun that the
// other leaf completes.
Rgb leafColour(float s, float t, bool left) {
    const float lx = s * 76.0f, ly = t * (kBottom - kTop);
    const float grain = fbm(lx * 0.06f, ly * 0.006f, left ? 51u : 52u, FbmParams{4, 0.5f, 0, 0});
    const float board = std::fmod(lx, 19.0f) < 1.0f ? 0.6f : 1.0f;
    Rgb c = mix(hex(0x3d1c2c), hex(0x6e3640), 0.5f + 0.5f * grain) * board;
    // Panels: a bevelled inset, lit from the door's opening.
    auto panel = [&](float x0, float y0, float x1, float y1) {
        const float inset = std::min({lx - x0, x1 - lx, ly - y0, y1 - ly});
        if (inset < 0.0f) return;
        if (inset < 3.0f)
            c = c * (lx - x0 < 3.0f || ly - y0 < 3.0f ? 0.6f : 1.3f);
        else
            c = c * 0.85f;
    };
    panel(12.0f, 18.0f, 66.0f, 92.0f);
    panel(12.0f, 140.0f, 66.0f, 208.0f);
    // The sun emblem, centred on the seam between the leaves at mid-height.
    const float ex = 76.0f - lx, ey = ly - 116.0f;
    const float er = std::sqrt(ex * ex + ey * ey);
    const float theta = std::atan2(ey, ex);
    const float disc = 1.0f - smoothstep(15.0f, 16.5f, er);
    const float ring = 1.0f - smoothstep(0.8f, 1.8f, std::fabs(er - 21.0f));
    const float spikes =
        (1.0f -
         smoothstep(0.0f, 1.0f,
                    er - (25.0f + 8.0f * std::pow(std::fabs(std::cos(theta * 4.0f)), 8.0f)))) *
        smoothstep(22.0f, 23.0f, er);
    const float gold = std::max({disc, ring, spikes});
    c = mix(c, mix(hex(0xb8802e), look::kGold, 0.5f + 0.5f * std::sin(er * 0.5f)), gold);
    return c;
}

}  // namespace

PaletteImage makeOpeningFrame(int frame) {
    static const float kAngles[3] = {0.0f, 0.62f, 1.32f};  // radians the leaves have swung
    const float angle = kAngles[std::clamp(frame, 0, 2)];
    ColourImage img = makeColourImage(kSide, kSide);

    // Stone wall with courses of blocks, shadowed near the doorway's reveal.
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const int course = static_cast<int>(fy / 22.0f);
            const float offset = (course & 1) ? 18.0f : 0.0f;
            const float bx = std::fmod(fx + offset, 36.0f), by = std::fmod(fy, 22.0f);
            const float joint = (bx < 1.5f || by < 1.5f) ? 0.55f : 1.0f;
            const float n = fbm(fx * 0.05f, fy * 0.05f, 77u + course, FbmParams{4, 0.5f, 0, 0});
            Rgb c = mix(hex(0x2a2448), hex(0x4a3d6a), 0.5f + 0.4f * n) * joint;
            at(img, x, y) = c;
        }
    }
    // Lintel above the doorway.
    for (int y = static_cast<int>(kTop) - 16; y < static_cast<int>(kTop); ++y) {
        for (int x = static_cast<int>(kLeft) - 10; x < static_cast<int>(kRight) + 10; ++x) {
            const float bevel = y < kTop - 13.0f ? 1.35f : (y > kTop - 3.0f ? 0.6f : 1.0f);
            at(img, x, y) = hex(0x5a4a7a) * bevel;
        }
    }

    // The doorway: the light outside, then the leaves over it.
    const float halfWidth = (kRight - kLeft) * 0.5f;
    const float sinA = std::sin(angle), cosA = std::cos(angle);
    for (int y = static_cast<int>(kTop); y < kSide; ++y) {
        for (int x = static_cast<int>(kLeft); x < static_cast<int>(kRight); ++x) {
            const float sx = x + 0.5f, sy = y + 0.5f;
            Rgb c = outside(sx, sy);
            // Each leaf turns about its hinge away from the viewer; solve for the point of the
            // leaf that projects to this texel.
            for (int side = 0; side < 2; ++side) {
                const bool left = side == 0;
                const float hinge = left ? kLeft : kRight;
                const float dir = left ? 1.0f : -1.0f;
                const float denom = (sx - kCx) * halfWidth * sinA - dir * halfWidth * cosA * kFocal;
                if (std::fabs(denom) < 1e-4f) continue;
                const float s = ((hinge - kCx) * kFocal - (sx - kCx) * kFocal) / denom;
                if (s < 0.0f || s > 1.0f) continue;
                const float z = s * halfWidth * sinA;
                const float worldY = kCy + (sy - kCy) * (kFocal + z) / kFocal;
                if (worldY < kTop || worldY > kBottom) continue;
                const float t = (worldY - kTop) / (kBottom - kTop);
                Rgb wood = leafColour(s, t, left);
                // A swung leaf faces the room less and catches the outside light on its edge.
                wood = wood * (1.0f - 0.45f * sinA);
                const float edgeGlow = std::exp(-(1.0f - s) * 76.0f / 4.0f) * sinA;
                c = screen(wood, look::kAmber * (edgeGlow * 0.8f));
                break;
            }
            at(img, x, y) = c;
        }
    }
    // Light through the gap: a bright seam when closed, a spill onto the wall when open.
    GreyImage spill = makeGreyImage(kSide, kSide);
    const float open = sinA;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float dx = std::fabs(x + 0.5f - kCx);
            const float inDoor = (x >= kLeft && x < kRight && y >= kTop) ? 1.0f : 0.0f;
            const float seam = std::exp(-dx / 1.2f) * (y >= kTop ? 1.0f : 0.0f) * (1.0f - open);
            const float glow = std::exp(-dx / (20.0f + 60.0f * open)) * (0.25f + 0.5f * open) *
                               (1.0f - inDoor * open);
            at(spill, x, y) = seam + glow * smoothstep(kTop - 40.0f, kTop + 40.0f, y + 0.5f);
        }
    }
    paintScreen(img, spill, look::kGold, 0.9f);

    QuantiseOptions options;
    options.dither = Dither::Ordered;
    options.ditherStrength = 0.25f;
    return quantise(img, options);
}

}  // namespace gen::pictures
