// matrix: an endless lattice. Beams run along all three axes through every point whose other
// two coordinates are multiples of 65, with a joint where three meet. The show folds the camera
// back into one cell every frame, so the lattice only has to reach as far as the camera sees
// from that cell, and from so few places it never sees most of it: beam sides that face away
// from the cell, and the thousands that stand behind nearer beams. The flight is replayed here
// as the show will draw it and only the panels it sees are written. The camera glides along the
// channels between the beams (the middle of a face of a cell), turning round the beams, climbing
// at forty-five degrees and rolling.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/draw.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/sight.h"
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
// The flight is looked at every kSightStep ticks (three frames of the offline show) from
// kSightFirst on (the show draws two frames before its first is seen); kFrameTicks is one
// frame of the offline show.
constexpr double kSightFirst = 2.5;
constexpr double kSightStep = 3.5;
constexpr double kFrameTicks = 70.0 / 60.0;
// An eye moving towards a side of its fold cell and this near it is folded over before the next
// look (the camera flies 2.6 units a tick).
constexpr double kFoldMargin = 10.0;
// Panels the flight shows no more than this are left out: at most 32 pixels at any moment and 4
// on average (a beam far off, seen now and then through the gaps of nearer ones).
constexpr Faint kFaint = {32, 4.0};
// The show's standard view; the lattice widens it by a factor.
constexpr double kFovX = 1.0471975511965976, kFovY = 0.7853981633974483;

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

// The lattice as panels (the quads of beam sides and joint faces) over shared points, so that
// the panels the camera never sees can be left out before the mesh is made.
struct Lattice {
    MeshBuilder mesh;
    std::vector<Panel> panels;
    std::vector<int> materials;  // per panel
};

void addPanel(Lattice& l, uint32_t p00, uint32_t p10, uint32_t p11, uint32_t p01, int material) {
    l.panels.push_back({{p00, p10, p11, p01}, 4});
    l.materials.push_back(material);
}

// The corners of a beam's square section seen down the beam, counter-clockwise, starting where
// the first side (facing `a`) begins; the fifth closes the ring at the texture's seam.
struct Ring {
    uint32_t corner[5];
};

// Sides k = 0..3 face a, b, -a, -b with (along, a, b) right-handed; side k spans corners k and
// k + 1 and takes band k of the texture across it. The texture runs along the beam by world
// position, so rings of one straight line continue each other's panels.
Ring addRing(Lattice& l, V3 centre, int axis) {
    const V3 along = axis == 0 ? V3{1, 0, 0} : (axis == 1 ? V3{0, 1, 0} : V3{0, 0, 1});
    const V3 a = axis == 0 ? V3{0, 1, 0} : (axis == 1 ? V3{0, 0, 1} : V3{1, 0, 0});
    const V3 b = cross(along, a);
    const V3 offsets[5] = {a - b, a + b, b - a, -a - b, a - b};
    const double s = dot(centre, along) / 128.0;
    Ring ring;
    for (int k = 0; k < 5; ++k)
        ring.corner[k] = addVertex(l.mesh, centre + offsets[k] * kBeamHalf, {s, k * 0.25});
    return ring;
}

// The four sides between two rings, facing outward.
void addBeam(Lattice& l, const Ring& from, const Ring& to, int material) {
    for (int k = 0; k < 4; ++k)
        addPanel(l, from.corner[k], from.corner[k + 1], to.corner[k + 1], to.corner[k], material);
}

