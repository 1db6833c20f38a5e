/*
 * Turns a line of text into a solid mesh. outlineText loads each character's unhinted glyph
 * through FreeType and walks its outline with callbacks that append flattened points to one shared
 * Walk, then tidies each contour and drops degenerate ones. addText sorts the contours into outers
 * and holes by their winding, gives each hole to the smallest outer around it, bridges the holes
 * into that outer, triangulates the result into front and back caps, and adds one quad wall per
 * contour edge. The Walk's offsetX and scale must be set before each outline is decomposed,
 * because every callback reads them.
 */
#include "content/models/text3d.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gen::models {

namespace {

// FreeType's outline walk, flattening curves into short straight pieces.
struct Walk {
    // moveTo opens each contour; every other callback appends to the last one, so the walk relies
    // on FreeType starting every contour with a move.
    std::vector<std::vector<P2>> contours;
    // The last point reached, already scaled; curve callbacks take it as the start of their
    // segment.
    P2 pen{0, 0};
    double scale = 1.0;  // font units (26.6 pixels) to our units
    // The current glyph's pen position, added to x only, so glyphs sit side by side along the
    // baseline y = 0.
    double offsetX = 0;
};

P2 toPoint(const Walk& w, const FT_Vector* v) {
    return {w.offsetX + v->x * w.scale, v->y * w.scale};
}

// Returning 0 lets FreeType carry on; a nonzero return would stop the decompose.
int moveTo(const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    w.contours.emplace_back();
    w.pen = toPoint(w, to);
    w.contours.back().push_back(w.pen);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    w.pen = toPoint(w, to);
    w.contours.back().push_back(w.pen);
    return 0;
}

// Samples the quadratic Bezier at t = 1/4, 1/2, 3/4 and 1. The start point is already in the
// contour, so i begins at 1, and t = 1 (s = 0) lands exactly on b. At t = 1/2 the point is 0.25a +
// 0.5c + 0.25b.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    const P2 a = w.pen, c = toPoint(w, control), b = toPoint(w, to);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps, s = 1.0 - t;
        w.contours.back().push_back({s * s * a.x + 2 * s * t * c.x + t * t * b.x,
                                     s * s * a.y + 2 * s * t * c.y + t * t * b.y});
    }
    w.pen = b;
    return 0;
}

// Six samples of the cubic Bezier at t = 1/6 .. 1; as with conics, the last sample is b itself.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    const P2 a = w.pen, p = toPoint(w, c1), q = toPoint(w, c2), b = toPoint(w, to);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps, s = 1.0 - t;
        w.contours.back().push_back(
            {s * s * s * a.x + 3 * s * s * t * p.x + 3 * s * t * t * q.x + t * t * t * b.x,
             s * s * s * a.y + 3 * s * s * t * p.y + 3 * s * t * t * q.y + t * t * t * b.y});
    }
    w.pen = b;
    return 0;
}

