/*
 * Rasterises shapes into grey coverage masks, blurs rasters, and composites colours onto a colour
 * image through a mask. It also derives relief lighting and simple transforms. fillDisc and
 * fillPolygon merge with the existing mask by taking the maximum, so overlapping shapes never add
 * beyond the larger value. The paint functions then use such a mask, scaled by opacity, as a
 * per-pixel weight. blur runs three box passes per axis through boxLine, and shape sampling treats
 * pixel centres as integer + 0.5.
 */
#include "common/draw.h"

#include <algorithm>
#include <cmath>

namespace gen {

// The feather band is centred on the radius: coverage is 1 up to r − feather/2 and 0 from r +
// feather/2. Example: r = 10, feather = 2 and d = 10 give 0.5. A feather of 0 or less gives a hard
// edge.
float discCoverage(float x, float y, float cx, float cy, float r, float feather) {
    const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    if (feather <= 0.0f) return d <= r ? 1.0f : 0.0f;
    return clamp01((r + feather * 0.5f - d) / feather);
}

void fillDisc(GreyImage& mask, float cx, float cy, float r, float feather, float value) {
    // The scanned box reaches r + feather, which covers the whole band, and is clamped to the
    // image. A disc wholly outside the image leaves an empty range.
    const float reach = r + feather;
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - reach)));
    const int x1 = std::min(mask.width - 1, static_cast<int>(std::ceil(cx + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - reach)));
    const int y1 = std::min(mask.height - 1, static_cast<int>(std::ceil(cy + reach)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float c = discCoverage(x + 0.5f, y + 0.5f, cx, cy, r, feather) * value;
            float& cell = at(mask, x, y);
            cell = std::max(cell, c);
        }
    }
}

void fillPolygon(GreyImage& mask, const std::vector<Point2>& polygon, float value) {
    // Fewer than three points enclose no area and leave the mask unchanged.
    if (polygon.size() < 3) return;
    float minX = polygon[0].x, maxX = minX, minY = polygon[0].y, maxY = minY;
    for (const Point2& p : polygon) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(mask.width - 1, static_cast<int>(std::ceil(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(mask.height - 1, static_cast<int>(std::ceil(maxY)));
    const size_t n = polygon.size();
    // Coverage accumulates per column of the clamped box. max(0, …) keeps the size valid when the
    // polygon lies wholly beside the image.
    std::vector<float> rowCover(static_cast<size_t>(std::max(0, x1 - x0 + 1)));
    for (int y = y0; y <= y1; ++y) {
        std::fill(rowCover.begin(), rowCover.end(), 0.0f);
        // Each pixel gets 4 × 4 samples at sub-positions 0.125, 0.375, 0.625 and 0.875, each worth
        // 1/16.
        for (int sy = 0; sy < 4; ++sy) {
            const float py = y + (sy + 0.5f) / 4.0f;
            // Crossings of this sample row with every edge, with their winding direction.
            std::vector<std::pair<float, int>> hits;
            for (size_t i = 0; i < n; ++i) {
                const Point2 a = polygon[i], b = polygon[(i + 1) % n];
                // An edge counts only when its ends lie on opposite sides of py. This skips
                // horizontal edges and counts a vertex shared by two edges once.
                if ((a.y <= py) == (b.y <= py)) continue;
                const float t = (py - a.y) / (b.y - a.y);
                hits.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
            }
            // Sorting by x pairs consecutive crossings into spans. The running winding sum applies
            // the nonzero rule, so overlapping or self-crossing parts fill as well.
            std::sort(hits.begin(), hits.end());
            int winding = 0;
            for (size_t h = 0; h + 1 < hits.size(); ++h) {
                winding += hits[h].second;
                if (winding == 0) continue;
                const float left = hits[h].first, right = hits[h + 1].first;
                for (int sx = 0; sx < 4; ++sx) {
                    const float off = (sx + 0.5f) / 4.0f;
                    // A sample at x + off is covered when left ≤ x + off < right. Example: left =
                    // 2.3 with off = 0.125 gives first = ceil(2.175) = 3, since pixel 2's sample
                    // at 2.125 lies left of the edge.
                    int first = static_cast<int>(std::ceil(left - off));
                    int last = static_cast<int>(std::ceil(right - off)) - 1;
                    first = std::max(first, x0);
                    last = std::min(last, x1);
                    for (int x = first; x <= last; ++x) rowCover[x - x0] += 1.0f / 16.0f;
                }
            }
        }
        for (int x = x0; x <= x1; ++x) {
            float& cell = at(mask, x, y);
            // Coverage is capped at 1, scaled by value, and merged into the mask by maximum.
            cell = std::max(cell, std::min(1.0f, rowCover[x - x0]) * value);
        }
    }
}

namespace {

// One box pass of radius r along a line of n values spaced `stride` apart, edges clamped.
template <typename T>
void boxLine(T* data, int n, int stride, int r, std::vector<T>& scratch) {
    if (r <= 0 || n <= 0) return;
    // The line is copied first because results are written back in place while later outputs still
    // need the original values.
    scratch.resize(n);
    for (int i = 0; i < n; ++i) scratch[i] = data[i * stride];
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    auto get = [&](int i) { return scratch[std::clamp(i, 0, n - 1)]; };
    // Multiplying by 0 yields a zero of type T, which works for both float and Rgb.
    T sum = get(0) * 0.0f;
    // The window starts centred on index 0 over −r..r, and clamped reads repeat the end values.
    // Each step adds the entry entering and drops the one leaving. Example, r = 1: output i is the
    // mean of i − 1, i and i + 1.
    for (int i = -r; i <= r; ++i) sum = sum + get(i);
    for (int i = 0; i < n; ++i) {
        data[i * stride] = sum * scale;
        sum = sum + get(i + r + 1) - get(i - r);
    }
}

// Box radii whose three passes approximate a Gaussian of the given sigma.
int boxRadius(float sigma) {
    // Example: sigma 2 gives (√17 − 1)/2 ≈ 1.56, rounded to 2. Sigma 0.5 gives 0, so blurImage
    // returns the image unchanged.
    return std::max(
        0, static_cast<int>(std::lround((std::sqrt(4.0f * sigma * sigma + 1.0f) - 1.0f) * 0.5f)));
}

template <typename Image, typename T>
void blurImage(Image& image, float sigma) {
    const int r = boxRadius(sigma);
    if (r == 0) return;
    std::vector<T> scratch;
    // Each pass blurs the rows, then the columns with a stride of one row.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < image.height; ++y) {
            boxLine<T>(&image.pixels[static_cast<size_t>(y) * image.width], image.width, 1, r,
                       scratch);
        }
        for (int x = 0; x < image.width; ++x) {
            boxLine<T>(&image.pixels[x], image.height, image.width, r, scratch);
        }
    }
}

}  // namespace

void blur(GreyImage& image, float sigma) {
    blurImage<GreyImage, float>(image, sigma);
}
void blur(ColourImage& image, float sigma) {
    blurImage<ColourImage, Rgb>(image, sigma);
}

void paint(ColourImage& dst, const GreyImage& mask, Rgb colour, float opacity) {
    // mask must hold at least as many pixels as dst, since both are read at the same index. A
    // weight of 0 or less leaves the pixel unchanged, and the weight is clamped so an opacity
    // above 1 cannot overshoot colour.
    for (size_t i = 0; i < dst.pixels.size(); ++i) {
        const float a = mask.pixels[i] * opacity;
        if (a > 0.0f) dst.pixels[i] = mix(dst.pixels[i], colour, clamp01(a));
    }
}

void paintScreen(ColourImage& dst, const GreyImage& mask, Rgb colour, float opacity) {
    for (size_t i = 0; i < dst.pixels.size(); ++i) {
        const float a = mask.pixels[i] * opacity;
        // The colour scaled by the weight is clamped to 0..1 before screening.
        if (a > 0.0f) dst.pixels[i] = screen(dst.pixels[i], clamp01(colour * a));
    }
}

void paintAdd(ColourImage& dst, const GreyImage& mask, Rgb colour, float opacity) {
    for (size_t i = 0; i < dst.pixels.size(); ++i) {
        const float a = mask.pixels[i] * opacity;
        // Here the weight itself is not clamped, so an opacity above 1 adds more than colour; only
        // the sum is clamped.
        if (a > 0.0f) dst.pixels[i] = addClamped(dst.pixels[i], colour * a);
    }
}

void linearGradient(ColourImage& dst, const std::vector<GradientStop>& stops, float x0, float y0,
                    float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            // t projects the pixel centre onto the line from (x0, y0) to (x1, y1), giving 0 at the
            // start and 1 at the end. Example: for a line from (0, 0) to (100, 0), pixel 50 gets t
            // = 0.505. A zero-length line samples t = 0 everywhere.
            const float t =
                len2 > 0.0f ? ((x + 0.5f - x0) * dx + (y + 0.5f - y0) * dy) / len2 : 0.0f;
            at(dst, x, y) = sampleGradient(stops, t);
        }
    }
}

