/*
 * Reduces colour pictures to at most 256 palette entries and maps their pixels onto a palette,
 * working in Oklab. buildPalette counts the distinct colours of all given pictures, splits them by
 * weighted median cut and moves the centres through nearest-centre averaging passes. It then
 * appends the rounded, de-duplicated results after any fixed colours. remap picks the nearest
 * matchable entry for each pixel through a Finder, optionally with ordered dithering or serpentine
 * error diffusion; quantise chains the two for one picture, and expand turns indices back into
 * colours.
 */
#include "common/quantise.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gen {

namespace {

struct Point {
    Lab lab;
    float weight;
};

float distance2(const Lab& a, const Lab& b) {
    const float dL = a.L - b.L, da = a.a - b.a, db = a.b - b.b;
    return dL * dL + da * da + db * db;
}

float component(const Lab& c, int axis) {
    return axis == 0 ? c.L : (axis == 1 ? c.a : c.b);
}

// The distinct 8-bit colours of the pictures with their pixel counts, in a fixed order.
std::vector<Point> histogram(const std::vector<const ColourImage*>& images) {
    std::vector<uint32_t> packed;
    for (const ColourImage* image : images) {
        for (const Rgb& c : image->pixels) packed.push_back(packRgb(c));
    }
    // Sorting the packed colours groups equal ones, so each run becomes one point weighted by its
    // pixel count, and the point order depends only on the colours.
    std::sort(packed.begin(), packed.end());
    std::vector<Point> points;
    for (size_t i = 0; i < packed.size();) {
        size_t j = i;
        while (j < packed.size() && packed[j] == packed[i]) ++j;
        points.push_back({toOklab(hex(packed[i])), static_cast<float>(j - i)});
        i = j;
    }
    return points;
}

struct Box {
    size_t begin, end;  // range of points
    float error;        // weighted squared deviation from the mean along the widest axis
    int axis;
};

Box measure(const std::vector<Point>& points, size_t begin, size_t end) {
    double w = 0, mean[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        for (int a = 0; a < 3; ++a) {
            const double v = component(points[i].lab, a);
            mean[a] += v * points[i].weight;
            sq[a] += v * v * points[i].weight;
        }
        w += points[i].weight;
    }
    Box box{begin, end, 0.0f, 0};
    double best = -1;
    for (int a = 0; a < 3; ++a) {
        const double m = mean[a] / w;
        const double var = sq[a] / w - m * m;
        if (var > best) {
            best = var;
            box.axis = a;
        }
    }
    // Variance times total weight is the weighted squared deviation; a one-colour box gets -1, so
    // it is never chosen for splitting.
    box.error = end - begin > 1 ? static_cast<float>(best * w) : -1.0f;
    return box;
}

std::vector<Lab> medianCut(std::vector<Point>& points, int count) {
    std::vector<Box> boxes{measure(points, 0, points.size())};
    while (static_cast<int>(boxes.size()) < count) {
        size_t pick = 0;
        for (size_t i = 1; i < boxes.size(); ++i) {
            if (boxes[i].error > boxes[pick].error) pick = i;
        }
        const Box box = boxes[pick];
        if (box.error <= 0.0f) break;  // every box holds one colour: nothing left to split
        const int axis = box.axis;
        std::sort(points.begin() + box.begin, points.begin() + box.end,
                  [axis](const Point& a, const Point& b) {
                      return component(a.lab, axis) < component(b.lab, axis);
                  });
        double total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += points[i].weight;
        double run = 0;
        size_t split = box.begin + 1;
        // split is the first index where the running weight reaches half the total. The loop stops
        // before the last point, so both halves are non-empty: weights 1, 1 and 2 put the split
        // after the second point.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            run += points[i].weight;
            split = i + 1;
            if (run >= total * 0.5) break;
        }
        // The left half replaces the old box and the right half is appended, so box ranges stay
        // disjoint and together cover all points.
        boxes[pick] = measure(points, box.begin, split);
        boxes.push_back(measure(points, split, box.end));
    }
    std::vector<Lab> centres;
    // Each centre is its box's weighted mean; there are at most count of them, and at most as many
    // as there are distinct colours.
    for (const Box& box : boxes) {
        double w = 0, s[3] = {0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a) s[a] += component(points[i].lab, a) * points[i].weight;
            w += points[i].weight;
        }
        centres.push_back({static_cast<float>(s[0] / w), static_cast<float>(s[1] / w),
                           static_cast<float>(s[2] / w)});
    }
    return centres;
}

