// The contour-wave scene's inputs: the light seen through the waves (water caustics in a
// cave, glowing teal with a golden mouth at the centre), the five maps whose contour lines
// carry the waves, and the reveal order of the cave behind them.
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "common/noise.h"
#include "common/text.h"
#include "content/pictures/pictures.h"

namespace gen::pictures {

namespace {

// Distances to the nearest and second-nearest jittered cell point (Worley noise).
void worley(float x, float y, uint32_t seed, float& f1, float& f2) {
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    f1 = f2 = 1e9f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const uint32_t h = hash3(cx + i, cy + j, 0, seed);
            const float px = cx + i + static_cast<float>(h & 0xFFFF) / 65536.0f;
            const float py = cy + j + static_cast<float>(h >> 16) / 65536.0f;
            const float d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    }
}

// The cave light as seen on screen, for any screen position the waves can reach.
Rgb caveLight(float sx, float sy) {
    const float cx = 160.0f, cy = 120.0f;
    const float dx = sx - cx, dy = sy - cy;
    const float r = std::sqrt(dx * dx + dy * dy);
    // Two layers of caustics, the finer one drifting across the coarser.
    const float wx = sx + 9.0f * perlin(sx * 0.02f, sy * 0.02f, 12u);
    const float wy = sy + 9.0f * perlin(sx * 0.02f + 3.7f, sy * 0.02f, 13u);
    float a1, a2, b1, b2;
    worley(wx / 34.0f, wy / 34.0f, 21u, a1, a2);
    worley(wx / 15.0f + 0.3f, wy / 15.0f, 22u, b1, b2);
    const float coarse = std::pow(clamp01(1.0f - (a2 - a1) * 2.2f), 6.0f);
    const float fine = std::pow(clamp01(1.0f - (b2 - b1) * 2.0f), 5.0f);
    const float body = 0.5f + 0.5f * fbm(sx * 0.008f, sy * 0.008f, 14u, FbmParams{4, 0.5f, 0, 0});
    Rgb c = mix(hex(0x0c2f5a), hex(0x1b5f80), body);
    c = screen(c, look::kTeal * (coarse * 0.85f));
    c = screen(c, look::kIce * (fine * 0.3f + coarse * fine * 0.5f));
    // The cave mouth glows gold at the centre, where the cave will open.
    const float mouth = std::exp(-r / 60.0f);
    c = screen(c, look::kAmber * (mouth * 0.9f));
    c = screen(c, look::kGold * ((coarse + fine) * mouth * 0.6f));
    return clamp01(c);
}

// Chamfer (3-4) distance, in pixels, from every pixel to the nearest pixel where `inside` is
// at least 0.5.
GreyImage distanceTo(const GreyImage& inside) {
    const int w = inside.width, h = inside.height;
    const float far = 1e6f;
    GreyImage d = makeGreyImage(w, h, far);
    for (size_t i = 0; i < d.pixels.size(); ++i) {
        if (inside.pixels[i] >= 0.5f) d.pixels[i] = 0.0f;
    }
    auto relax = [&](int x, int y, int ox, int oy, float cost) {
        const int nx = x + ox, ny = y + oy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        float& cell = at(d, x, y);
        cell = std::min(cell, at(d, nx, ny) + cost);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            relax(x, y, -1, 0, 1.0f);
            relax(x, y, 0, -1, 1.0f);
            relax(x, y, -1, -1, 1.3333f);
            relax(x, y, 1, -1, 1.3333f);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            relax(x, y, 1, 0, 1.0f);
            relax(x, y, 0, 1, 1.0f);
            relax(x, y, 1, 1, 1.3333f);
            relax(x, y, -1, 1, 1.3333f);
        }
    }
    return d;
}

}  // namespace

ColourImage makeCaveLight() {
    // The show reads screen pixel (x, y) from picture position (414 - x, 371 - y), with
    // displacements of up to 52 pixels; every picture position maps back to a screen one.
    ColourImage img = makeColourImage(512, 422);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            at(img, x, y) = caveLight(414.0f - x + 0.5f, 371.0f - y + 0.5f);
        }
    }
    return img;
}