// Shoelace formula, positive for counter-clockwise with y up: the unit square
// (0,0),(1,0),(1,1),(0,1) sums 0 + 1 + 1 + 0 = 2, which gives area 1.
double signedArea(const std::vector<P2>& c) {
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const P2 p = c[i], q = c[(i + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Drops the closing point that repeats the first, and points that repeat their neighbour.
std::vector<P2> tidy(const std::vector<P2>& c) {
    std::vector<P2> out;
    for (const P2& p : c) {
        if (!out.empty() && std::fabs(out.back().x - p.x) < 1e-6 &&
            std::fabs(out.back().y - p.y) < 1e-6) {
            continue;
        }
        out.push_back(p);
    }
    // Removes every trailing point equal to the first one; size > 1 keeps a lone point.
    while (out.size() > 1 && std::fabs(out.front().x - out.back().x) < 1e-6 &&
           std::fabs(out.front().y - out.back().y) < 1e-6) {
        out.pop_back();
    }
    return out;
}

// Even-odd ray cast toward +x: it toggles on each edge that straddles p.y and crosses the ray to
// the right of p. The straddle test means b.y never equals a.y in the division. Points lying
// exactly on an edge may fall either way.
bool inside(const std::vector<P2>& polygon, P2 p) {
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const P2 a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The z of (a - o) x (b - o): positive when b lies left of the line from o through a.
double cross2(P2 o, P2 a, P2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether segments pq and rs cross at a point inside both (touching ends do not count).
bool crosses(P2 p, P2 q, P2 r, P2 s) {
    // Both pairs must have strictly opposite signs beyond 1e-9. Collinear pieces and shared or
    // touching ends therefore never count, so a bridge may end exactly on a polygon vertex.
    const double d1 = cross2(p, q, r), d2 = cross2(p, q, s), d3 = cross2(r, s, p),
                 d4 = cross2(r, s, q);
    return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) &&
           ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

// The outer contour with its holes joined in by bridges (each a pair of coincident edges), as
// one polygon that ear clipping can cut.
std::vector<P2> joinHoles(std::vector<P2> outer, std::vector<std::vector<P2>> holes) {
    // Rightmost holes first, so each bridge runs to parts already joined.
    std::sort(holes.begin(), holes.end(), [](const std::vector<P2>& a, const std::vector<P2>& b) {
        // Starts at -1e300 so any real x replaces it.
        auto right = [](const std::vector<P2>& c) {
            double x = -1e300;
            for (const P2& p : c) x = std::max(x, p.x);
            return x;
        };
        return right(a) > right(b);
    });
    for (size_t h = 0; h < holes.size(); ++h) {
        const std::vector<P2>& hole = holes[h];
        size_t m = 0;
        // Ties keep the first index, so a hole bridges from its earliest rightmost vertex.
        for (size_t i = 1; i < hole.size(); ++i) {
            if (hole[i].x > hole[m].x) m = i;
        }
        const P2 from = hole[m];
        // The nearest point of the polygon so far that the bridge can reach without crossing
        // an edge of it or of a hole still to come.
        std::vector<size_t> order(outer.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return std::hypot(outer[a].x - from.x, outer[a].y - from.y) <
                   std::hypot(outer[b].x - from.x, outer[b].y - from.y);
        });
        // If no candidate is clear, the nearest vertex is used anyway, so every hole is still
        // joined.
        size_t to = order.front();
        for (size_t candidate : order) {
            const P2 target = outer[candidate];
            bool clear = true;
            auto check = [&](const std::vector<P2>& c) {
                for (size_t i = 0; i < c.size() && clear; ++i) {
                    if (crosses(from, target, c[i], c[(i + 1) % c.size()])) clear = false;
                }
            };
            check(outer);
            // Holes before h are already part of outer, so only the current hole and later ones
            // are checked.
            for (size_t k = h; k < holes.size() && clear; ++k) check(holes[k]);
            if (clear) {
                to = candidate;
                break;
            }
        }
        // With outer A B C D, to = 1 (B) and hole P Q R with m = 1 (Q), joined becomes A B Q R P Q
        // B C D. B and Q each appear twice, giving the two coincident bridge edges B to Q and Q to
        // B.
        std::vector<P2> joined(outer.begin(), outer.begin() + to + 1);
        for (size_t i = 0; i <= hole.size(); ++i) joined.push_back(hole[(m + i) % hole.size()]);
        joined.insert(joined.end(), outer.begin() + to, outer.end());
        outer = std::move(joined);
    }
    return outer;
}

}  // namespace

// Returns an empty outline when the library or the face cannot be opened.
TextOutline outlineText(const std::string& fontPath, const std::string& text, double height) {
    TextOutline out;
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return out;
    FT_Face face;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "%s: cannot be read as a font\n", fontPath.c_str());
        FT_Done_FreeType(library);
        return out;
    }
    // Work at a large size so the outlines carry no hinting rounding.
    constexpr int kPixels = 256;
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    // Glyph metrics are 26.6 fixed point, so /64 gives pixels at the 256-pixel size. The height of
    // 'H' serves as the cap height.
    const double capHeight = face->glyph->metrics.height / 64.0;
    Walk walk;
    // Outline coordinates are 26.6 units. Example: an 'H' 180 pixels tall with height 2 maps a
    // point 180 * 64 units up to 180 * 64 * 2 / 180 / 64 = 2.
    walk.scale = height / capHeight / 64.0;
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    // Glyph index 0 stands for no previous glyph, so the first character gets no kerning.
    FT_UInt previous = 0;
    double penX = 0;
    // Each byte is looked up as one character code, so a multi-byte UTF-8 sequence becomes several
    // separate lookups.
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern);
            // The kerning is unscaled font units: kPixels / units_per_EM turns it into pixels, and
            // scale * 64 turns pixels into output units.
            penX +=
                kern.x * (static_cast<double>(kPixels) / face->units_per_EM) * walk.scale * 64.0;
        }
        // A glyph that fails to load adds neither outline nor advance, but it still becomes
        // `previous` for kerning.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            walk.offsetX = penX;
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            penX += face->glyph->advance.x * walk.scale;
        }
        previous = glyph;
    }
    // The final pen position, so the width includes the last glyph's advance.
    out.width = penX;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    for (const std::vector<P2>& c : walk.contours) {
        std::vector<P2> t = tidy(c);
        // Drops contours with fewer than three points or near-zero area, which could not be
        // triangulated.
        if (t.size() >= 3 && std::fabs(signedArea(t)) > 1e-6) out.contours.push_back(std::move(t));
    }
    return out;
}