// Nearest-entry search over entries sorted by lightness: the search walks outward from the
// entry of closest L and stops once the L difference alone exceeds the best distance.
struct Finder {
    std::vector<Lab> labs;     // sorted by L
    std::vector<int> indices;  // palette index of each sorted entry
};

Finder makeFinder(const std::vector<Lab>& labs, const std::vector<int>& indices) {
    std::vector<size_t> order(labs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return labs[a].L < labs[b].L; });
    Finder f;
    for (size_t i : order) {
        f.labs.push_back(labs[i]);
        f.indices.push_back(indices[i]);
    }
    return f;
}

int nearest(const Finder& f, const Lab& c) {
    const size_t n = f.labs.size();
    size_t start = std::lower_bound(f.labs.begin(), f.labs.end(), c.L,
                                    [](const Lab& e, float L) { return e.L < L; }) -
                   f.labs.begin();
    if (start >= n) start = n - 1;
    size_t best = start;
    float bestD = distance2(f.labs[start], c);
    for (size_t i = start + 1; i < n; ++i) {
        const float dL = f.labs[i].L - c.L;
        // Entries are sorted by L, so |dL| only grows further out, and dL^2 is a lower bound on
        // the full distance; once it reaches the best distance, no farther entry can win.
        if (dL * dL >= bestD) break;
        const float d = distance2(f.labs[i], c);
        if (d < bestD) bestD = d, best = i;
    }
    // Walks down from start - 1 to 0; the i-- > 0 form stops without wrapping the unsigned index.
    for (size_t i = start; i-- > 0;) {
        const float dL = c.L - f.labs[i].L;
        if (dL * dL >= bestD) break;
        const float d = distance2(f.labs[i], c);
        if (d < bestD) bestD = d, best = i;
    }
    return f.indices[best];
}

void refine(const std::vector<Point>& points, std::vector<Lab>& centres, int passes) {
    std::vector<int> ids(centres.size());
    std::iota(ids.begin(), ids.end(), 0);
    for (int pass = 0; pass < passes; ++pass) {
        // The finder is rebuilt each pass because the centres have moved; ids is the identity, so
        // nearest returns a centre index directly.
        const Finder finder = makeFinder(centres, ids);
        std::vector<double> sum(centres.size() * 3, 0.0), weight(centres.size(), 0.0);
        for (const Point& p : points) {
            const int k = nearest(finder, p.lab);
            sum[k * 3] += p.lab.L * p.weight;
            sum[k * 3 + 1] += p.lab.a * p.weight;
            sum[k * 3 + 2] += p.lab.b * p.weight;
            weight[k] += p.weight;
        }
        for (size_t k = 0; k < centres.size(); ++k) {
            if (weight[k] <= 0) continue;  // an emptied entry keeps its place
            centres[k] = {static_cast<float>(sum[k * 3] / weight[k]),
                          static_cast<float>(sum[k * 3 + 1] / weight[k]),
                          static_cast<float>(sum[k * 3 + 2] / weight[k])};
        }
    }
}

}  // namespace

std::vector<uint32_t> buildPalette(const std::vector<const ColourImage*>& images,
                                   const QuantiseOptions& options) {
    std::vector<uint32_t> palette = options.fixedColours;
    // colours is clamped to 1..256. When the fixed colours already fill that many, no histogram is
    // built and the palette is just the fixed list.
    const int total = std::clamp(options.colours, 1, 256);
    const int free = total - static_cast<int>(palette.size());
    if (free > 0) {
        std::vector<Point> points = histogram(images);
        if (!points.empty()) {
            std::vector<Lab> centres = medianCut(points, free);
            refine(points, centres, options.refinePasses);
            std::vector<uint32_t> found;
            for (const Lab& c : centres) found.push_back(packRgb(clamp01(fromOklab(c))));
            // Different centres can round to the same 8-bit colour, so duplicates are removed
            // (unique needs the sort first), and the palette may gain fewer than free new entries.
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            std::stable_sort(found.begin(), found.end(), [](uint32_t a, uint32_t b) {
                return toOklab(hex(a)).L < toOklab(hex(b)).L;
            });
            palette.insert(palette.end(), found.begin(), found.end());
        }
    }
    return palette;
}

