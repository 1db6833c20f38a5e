#pragma once
// Primitives the scenes are built from. Every shape's triangles face outward (or inward where
// stated), wound counter-clockwise seen from the front, and are cut finely enough for vertex
// lighting: a light's inverse-square falloff only shows across a surface that has vertices
// where the light changes.
#include <vector>

#include "content/models/model.h"

namespace gen::models {

// Planar texture projection: world units per texture width on the shape's faces.
struct BoxOptions {
    double textureSize = 256.0;
    double maxEdge = 64.0;  // faces are cut into cells no longer than this
    bool inward = false;    // faces seen from inside (rooms)
    // Sides to build, by outward normal: -x, +x, -y, +y, -z, +z.
    bool sides[6] = {true, true, true, true, true, true};
};
// An axis-aligned box from lo to hi. Texture coordinates follow world position (s along the
// face's horizontal, t downward), so neighbouring boxes continue each other's texture.
void addBox(MeshBuilder& mesh, V3 lo, V3 hi, int material, const BoxOptions& options = {});

// A box given by its centre, half sizes along its own axes, and those axes (unit, orthogonal,
// right-handed): for beams and furniture that are turned.
void addOrientedBox(MeshBuilder& mesh, V3 centre, V3 half, V3 ax, V3 ay, V3 az, int material,
                    double textureSize = 256.0, double maxEdge = 64.0);

// A surface of revolution about the vertical axis through base: the profile runs (radius,
// height) from bottom to top. Seen from outside. `segments` around; texture s goes once around
// (times sRepeat), t follows the profile's length over tLength units per texture height.
// Closing caps are added where the profile starts or ends at a radius above 0 when `caps`.
struct Profile {
    double radius, height;
};
void addLathe(MeshBuilder& mesh, V3 base, const std::vector<Profile>& profile, int segments,
              int material, bool caps = true, double sRepeat = 1.0, double tLength = 256.0);

// A tube along a polyline of centres, with the given radius, seen from outside.
void addTube(MeshBuilder& mesh, const std::vector<V3>& centres, double radius, int segments,
             int material, double textureSize = 256.0);

// A sphere seen from outside (or from inside when inward), latitude-longitude cut.
void addSphere(MeshBuilder& mesh, V3 centre, double radius, int segments, int rings, int material,
               bool inward = false);

// A torus around the axis `axis` through centre: major radius R, minor r.
void addTorus(MeshBuilder& mesh, V3 centre, V3 axis, double R, double r, int segments, int sides,
              int material);

// A plane polygon (counter-clockwise seen from its front, convex or not, no holes) in the
// plane through origin spanned by ex, ey, front towards ex x ey, with points in that frame.
struct P2 {
    double x, y;
};
void addPolygon(MeshBuilder& mesh, V3 origin, V3 ex, V3 ey, const std::vector<P2>& polygon,
                int material, double textureSize = 256.0);

// A flat disc in the plane spanned by ex, ey (front towards ex x ey) with the texture's
// inscribed circle on it, the texture's top towards ey.
void addDisc(MeshBuilder& mesh, V3 centre, V3 ex, V3 ey, double radius, int segments, int material);

// Moves and scales every point of the builder: p -> origin + p * scale.
void transformPoints(MeshBuilder& mesh, V3 origin, double scale);

// Triangulation of a simple polygon, counter-clockwise, as index triples (ear clipping).
std::vector<int> triangulate(const std::vector<P2>& polygon);

}  // namespace gen::models
