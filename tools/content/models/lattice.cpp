// matrix: an endless lattice. Beams run along all three axes through every point whose other
// two coordinates are multiples of 65, with a joint where three meet. The show folds the camera
// back into one cell every frame, so the lattice only has to reach as far as the camera sees
// from that cell. The camera glides along the channels between the beams (the middle of a
// face of a cell), turning round the beams, climbing at forty-five degrees and rolling.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/draw.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/texture.h"

namespace gen::models {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPeriod = 65.0;
constexpr int kReach = 5;  // cells from the origin in each direction
// Joints only this near the origin: farther out they would be a few pixels across, and the
// render list has room for the faces of only so many.
constexpr int kJointReach = 3;
constexpr double kBeamHalf = 4.5;   // half the beam's width
constexpr double kJointHalf = 7.0;  // half the joint cube's size
constexpr double kDuration = 2489.0;
// The show opens the view over the first 30 keys: with a key every 10 ticks, over 4 seconds.
constexpr int kKeys = 250;
constexpr double kSpeed = 2.6;  // units per tick
// The target is put this far along the view direction, so the direction stays true after the
// show moves the eye (not the target) back into the cell at the origin.
constexpr double kTargetDistance = 1.0e6;

// ---- texture ----

// Four bands, one per side of a beam, each a strip of dark steel panels with a lit groove.
ColourImage beamTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float band = std::fmod(fy, 64.0f);
            const float n = tiledNoise(fx, fy, 16, 1801u, 3);
            Rgb c = mix(hex(0x3a4670), hex(0x5a6a98), 0.5f + 0.4f * n);
            // Panel joints every 32 texels along, rivets by them.
            const float px = std::fmod(fx, 32.0f);
            if (px < 1.5f) c = hex(0x141a30);
            if ((px > 3.0f && px < 6.0f) &&
                (std::fabs(band - 10.0f) < 1.6f || std::fabs(band - 54.0f) < 1.6f)) {
                c = hex(0xa8b8e0);
            }
            // Bevelled edges of the side, and the glowing groove down its middle.
            if (band < 4.0f || band >= 60.0f) c = c * 1.45f;
            if (std::fabs(band - 32.0f) < 2.5f)
                c = mix(hex(0x40e0ff), hex(0xc0f8ff), 1.0f - std::fabs(band - 32.0f) / 2.5f);
            if (std::fabs(band - 32.0f) >= 2.5f && std::fabs(band - 32.0f) < 4.0f)
                c = hex(0x101830);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage jointTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x - 127.5f, fy = y - 127.5f;
            const float edge = std::max(std::fabs(fx), std::fabs(fy));
            Rgb c = mix(hex(0x5a4a80), hex(0x7a68a8), 0.5f + 0.5f * tiledNoise(x, y, 8, 1811u, 3));
            if (edge > 108.0f) c = c * 1.4f;
            const float r = std::hypot(fx, fy);
            if (r < 48.0f) c = mix(hex(0xff7ad0), hex(0xffe0f4), 1.0f - r / 48.0f);
            if (r >= 48.0f && r < 60.0f) c = hex(0x1a1430);
            at(img, x, y) = c;
        }
    }
    return img;
}

// ---- geometry ----

// One beam segment between two joints along axis `axis` (0 x, 1 y, 2 z) starting at `from`:
// four sides, each with its own band of the texture.
void addBeam(MeshBuilder& mesh, V3 from, int axis, double length, int material) {
    const V3 along = axis == 0 ? V3{1, 0, 0} : (axis == 1 ? V3{0, 1, 0} : V3{0, 0, 1});
    const V3 a = axis == 0 ? V3{0, 1, 0} : (axis == 1 ? V3{0, 0, 1} : V3{1, 0, 0});
    const V3 b = cross(along, a);  // (along, a, b) right-handed
    // The four sides, each spanned along the beam and across it, facing outward.
    const V3 normals[4] = {a, b, -a, -b};
    for (int k = 0; k < 4; ++k) {
        const V3 n = normals[k];
        const V3 across = cross(along, n);  // across x along = n: the side faces out
        const V3 origin = from + n * kBeamHalf - across * kBeamHalf;
        GridMapping m;
        m.origin = {(dot(from, along)) / 128.0, k * 0.25};
        m.alongU = {0, 0.25};
        m.alongV = {length / 128.0, 0};
        addGrid(mesh, origin, across * (2 * kBeamHalf), along * length, 1, 1, material, m);
    }
}

