/*
 * Builds mesh primitives into a MeshBuilder by appending vertices with addVertex and faces with
 * addQuad or addTriangle, with indices taken relative to the builder's point count on entry, so
 * many shapes can share one builder. Boxes are made of flat grids cut by cellsFor and textured by
 * planar projection of world position. Lathes, spheres, tubes and tori lay rings of points with a
 * repeated seam column so texture s can reach its end value. Discs and polygons use a fan or the
 * ear-clipping triangulate. Each shape picks the corner order that makes its faces point outward,
 * or inward where asked.
 */
#include "content/models/shapes.h"

#include <algorithm>
#include <cmath>

namespace gen::models {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Cells needed so none is longer than maxEdge, at least 1: 128 over 64 gives 2 and 130 gives 3.
// The 1e-9 stops a quotient a hair above a whole number from adding a cell.
int cellsFor(double size, double maxEdge) {
    return std::max(1, static_cast<int>(std::ceil(size / maxEdge - 1e-9)));
}

// A grid whose texture coordinates come from each point's position.
template <typename Project>
void addProjectedGrid(MeshBuilder& mesh, V3 origin, V3 u, V3 v, int nu, int nv, int material,
                      Project project) {
    // Vertices go row by row, nu + 1 along u in each of nv + 1 rows along v, so cell (i, j) starts
    // at first + j * row + i; 2 × 2 cells give 9 points.
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            const V3 p =
                origin + u * (static_cast<double>(i) / nu) + v * (static_cast<double>(j) / nv);
            addVertex(mesh, p, project(p));
        }
    }
    const uint32_t row = static_cast<uint32_t>(nu + 1);
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const uint32_t p00 = first + j * row + i;
            // Corners run origin, +u, +u+v, +v, which is counter-clockwise seen from the side u x
            // v points to, so the caller's choice of u and v sets where the grid faces.
            addQuad(mesh, p00, p00 + 1, p00 + row + 1, p00 + row, material);
        }
    }
}

// Twice the signed area of o, a, b: positive when they turn counter-clockwise, 0 when they are in
// line.
double cross2(P2 o, P2 a, P2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool sameSpot(P2 a, P2 b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
}

// For a counter-clockwise triangle; points on an edge count as inside, with a small tolerance.
bool insideTriangle(P2 p, P2 a, P2 b, P2 c) {
    return cross2(a, b, p) >= -1e-12 && cross2(b, c, p) >= -1e-12 && cross2(c, a, p) >= -1e-12;
}

}  // namespace

void addBox(MeshBuilder& mesh, V3 lo, V3 hi, int material, const BoxOptions& o) {
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    const double T = o.textureSize;
    auto byX = [T](V3 p) { return Uv{p.y / T, -p.z / T}; };
    auto byY = [T](V3 p) { return Uv{p.x / T, -p.z / T}; };
    auto byZ = [T](V3 p) { return Uv{p.x / T, p.y / T}; };
    struct Side {
        V3 origin, u, v;
        int projection;
    };
    // Each side's u x v is its outward normal, in the order of BoxOptions::sides: for -x, u = (0,
    // -dy, 0) and v = (0, 0, dz) give -dy·dz along x. The last field picks the axis the face is
    // flat across.
    const Side sides[6] = {
        {{lo.x, hi.y, lo.z}, {0, -dy, 0}, {0, 0, dz}, 0},
        {{hi.x, lo.y, lo.z}, {0, dy, 0}, {0, 0, dz}, 0},
        {{lo.x, lo.y, lo.z}, {dx, 0, 0}, {0, 0, dz}, 1},
        {{hi.x, hi.y, lo.z}, {-dx, 0, 0}, {0, 0, dz}, 1},
        {{lo.x, hi.y, lo.z}, {dx, 0, 0}, {0, -dy, 0}, 2},
        {{lo.x, lo.y, hi.z}, {dx, 0, 0}, {0, dy, 0}, 2},
    };
    for (int s = 0; s < 6; ++s) {
        if (!o.sides[s]) continue;
        Side side = sides[s];
        // Swapping u and v reverses u x v and so the winding, turning the face to the box's
        // inside.
        if (o.inward) std::swap(side.u, side.v);
        // Cell counts follow the side's own lengths: a 256 × 100 side with maxEdge 64 gets 4 × 2
        // cells.
        const int nu = cellsFor(length(side.u), o.maxEdge);
        const int nv = cellsFor(length(side.v), o.maxEdge);
        switch (side.projection) {
            case 0:
                addProjectedGrid(mesh, side.origin, side.u, side.v, nu, nv, material, byX);
                break;
            case 1:
                addProjectedGrid(mesh, side.origin, side.u, side.v, nu, nv, material, byY);
                break;
            default:
                addProjectedGrid(mesh, side.origin, side.u, side.v, nu, nv, material, byZ);
        }
    }
}