// A joint: a cube with the whole texture on each face.
void addJoint(Lattice& l, V3 centre, int material) {
    const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 6; ++k) {
        const V3 n = axes[k / 2] * (k % 2 == 0 ? 1.0 : -1.0);
        const V3 u = axes[(k / 2 + 1) % 3];
        const V3 v = cross(n, u);  // u x v = n
        const V3 origin = centre + (n - u - v) * kJointHalf;
        const uint32_t p00 = addVertex(l.mesh, origin, {0, 1});
        const uint32_t p10 = addVertex(l.mesh, origin + u * (2 * kJointHalf), {1, 1});
        const uint32_t p11 = addVertex(l.mesh, origin + (u + v) * (2 * kJointHalf), {1, 0});
        const uint32_t p01 = addVertex(l.mesh, origin + v * (2 * kJointHalf), {0, 0});
        addPanel(l, p00, p10, p11, p01, material);
    }
}

bool hasJoint(int i, int j, int k) {
    return std::max({std::abs(i), std::abs(j), std::abs(k)}) <= kJointReach;
}

// The beams of one line of the lattice along `axis` through the nodes (a, b) of the other two
// axes. Beams stop at joints; away from them a beam runs on through two cells at a time, with
// vertices every other node, which is fine enough for light that far from the camera.
void addBeamLine(Lattice& l, int axis, int a, int b, int material) {
    auto node = [&](int n) -> std::array<int, 3> {
        if (axis == 0) return {n, a, b};
        if (axis == 1) return {a, n, b};
        return {a, b, n};
    };
    auto joint = [&](int n) {
        const auto p = node(n);
        return hasJoint(p[0], p[1], p[2]);
    };
    const V3 along = axis == 0 ? V3{1, 0, 0} : (axis == 1 ? V3{0, 1, 0} : V3{0, 0, 1});
    const V3 line =
        axis == 0 ? V3{0, a * kPeriod, b * kPeriod}
                  : (axis == 1 ? V3{a * kPeriod, 0, b * kPeriod} : V3{a * kPeriod, b * kPeriod, 0});
    int n = -kReach;
    Ring open{};
    bool continues = false;  // the last beam ended at a node without a joint: go on from its ring
    while (n < kReach) {
        int end = n + 1;
        if (!joint(n) && end < kReach && !joint(end)) ++end;
        if (!continues) {
            open = addRing(l, line + along * (n * kPeriod + (joint(n) ? kJointHalf : 0.0)), axis);
        }
        const Ring close =
            addRing(l, line + along * (end * kPeriod - (joint(end) ? kJointHalf : 0.0)), axis);
        addBeam(l, open, close, material);
        open = close;
        continues = !joint(end);
        n = end;
    }
}

Lattice buildLattice(int beamMaterial, int jointMaterial) {
    Lattice l;
    l.mesh.mapped = true;
    for (int i = -kReach; i <= kReach; ++i) {
        for (int j = -kReach; j <= kReach; ++j) {
            for (int k = -kReach; k <= kReach; ++k) {
                if (hasJoint(i, j, k))
                    addJoint(l, {i * kPeriod, j * kPeriod, k * kPeriod}, jointMaterial);
            }
            // Lines along x through (y, z) = (i, j), along y through (x, z) = (i, j), along z
            // through (x, y) = (i, j).
            for (int axis = 0; axis < 3; ++axis) addBeamLine(l, axis, i, j, beamMaterial);
        }
    }
    return l;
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

// ---- what the camera sees ----

// The show folds the eye back into the cell at the origin every frame: each coordinate into
// -32.5 .. 32.5, then two cells back along the axis the view runs down (when one is within 45
// degrees of it), so that the lattice ahead always has depth. `d` is the view direction.
double foldShift(double d) {
    return d > 0.707106781 ? -2 * kPeriod : (d < -0.707106781 ? 2 * kPeriod : 0.0);
}

V3 foldEye(V3 eye, V3 d) {
    double* p[3] = {&eye.x, &eye.y, &eye.z};
    const double dir[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i) {
        while (*p[i] >= kPeriod / 2) *p[i] -= kPeriod;
        while (*p[i] < -kPeriod / 2) *p[i] += kPeriod;
        *p[i] += foldShift(dir[i]);
    }
    return eye;
}

// An eye moving towards a side of its fold cell, and near it, is about to be moved a period
// over to the other side: the picture must not change when it is, so the pose just across is
// counted too. `velocity` is the eye's motion per tick.
void addAcrossFolds(std::vector<V3>& eyes, V3 eye, V3 d, V3 velocity) {
    const double p[3] = {eye.x, eye.y, eye.z};
    const double dir[3] = {d.x, d.y, d.z};
    const double v[3] = {velocity.x, velocity.y, velocity.z};
    const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const double low = -kPeriod / 2 + foldShift(dir[i]);
        if (v[i] < 0.0 && p[i] - low < kFoldMargin) eyes.push_back(eye + axes[i] * kPeriod);
        if (v[i] > 0.0 && low + kPeriod - p[i] < kFoldMargin)
            eyes.push_back(eye - axes[i] * kPeriod);
    }
}