// A joint: a cube with the whole texture on each face.
void addJoint(MeshBuilder& mesh, V3 centre, int material) {
    const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    GridMapping m;
    m.origin = {0, 1};
    m.alongU = {1, 0};
    m.alongV = {0, -1};
    for (int k = 0; k < 6; ++k) {
        const V3 n = axes[k / 2] * (k % 2 == 0 ? 1.0 : -1.0);
        const V3 u = axes[(k / 2 + 1) % 3];
        const V3 v = cross(n, u);  // u x v = n
        const V3 origin = centre + (n - u - v) * kJointHalf;
        addGrid(mesh, origin, u * (2 * kJointHalf), v * (2 * kJointHalf), 1, 1, material, m);
    }
}

bool hasJoint(int i, int j, int k) {
    return std::max({std::abs(i), std::abs(j), std::abs(k)}) <= kJointReach;
}

// The beams of one line of the lattice along `axis` through the nodes (a, b) of the other two
// axes. Beams stop at joints; away from them a beam runs on through two cells at a time, with
// vertices every other node, which is fine enough for light that far from the camera.
void addBeamLine(MeshBuilder& beams, int axis, int a, int b, int material) {
    auto node = [&](int n) -> std::array<int, 3> {
        if (axis == 0) return {n, a, b};
        if (axis == 1) return {a, n, b};
        return {a, b, n};
    };
    const V3 along = axis == 0 ? V3{1, 0, 0} : (axis == 1 ? V3{0, 1, 0} : V3{0, 0, 1});
    int n = -kReach;
    while (n < kReach) {
        const auto start = node(n);
        int end = n + 1;
        const bool inner = hasJoint(start[0], start[1], start[2]);
        if (!inner) {
            const auto next = node(end);
            if (end < kReach && !hasJoint(next[0], next[1], next[2])) ++end;
        }
        const auto stop = node(end);
        const double from =
            n * kPeriod + (hasJoint(start[0], start[1], start[2]) ? kJointHalf : 0.0);
        const double to = end * kPeriod - (hasJoint(stop[0], stop[1], stop[2]) ? kJointHalf : 0.0);
        const V3 origin = V3{start[0] * kPeriod, start[1] * kPeriod, start[2] * kPeriod} +
                          along * (from - n * kPeriod);
        addBeam(beams, origin, axis, to - from, material);
        n = end;
    }
}

void buildLattice(MeshBuilder& beams, MeshBuilder& joints, int beamMaterial, int jointMaterial) {
    for (int i = -kReach; i <= kReach; ++i) {
        for (int j = -kReach; j <= kReach; ++j) {
            for (int k = -kReach; k <= kReach; ++k) {
                if (hasJoint(i, j, k))
                    addJoint(joints, {i * kPeriod, j * kPeriod, k * kPeriod}, jointMaterial);
            }
            // Lines along x through (y, z) = (i, j), along y through (x, z) = (i, j), along z
            // through (x, y) = (i, j).
            addBeamLine(beams, 0, i, j, beamMaterial);
            addBeamLine(beams, 1, i, j, beamMaterial);
            addBeamLine(beams, 2, i, j, beamMaterial);
        }
    }
}

// ---- the flight ----