void addOrientedBox(MeshBuilder& mesh, V3 centre, V3 half, V3 ax, V3 ay, V3 az, int material,
                    double textureSize, double maxEdge) {
    // The box is built about the origin in its own frame; its texture coordinates are kept, so the
    // texture turns with the box.
    MeshBuilder local;
    BoxOptions options;
    options.textureSize = textureSize;
    options.maxEdge = maxEdge;
    addBox(local, -half, half, material, options);
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    for (size_t i = 0; i < local.points.size(); ++i) {
        const V3 p = local.points[i];
        addVertex(mesh, centre + ax * p.x + ay * p.y + az * p.z, local.uv[i]);
    }
    // Faces keep their corner order; with right-handed axes that order still faces outward.
    for (const Triangle& f : local.faces) {
        addTriangle(mesh, first + f.a, first + f.b, first + f.c, f.material);
    }
}

void addLathe(MeshBuilder& mesh, V3 base, const std::vector<Profile>& profile, int segments,
              int material, bool caps, double sRepeat, double tLength) {
    const int m = static_cast<int>(profile.size());
    // Distance along the profile from its first point, for t = along / tLength: points (10, 0),
    // (10, 30), (50, 60) give 0, 30 and 80.
    std::vector<double> along(m, 0.0);
    for (int i = 1; i < m; ++i) {
        along[i] = along[i - 1] + std::hypot(profile[i].radius - profile[i - 1].radius,
                                             profile[i].height - profile[i - 1].height);
    }
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    // segments + 1 points per ring: the last repeats the first position with s = sRepeat, so the
    // texture ends at its edge instead of running back to 0 across one cell.
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j <= segments; ++j) {
            const double a = 2.0 * kPi * j / segments;
            const V3 p = base + V3{profile[i].radius * std::cos(a), profile[i].radius * std::sin(a),
                                   profile[i].height};
            addVertex(mesh, p, {sRepeat * j / segments, along[i] / tLength});
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int i = 0; i + 1 < m; ++i) {
        for (int j = 0; j < segments; ++j) {
            // Corners step around the ring, then up the profile; at angle 0 these are +y and +z,
            // whose cross product points out from the axis for an upward profile.
            const uint32_t p00 = first + i * row + j;
            addQuad(mesh, p00, p00 + 1, p00 + row + 1, p00 + row, material);
        }
    }
    if (!caps) return;
    // A cap is a fan about the axis showing the texture's inscribed circle. Its ring has segments
    // points without a seam copy, closed by the % wrap. Profile ends at radius 0 or below already
    // meet the axis and get none.
    auto cap = [&](int i, bool top) {
        if (profile[i].radius <= 0.0) return;
        const V3 c = base + V3{0, 0, profile[i].height};
        const uint32_t centre = addVertex(mesh, c, {0.5, 0.5});
        const uint32_t ring = static_cast<uint32_t>(mesh.points.size());
        for (int j = 0; j < segments; ++j) {
            const double a = 2.0 * kPi * j / segments;
            addVertex(mesh,
                      c + V3{profile[i].radius * std::cos(a), profile[i].radius * std::sin(a), 0},
                      {0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
        }
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = ring + j, b = ring + (j + 1) % segments;
            // The top fan runs counter-clockwise seen from above and the bottom one is reversed,
            // so both face away from the solid.
            if (top) {
                addTriangle(mesh, centre, a, b, material);
            } else {
                addTriangle(mesh, centre, b, a, material);
            }
        }
    };
    cap(0, false);
    cap(m - 1, true);
}