PaletteImage remap(const ColourImage& image, const std::vector<uint32_t>& palette, Dither dither,
                   float ditherStrength, int firstMatchable) {
    PaletteImage out;
    out.width = image.width;
    out.height = image.height;
    out.palette = palette;
    // Sized to 256 entries so that every one-byte index has a colour, which expand relies on.
    out.palette.resize(256, 0);
    out.indices.assign(image.pixels.size(), 0);

    // Entries that repeat an earlier one add nothing; leaving them out keeps the choice stable.
    std::vector<Lab> labs;
    std::vector<int> ids;
    const int usable = static_cast<int>(std::min<size_t>(palette.size(), 256));
    // Entries before firstMatchable stay in the palette but are never chosen; quantise uses this
    // to keep fixed colours out of matching unless matchFixed is set.
    for (int i = std::max(firstMatchable, 0); i < usable; ++i) {
        bool seen = false;
        for (int j = std::max(firstMatchable, 0); j < i && !seen; ++j)
            seen = palette[j] == palette[i];
        if (seen) continue;
        labs.push_back(toOklab(hex(palette[i])));
        ids.push_back(i);
    }
    if (labs.empty()) return out;
    const Finder finder = makeFinder(labs, ids);
    std::vector<Lab> paletteLab(256);
    for (int i = 0; i < 256; ++i) paletteLab[i] = toOklab(hex(out.palette[i]));

    const int w = image.width, h = image.height;
    if (dither != Dither::Diffusion) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgb c = at(image, x, y);
                if (dither == Dither::Ordered) {
                    // The same offset is added to red, green and blue, scaled by ditherStrength,
                    // and the result is clamped back into range.
                    const float o = bayer8(x, y) * ditherStrength * 0.1f;
                    c = clamp01(c + Rgb{o, o, o});
                }
                out.indices[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>(nearest(finder, toOklab(c)));
            }
        }
        return out;
    }
    // Error rows for the current and the next image row, with a one-pixel margin each side.
    std::vector<Lab> current(w + 2, Lab{0, 0, 0}), next(w + 2, Lab{0, 0, 0});
    // Diffused error is limited so that a pixel far outside the palette's gamut cannot smear
    // a streak across its neighbours.
    const float kLimit = 0.08f;
    auto clampErr = [kLimit](float v) { return std::clamp(v, -kLimit, kLimit); };
    for (int y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), Lab{0, 0, 0});
        // Serpentine order: even rows run left to right and odd rows right to left, and dir
        // mirrors the diffusion kernel to match.
        const bool leftToRight = (y & 1) == 0;
        for (int n = 0; n < w; ++n) {
            const int x = leftToRight ? n : w - 1 - n;
            const int dir = leftToRight ? 1 : -1;
            const Lab base = toOklab(at(image, x, y));
            // Slots are offset by one, so x + 1 +- 1 stays inside the row for x = 0 and x = w - 1;
            // error pushed into the margins is never read.
            const Lab& e = current[x + 1];
            // The incoming error is limited as it is read, each component to +-0.08, because a
            // slot can gather larger sums from several neighbours.
            const Lab want{base.L + clampErr(e.L), base.a + clampErr(e.a), base.b + clampErr(e.b)};
            const int k = nearest(finder, want);
            out.indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(k);
            const Lab got = paletteLab[k];
            // The error is measured against the limited target and scaled by ditherStrength, so a
            // strength of 0 diffuses nothing.
            const Lab err{(want.L - got.L) * ditherStrength, (want.a - got.a) * ditherStrength,
                          (want.b - got.b) * ditherStrength};
            auto spread = [](Lab& cell, const Lab& err, float f) {
                cell.L += err.L * f;
                cell.a += err.a * f;
                cell.b += err.b * f;
            };
            // The four weights, 7, 3, 5 and 1 sixteenths, sum to one: ahead in this row, then
            // behind, below and ahead in the next row.
            spread(current[x + 1 + dir], err, 7.0f / 16.0f);
            spread(next[x + 1 - dir], err, 3.0f / 16.0f);
            spread(next[x + 1], err, 5.0f / 16.0f);
            spread(next[x + 1 + dir], err, 1.0f / 16.0f);
        }
        std::swap(current, next);
    }
    return out;
}

PaletteImage quantise(const ColourImage& image, const QuantiseOptions& options) {
    const std::vector<uint32_t> palette = buildPalette({&image}, options);
    // first is 0 with matchFixed, otherwise the number of fixed colours, which buildPalette places
    // at the front.
    const int first = options.matchFixed ? 0 : static_cast<int>(options.fixedColours.size());
    return remap(image, palette, options.dither, options.ditherStrength, first);
}

ColourImage expand(const PaletteImage& image) {
    ColourImage out = makeColourImage(image.width, image.height);
    for (size_t i = 0; i < image.indices.size(); ++i) {
        out.pixels[i] = hex(image.palette[image.indices[i]]);
    }
    return out;
}

}  // namespace gen