// The eye's path as a dense polyline: straight runs down channels, quarter turns round a beam
// at the channel's half-period radius, and climbs at forty-five degrees.
struct Path {
    std::vector<V3> points;  // every 1 unit
    void to(V3 p) {
        const V3 from = points.back();
        const int n = std::max(1, static_cast<int>(std::ceil(length(p - from))));
        for (int i = 1; i <= n; ++i) points.push_back(lerp(from, p, static_cast<double>(i) / n));
    }
    void run(V3 dir, double distance) { to(points.back() + dir * distance); }
    // A quarter turn from heading `from` to heading `to` about the beam beside the path.
    void turn(V3 from, V3 to) {
        const V3 start = points.back();
        const double r = kPeriod / 2.0;
        const V3 centre = start + to * r;
        const int n = 60;
        for (int i = 1; i <= n; ++i) {
            const double a = 0.5 * kPi * i / n;
            points.push_back(centre - to * (r * std::cos(a)) + from * (r * std::sin(a)));
        }
    }
    V3 at(double s) const {
        const double f = std::clamp(s, 0.0, static_cast<double>(points.size() - 1));
        const size_t i = std::min(static_cast<size_t>(f), points.size() - 2);
        return lerp(points[i], points[i + 1], f - i);
    }
    // Arc length between points is about 1; turns are a little shorter per point.
};

Path flight() {
    const V3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    const double h = kPeriod / 2.0;
    Path p;
    p.points.push_back({0, h, h});
    p.run(X, 1040);
    p.turn(X, Y);
    p.run(Y, 520);
    p.to(p.points.back() + (Y + Z) * 390);  // climb
    p.run(Y, 455);
    p.turn(Y, -X);
    p.run(-X, 650);
    p.turn(-X, Y);
    p.run(Y, 390);
    p.to(p.points.back() + (Y - Z) * 325);  // dive
    p.run(Y, 520);
    p.turn(Y, X);
    p.run(X, 3000);
    return p;
}

std::vector<CameraKey> cameraTrack() {
    const Path path = flight();
    std::vector<CameraKey> keys;
    const double look = 160.0;
    for (int k = 0; k < kKeys; ++k) {
        const double tick = keyTick(k, kKeys - 1, kDuration);
        const double s = 40.0 + kSpeed * tick;
        const V3 eye = path.at(s);
        V3 dir = normalised(path.at(s + look) - eye);
        // While the view is still narrow it rests on a joint down the lattice, then swings
        // back to look along the channel.
        const double rest = std::clamp(1.0 - tick / 260.0, 0.0, 1.0);
        const double blend = rest * rest * (3.0 - 2.0 * rest);
        dir = normalised(dir * (1.0 - blend) + normalised(V3{390, 0, 0} - eye) * blend);
        // Bank into the turns, and one slow barrel roll down the long last run.
        const V3 ahead = normalised(path.at(s + 2.0 * look) - path.at(s + look));
        const double bank = 35.0 * cross(dir, ahead).z;
        const double spin = 360.0 * std::clamp((tick - 1650.0) / 500.0, 0.0, 1.0);
        const double eased = spin - 360.0 / (2.0 * kPi) * std::sin(spin * kPi / 180.0);
        keys.push_back({eye, eye + dir * kTargetDistance, bank + eased});
    }
    return keys;
}

}  // namespace

bool writeLattice(const std::string& dir) {
    Model model;
    const int beam = addMaterial(model, {"beam", 0xFFFFFF, "mx_beam.png", 0});
    const int joint = addMaterial(model, {"joint", 0xFFFFFF, "mx_joint.png", 0});
    if (!writeTexture(dir, "mx_beam.png", beamTexture())) return false;
    if (!writeTexture(dir, "mx_joint.png", jointTexture())) return false;
    MeshBuilder beams, joints;
    beams.mapped = joints.mapped = true;
    buildLattice(beams, joints, beam, joint);
    finishMesh(model, "beams", beams);
    finishMesh(model, "joints", joints);
    return writeScene(dir, "matrix", model, cameraTrack(), {});
}

}  // namespace gen::models