GreyImage makeContourMap(int which) {
    constexpr int kW = 320, kH = 240;
    GreyImage map = makeGreyImage(kW, kH);
    if (which == 0) {
        // Waves that leave the letters of the show's name.
        GreyImage word = makeGreyImage(kW, kH);
        const Font font = openFont(fontFile("DejaVuSans-Bold.ttf"), 58.0f);
        const float w = measureText(font, "lockstep");
        drawText(word, font, "lockstep", (kW - w) * 0.5f, 140.0f);
        map = distanceTo(word);
        for (float& v : map.pixels) v *= 1.6f;
    }
    for (int y = 0; y < kH && which != 0; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float dx = fx - 160.0f, dy = fy - 120.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float theta = std::atan2(dy, dx);
            float d = 0.0f;
            switch (which) {
                case 1:  // a five-petalled flower opening from the centre
                    d = r * (1.0f + 0.16f * std::sin(5.0f * theta + r * 0.012f));
                    break;
                case 2: {  // two springs, their rings merging smoothly
                    const float d1 = std::hypot(fx - 95.0f, fy - 95.0f);
                    const float d2 = std::hypot(fx - 235.0f, fy - 150.0f);
                    const float k = 40.0f;
                    const float hh = clamp01(0.5f + 0.5f * (d2 - d1) / k);
                    d = mix(d2, d1, hh) - k * hh * (1.0f - hh);
                    break;
                }
                case 3: {  // a river winding across the screen
                    const float curve =
                        120.0f + 34.0f * std::sin(fx / 46.0f) + 12.0f * std::sin(fx / 17.0f + 1.0f);
                    d = std::fabs(fy - curve) * 1.4f;
                    break;
                }
                default:  // a ring: waves run inward and outward from it
                    d = std::fabs(r - 72.0f) * 1.5f + 6.0f * std::sin(theta * 3.0f);
                    d = std::max(d, 0.0f);
                    break;
            }
            at(map, x, y) = d;
        }
    }
    blur(map, 1.5f);
    // One grey level is one step of a wave; 250 keeps every level inside the wave tables.
    for (float& v : map.pixels) v = std::clamp(v, 0.0f, 250.0f) / 255.0f;
    return map;
}

std::vector<uint8_t> makeRevealMask() {
    // Shards breaking away from the centre outward: every cell of a jittered grid gets a key
    // from its seed's distance to the centre, slightly shuffled; the seven levels then split
    // the screen into equal areas, so each synchronisation event uncovers a similar amount.
    constexpr int kW = 320, kH = 240;
    std::vector<float> key(kW * kH);
    const float cell = 24.0f;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float fx = (x + 0.5f) / cell, fy = (y + 0.5f) / cell;
            const int cx = static_cast<int>(std::floor(fx)), cy = static_cast<int>(std::floor(fy));
            float best = 1e9f, seedX = 0, seedY = 0;
            uint32_t seedHash = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const uint32_t h = hash3(cx + i, cy + j, 0, 5150u);
                    const float px =
                        cx + i + 0.15f + 0.7f * static_cast<float>(h & 0xFFFF) / 65536.0f;
                    const float py = cy + j + 0.15f + 0.7f * static_cast<float>(h >> 16) / 65536.0f;
                    const float d = (fx - px) * (fx - px) + (fy - py) * (fy - py);
                    if (d < best) best = d, seedX = px * cell, seedY = py * cell, seedHash = h;
                }
            }
            const float r = std::hypot((seedX - 160.0f) * 0.75f, seedY - 120.0f);
            const float jitter =
                static_cast<float>(hash3(static_cast<int32_t>(seedHash), 1, 2, 7u) & 255u) / 255.0f;
            key[y * kW + x] = r + jitter * 28.0f;
        }
    }
    std::vector<float> sorted = key;
    std::sort(sorted.begin(), sorted.end());
    float bounds[6];
    for (int k = 0; k < 6; ++k) bounds[k] = sorted[sorted.size() * (k + 1) / 7];
    std::vector<uint8_t> mask(kW * kH);
    for (size_t i = 0; i < key.size(); ++i) {
        int level = 0;
        while (level < 6 && key[i] >= bounds[level]) ++level;
        mask[i] = static_cast<uint8_t>(level);
    }
    return mask;
}

}  // namespace gen::pictures