GreyImage reliefLight(const GreyImage& height, float depth, float lx, float ly, float lz) {
    GreyImage out = makeGreyImage(height.width, height.height);
    // A zero light vector gives an all-zero image.
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (ll <= 0.0f) return out;
    lx /= ll, ly /= ll, lz /= ll;
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            // Differences are central inside the image and one-sided at its edges. Dividing by xr
            // − xl or yd − yu (2 or 1) keeps the slope per pixel.
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, height.width - 1);
            const int yu = std::max(y - 1, 0), yd = std::min(y + 1, height.height - 1);
            const float gx = (at(height, xr, y) - at(height, xl, y)) * depth / (xr - xl);
            const float gy = (at(height, x, yd) - at(height, x, yu)) * depth / (yd - yu);
            // Surface normal of z = h(x, y) is (-dh/dx, -dh/dy, 1).
            const float nl = std::sqrt(gx * gx + gy * gy + 1.0f);
            // This is the Lambert term of the unit normal and the unit light, floored at 0 for
            // faces turned away. A flat field gives lz.
            at(out, x, y) = std::max(0.0f, (-gx * lx - gy * ly + lz) / nl);
        }
    }
    return out;
}

// Reversing row-major pixels flips both axes at once, and width and height stay the same.
ColourImage rotate180(const ColourImage& image) {
    ColourImage out = image;
    std::reverse(out.pixels.begin(), out.pixels.end());
    return out;
}

GreyImage rotate180(const GreyImage& image) {
    GreyImage out = image;
    std::reverse(out.pixels.begin(), out.pixels.end());
    return out;
}

void normalise(GreyImage& image, float lo, float hi) {
    if (image.pixels.empty()) return;
    const auto [mn, mx] = std::minmax_element(image.pixels.begin(), image.pixels.end());
    const float a = *mn, b = *mx;
    // Maps the minimum to lo and the maximum to hi. A flat image gets scale 0, so every value
    // becomes lo.
    const float scale = b > a ? (hi - lo) / (b - a) : 0.0f;
    for (float& v : image.pixels) v = lo + (v - a) * scale;
}

}  // namespace gen