// The camera at an entry tick: the track as the show evaluates it, and the view opening over the
// first 30 keys (`fov` is a factor of the show's standard view).
struct FlightPoint {
    TrackCamera camera;
    double fov;
};

FlightPoint flightAt(const std::vector<CameraKey>& keys, double tick) {
    const double span = static_cast<double>(keys.size() - 1);
    const double t = std::min(tick * span / kDuration, span - 0.08);
    return {cameraAt(keys, t), t > 30.0 ? 2.0 : std::sin(t * kPi / 60.0) * 1.9 + 0.1};
}

// The poses the show draws, a few per beat. The fold takes its direction from the frame
// before, so where that turns the fold another way both poses are counted.
std::vector<Pose> flightPoses(const std::vector<CameraKey>& keys) {
    std::vector<Pose> poses;
    for (double tick = kSightFirst; tick < kDuration; tick += kSightStep) {
        const FlightPoint now = flightAt(keys, tick);
        const FlightPoint before = flightAt(keys, std::max(0.0, tick - kFrameTicks));
        const TrackCamera& c = now.camera;
        const V3 d = normalised(c.target - c.eye);
        const V3 dBefore = normalised(before.camera.target - before.camera.eye);
        std::vector<V3> eyes = {foldEye(c.eye, d)};
        if (length(foldEye(c.eye, dBefore) - eyes[0]) > 1e-9)
            eyes.push_back(foldEye(c.eye, dBefore));
        addAcrossFolds(eyes, eyes[0], d, (c.eye - before.camera.eye) * (1.0 / kFrameTicks));
        for (const V3& eye : eyes)
            poses.push_back(targetPose(eye, c.target, c.roll, kFovX * now.fov, kFovY * now.fov));
    }
    return poses;
}

// The lattice's points with the triangles of the panels the flight sees more than faintly.
MeshBuilder seenPanels(const Lattice& l, const std::vector<CameraKey>& keys) {
    const std::vector<PanelSight> sight = measureSight(l.mesh.points, l.panels, flightPoses(keys));
    MeshBuilder out = l.mesh;
    for (size_t i = 0; i < l.panels.size(); ++i) {
        if (isFaint(sight[i], kFaint)) continue;
        const uint32_t* c = l.panels[i].corner;
        addQuad(out, c[0], c[1], c[2], c[3], l.materials[i]);
    }
    return out;
}

}  // namespace

bool writeLattice(const std::string& dir) {
    Model model;
    const int beam = addMaterial(model, {"beam", 0xFFFFFF, "mx_beam.png", 0});
    const int joint = addMaterial(model, {"joint", 0xFFFFFF, "mx_joint.png", 0});
    if (!writeTexture(dir, "mx_beam.png", beamTexture())) return false;
    if (!writeTexture(dir, "mx_joint.png", jointTexture())) return false;
    const std::vector<CameraKey> keys = cameraTrack();
    finishMesh(model, "lattice", seenPanels(buildLattice(beam, joint), keys));
    return writeScene(dir, "matrix", model, keys, {});
}

}  // namespace gen::models