void addText(MeshBuilder& mesh, const TextOutline& outline, double height, V3 centre, V3 right,
             V3 up, double depth, int face, int side) {
    // The front lies in the plane through origin; place moves the back cap along -n, away from the
    // front's normal.
    const V3 r = normalised(right), u = normalised(up), n = cross(r, u);
    // The lower-left corner: the middle of the width, and half the cap height below centre, which
    // puts the baseline there.
    const V3 origin = centre - r * (outline.width / 2) - u * (height / 2);
    auto place = [&](P2 p, double back) { return origin + r * p.x + u * p.y - n * back; };

    // Outer contours are those turning the way the largest one turns; every other contour is
    // a hole of the smallest outer contour around it.
    size_t largest = 0;
    for (size_t i = 1; i < outline.contours.size(); ++i) {
        if (std::fabs(signedArea(outline.contours[i])) >
            std::fabs(signedArea(outline.contours[largest]))) {
            largest = i;
        }
    }
    // The loop above does not run on an empty outline, so contours[largest] is only read after
    // this check.
    if (outline.contours.empty()) return;
    // The largest contour is taken as an outer, and its winding sign marks every outer.
    const bool outerPositive = signedArea(outline.contours[largest]) > 0;
    std::vector<std::vector<P2>> outers, holes;
    for (const std::vector<P2>& c : outline.contours) {
        std::vector<P2> oriented = c;
        const bool isOuter = (signedArea(c) > 0) == outerPositive;
        // Outer contours counter-clockwise, holes clockwise.
        if ((signedArea(oriented) > 0) != isOuter) std::reverse(oriented.begin(), oriented.end());
        (isOuter ? outers : holes).push_back(std::move(oriented));
    }
    std::vector<std::vector<std::vector<P2>>> holesOf(outers.size());
    for (const std::vector<P2>& h : holes) {
        int best = -1;
        for (size_t i = 0; i < outers.size(); ++i) {
            // Containment is tested with the hole's first point only.
            if (!inside(outers[i], h[0])) continue;
            // The smallest containing outer wins, so a hole goes to the innermost outer around it.
            if (best < 0 ||
                std::fabs(signedArea(outers[i])) < std::fabs(signedArea(outers[best]))) {
                best = static_cast<int>(i);
            }
        }
        // A hole with no outer around it is dropped.
        if (best >= 0) holesOf[best].push_back(h);
    }

    for (size_t i = 0; i < outers.size(); ++i) {
        const std::vector<P2> polygon = joinHoles(outers[i], holesOf[i]);
        const std::vector<int> tris = triangulate(polygon);
        // Triangle indices refer to positions in polygon, so they are offset by the first vertex
        // index of each cap.
        const uint32_t front = static_cast<uint32_t>(mesh.points.size());
        // The texture coordinates scale with the cap height, and v grows downward from the
        // baseline.
        for (const P2& p : polygon) addVertex(mesh, place(p, 0), {p.x / height, -p.y / height});
        const uint32_t back = static_cast<uint32_t>(mesh.points.size());
        for (const P2& p : polygon) addVertex(mesh, place(p, depth), {p.x / height, -p.y / height});
        for (size_t k = 0; k + 2 < tris.size(); k += 3) {
            addTriangle(mesh, front + tris[k], front + tris[k + 1], front + tris[k + 2], face);
            // The second and third indices are swapped, so the back cap winds the opposite way and
            // faces away from the front.
            addTriangle(mesh, back + tris[k], back + tris[k + 2], back + tris[k + 1], face);
        }
        // Walls along every contour, outward from the solid.
        std::vector<std::vector<P2>> rims = {outers[i]};
        rims.insert(rims.end(), holesOf[i].begin(), holesOf[i].end());
        for (const std::vector<P2>& c : rims) {
            // Each edge gets four corners of its own. u runs from 0 to the edge length over
            // height, and v from 0 to depth over height, so the texture keeps its scale along
            // every wall.
            for (size_t k = 0; k < c.size(); ++k) {
                const P2 a = c[k], b = c[(k + 1) % c.size()];
                const double along = std::hypot(b.x - a.x, b.y - a.y) / height;
                const uint32_t fa = addVertex(mesh, place(a, 0), {0, 0});
                const uint32_t ba = addVertex(mesh, place(a, depth), {0, depth / height});
                const uint32_t bb = addVertex(mesh, place(b, depth), {along, depth / height});
                const uint32_t fb = addVertex(mesh, place(b, 0), {along, 0});
                addQuad(mesh, fa, ba, bb, fb, side);
            }
        }
    }
}

}  // namespace gen::models