void addTube(MeshBuilder& mesh, const std::vector<V3>& centres, double radius, int segments,
             int material, double textureSize) {
    const int m = static_cast<int>(centres.size());
    if (m < 2) return;
    // Parallel transport of a frame along the line keeps the rings from twisting.
    V3 tangent = normalised(centres[1] - centres[0]);
    // n1 starts perpendicular to the first segment by crossing it with z; x is used instead when
    // the line is nearly vertical, where that cross product would nearly vanish.
    V3 side = std::fabs(tangent.z) < 0.9 ? V3{0, 0, 1} : V3{1, 0, 0};
    V3 n1 = normalised(cross(side, tangent));
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    double along = 0.0;
    for (int i = 0; i < m; ++i) {
        if (i > 0) along += length(centres[i] - centres[i - 1]);
        // Tangent from the neighbours on both sides, or from the one neighbour at an end. Removing
        // its part from the previous n1 turns the frame only as much as the line bends.
        const V3 t = normalised(centres[std::min(i + 1, m - 1)] - centres[std::max(i - 1, 0)]);
        n1 = normalised(n1 - t * dot(n1, t));
        const V3 n2 = cross(t, n1);
        for (int j = 0; j <= segments; ++j) {
            const double a = 2.0 * kPi * j / segments;
            // t is distance travelled over textureSize, so the texture stretches evenly over
            // segments of uneven length.
            addVertex(mesh, centres[i] + (n1 * std::cos(a) + n2 * std::sin(a)) * radius,
                      {static_cast<double>(j) / segments, along / textureSize});
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int i = 0; i + 1 < m; ++i) {
        for (int j = 0; j < segments; ++j) {
            const uint32_t p00 = first + i * row + j;
            // The ring runs counter-clockwise about the direction of travel (n1 x n2 = t), so
            // (ring step) x (travel) points outward.
            addQuad(mesh, p00, p00 + 1, p00 + row + 1, p00 + row, material);
        }
    }
}

void addSphere(MeshBuilder& mesh, V3 centre, double radius, int segments, int rings, int material,
               bool inward) {
    std::vector<Profile> profile;
    for (int i = 0; i <= rings; ++i) {
        // Latitude from −π/2 to π/2: rings = 2 gives the profile (≈0, −r), (r, 0), (≈0, r), pole
        // to pole.
        const double a = -kPi / 2 + kPi * i / rings;
        profile.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    const size_t firstFace = mesh.faces.size();
    // No caps: cos(±π/2) gives a tiny positive radius at the poles, which would pass the cap test
    // and add flat fans.
    addLathe(mesh, centre, profile, segments, material, false);
    if (inward) {
        // Only the faces this sphere just added have two corners swapped, reversing their winding.
        for (size_t i = firstFace; i < mesh.faces.size(); ++i) {
            std::swap(mesh.faces[i].b, mesh.faces[i].c);
        }
    }
}

void addTorus(MeshBuilder& mesh, V3 centre, V3 axis, double R, double r, int segments, int sides,
              int material) {
    const V3 a = normalised(axis);
    // e1, e2 and a form a right-handed frame; the helper axis becomes x when the axis is near z.
    const V3 e1 = normalised(cross(std::fabs(a.z) < 0.9 ? V3{0, 0, 1} : V3{1, 0, 0}, a));
    const V3 e2 = cross(a, e1);
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    for (int i = 0; i <= segments; ++i) {
        const double th = 2.0 * kPi * i / segments;
        const V3 radial = e1 * std::cos(th) + e2 * std::sin(th);
        for (int k = 0; k <= sides; ++k) {
            const double ph = 2.0 * kPi * k / sides;
            // s goes four times round the torus and t once round the tube.
            addVertex(mesh, centre + radial * (R + r * std::cos(ph)) + a * (r * std::sin(ph)),
                      {static_cast<double>(i) / segments * 4.0, static_cast<double>(k) / sides});
        }
    }
    const uint32_t row = static_cast<uint32_t>(sides + 1);
    for (int i = 0; i < segments; ++i) {
        for (int k = 0; k < sides; ++k) {
            const uint32_t p00 = first + i * row + k;
            // Corners step along the major circle first, then round the tube. At the outer equator
            // these steps point along a x radial and a, whose cross product is radial, so faces
            // point outward.
            addQuad(mesh, p00, p00 + row, p00 + row + 1, p00 + 1, material);
        }
    }
}

// Ear clipping on the indices still left. An ear is a counter-clockwise corner with no other
// remaining point in or on its triangle; clipping emits the triple and drops its middle index. The
// square 0..3 gives (3, 0, 1), then (1, 2, 3).
std::vector<int> triangulate(const std::vector<P2>& polygon) {
    std::vector<int> out;
    std::vector<int> left(polygon.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int>(i);
    int guard = 0;
    // Each pass removes exactly one index, by clipping an ear, by dropping a flat corner or by
    // dropping the first, so the loop ends once three are left.
    while (left.size() > 3 && guard < 100000) {
        const int n = static_cast<int>(left.size());
        bool clipped = false;
        for (int i = 0; i < n && !clipped; ++i) {
            const int ia = left[(i + n - 1) % n], ib = left[i], ic = left[(i + 1) % n];
            const P2 a = polygon[ia], b = polygon[ib], c = polygon[ic];
            if (cross2(a, b, c) <= 1e-12) continue;  // reflex or flat corner
            bool empty = true;
            for (int k = 0; k < n && empty; ++k) {
                const int ip = left[k];
                if (ip == ia || ip == ib || ip == ic) continue;
                const P2 p = polygon[ip];
                // Points shared with the ear's corners (the two ends of a hole's bridge) do
                // not block it.
                if (sameSpot(p, a) || sameSpot(p, b) || sameSpot(p, c)) continue;
                if (insideTriangle(p, a, b, c)) empty = false;
            }
            if (!empty) continue;
            out.insert(out.end(), {ia, ib, ic});
            left.erase(left.begin() + i);
            clipped = true;
        }
        if (!clipped) {
            // Only flat or degenerate corners are left: drop one without a triangle.
            bool dropped = false;
            for (int i = 0; i < n && !dropped; ++i) {
                const P2 a = polygon[left[(i + n - 1) % n]], b = polygon[left[i]],
                         c = polygon[left[(i + 1) % n]];
                if (std::fabs(cross2(a, b, c)) <= 1e-9) {
                    left.erase(left.begin() + i);
                    dropped = true;
                }
            }
            // With no flat corner either, the first index goes without a triangle, so the loop
            // still moves on.
            if (!dropped) left.erase(left.begin());
        }
        ++guard;
    }
    // The last three become a triangle only if they turn counter-clockwise; fewer than three
    // points give an empty result.
    if (left.size() == 3 && cross2(polygon[left[0]], polygon[left[1]], polygon[left[2]]) > 1e-12) {
        out.insert(out.end(), {left[0], left[1], left[2]});
    }
    return out;
}

void addDisc(MeshBuilder& mesh, V3 centre, V3 ex, V3 ey, double radius, int segments,
             int material) {
    const V3 x = normalised(ex), y = normalised(ey);
    // A fan of segments rim points, without a seam copy, around a centre vertex. t = 0.5 − 0.5 sin
    // puts the texture's top (t = 0) on the ey side.
    const uint32_t middle = addVertex(mesh, centre, {0.5, 0.5});
    const uint32_t ring = static_cast<uint32_t>(mesh.points.size());
    for (int j = 0; j < segments; ++j) {
        const double a = 2.0 * kPi * j / segments;
        addVertex(mesh, centre + (x * std::cos(a) + y * std::sin(a)) * radius,
                  {0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a)});
    }
    for (int j = 0; j < segments; ++j) {
        // Rim angles grow from ex towards ey, so each triangle is counter-clockwise seen from ex x
        // ey.
        addTriangle(mesh, middle, ring + j, ring + (j + 1) % segments, material);
    }
}

void transformPoints(MeshBuilder& mesh, V3 origin, double scale) {
    // Every point in the builder moves, including those of shapes added earlier; faces are
    // untouched.
    for (V3& p : mesh.points) p = origin + p * scale;
}

void addPolygon(MeshBuilder& mesh, V3 origin, V3 ex, V3 ey, const std::vector<P2>& polygon,
                int material, double textureSize) {
    // One vertex per polygon point in order, so triangulate's indices need only the offset first.
    // s = x and t = −y over textureSize, so t grows towards −ey.
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    for (const P2& p : polygon) {
        addVertex(mesh, origin + ex * p.x + ey * p.y, {p.x / textureSize, -p.y / textureSize});
    }
    // Points that triangulate drops as flat stay as vertices that no face uses.
    const std::vector<int> tris = triangulate(polygon);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        addTriangle(mesh, first + tris[i], first + tris[i + 1], first + tris[i + 2], material);
    }
}

}  // namespace gen::models
