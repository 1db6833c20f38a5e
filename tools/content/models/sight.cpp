/*
 * Estimates how much of the picture each panel covers from a set of camera poses, and removes the
 * faint ones from meshes. keepSeen gathers the meshes' points and triangles into one list of
 * panels, so they hide each other. For each pose, measureSight moves every point into the pose's
 * camera frame and skips panels wholly beyond one side of the view or facing away. It clips the
 * rest at the near plane, projects them and fills a reduced picture that holds, per pixel, the
 * nearest panel by reciprocal depth. The winners' pixel counts, scaled up, add to each panel's
 * total and best pose, which isFaint compares with the thresholds; cameraAt and targetPose turn
 * camera keys into such poses.
 */
#include "content/models/sight.h"

#include <algorithm>
#include <cmath>

namespace gen::models {

namespace {

constexpr double kNear = 1.0;  // the show clips at camera depth 1

struct CameraPoint {
    double x, y, z;
};

// Screen position in counted pixels and the reciprocal depth, which is linear across a face
// on the screen.
struct ScreenPoint {
    double x, y, w;
};

// One bit per side of the view that a camera point lies beyond: x or y past ±z, or z before the
// near plane. A panel whose corners all share a bit is wholly outside that side.
uint32_t outcode(const CameraPoint& p) {
    return (p.x > p.z ? 1u : 0u) | (p.x < -p.z ? 2u : 0u) | (p.y > p.z ? 4u : 0u) |
           (p.y < -p.z ? 8u : 0u) | (p.z < kNear ? 16u : 0u);
}

// The part of a convex polygon in front of the near plane; at most one corner more than it had.
int clipNear(const CameraPoint* in, int n, CameraPoint* out) {
    // For each edge p→q: p is kept when it is in front, and the crossing at z = kNear is added
    // when the edge passes through it, so a triangle with one corner behind becomes a
    // quadrilateral.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const CameraPoint& p = in[i];
        const CameraPoint& q = in[(i + 1) % n];
        const bool pIn = p.z >= kNear, qIn = q.z >= kNear;
        if (pIn) out[m++] = p;
        if (pIn != qIn) {
            const double t = (kNear - p.z) / (q.z - p.z);
            out[m++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, kNear};
        }
    }
    return m;
}

// The show's projection (the centre plus camera x / z times the centre less one), scaled to the
// counted picture.
ScreenPoint project(const CameraPoint& p) {
    // w = 1/z grows as points come nearer, so the picture keeps the largest w.
    const double q = 1.0 / p.z;
    return {(160.0 + p.x * q * 159.0) / kSightScale, (120.0 + p.y * q * 119.0) / kSightScale, q};
}

struct Picture {
    std::vector<float> depth;  // reciprocal depth of the nearest panel so far, 0 for none
    // Number of the panel nearest at each pixel, −1 where none drew.
    std::vector<int32_t> panel;
};

// Pixel centres inside the triangle take its number where it is nearer than what they hold.
void fillTriangle(Picture& picture, ScreenPoint a, ScreenPoint b, ScreenPoint c, int32_t id) {
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-9) return;
    // Gradients of w across the screen from the plane through the three corners, taken before
    // sorting because that plane does not depend on corner order.
    const double dwdx = ((b.w - a.w) * (c.y - a.y) - (c.w - a.w) * (b.y - a.y)) / area;
    const double dwdy = ((c.w - a.w) * (b.x - a.x) - (b.w - a.w) * (c.x - a.x)) / area;
    if (b.y < a.y) std::swap(a, b);
    if (c.y < a.y) std::swap(a, c);
    if (c.y < b.y) std::swap(b, c);
    if (c.y <= a.y) return;
    // Rows whose centre y + 0.5 lies in [a.y, c.y): a.y 2.5 and c.y 5.5 give rows 2, 3 and 4, so a
    // centre on an edge shared by two triangles goes to one of them. Columns follow the same rule.
    const int top = std::max(0, static_cast<int>(std::ceil(a.y - 0.5)));
    const int end = std::min(kSightHeight, static_cast<int>(std::ceil(c.y - 0.5)));
    // Edge positions at a row: x = x0 + slope (y - y0); flat edges are never asked for.
    const double longSlope = (c.x - a.x) / (c.y - a.y);
    const double upperSlope = b.y > a.y ? (b.x - a.x) / (b.y - a.y) : 0.0;
    const double lowerSlope = c.y > b.y ? (c.x - b.x) / (c.y - b.y) : 0.0;
    for (int y = top; y < end; ++y) {
        const double yc = y + 0.5;
        const double xLong = a.x + longSlope * (yc - a.y);
        const double xShort =
            yc < b.y ? a.x + upperSlope * (yc - a.y) : b.x + lowerSlope * (yc - b.y);
        const double x0 = std::min(xLong, xShort), x1 = std::max(xLong, xShort);
        const int first = std::max(0, static_cast<int>(std::ceil(x0 - 0.5)));
        const int last = std::min(kSightWidth, static_cast<int>(std::ceil(x1 - 0.5)));
        if (first >= last) continue;
        float w = static_cast<float>(a.w + dwdx * (first + 0.5 - a.x) + dwdy * (yc - a.y));
        const float step = static_cast<float>(dwdx);
        float* depth = picture.depth.data() + y * kSightWidth;
        int32_t* panel = picture.panel.data() + y * kSightWidth;
        for (int x = first; x < last; ++x, w += step) {
            // Strict > keeps the earlier panel where two meet at equal depth, and any panel in
            // front beats an empty pixel's 0.
            if (w > depth[x]) {
                depth[x] = w;
                panel[x] = id;
            }
        }
    }
}

V3 rotateRoll(V3 x, V3 y, double s, double c, V3* rolledY) {
    *rolledY = y * c - x * s;
    return y * s + x * c;
}

}  // namespace

TrackCamera cameraAt(const std::vector<CameraKey>& keys, double t) {
    constexpr double kPi = 3.14159265358979323846;
    // Key index from the whole part of t, held at size − 2, so times past the last key extrapolate
    // along the last pair; at least two keys are needed.
    const int i = std::min(static_cast<int>(t), static_cast<int>(keys.size()) - 2);
    const double f = t - i;
    // The show's rolls carry a quarter turn while they are brought below a whole turn.
    double r0 = keys[i].roll * kPi / 180.0 + kPi / 2, r1 = keys[i + 1].roll * kPi / 180.0 + kPi / 2;
    while (r0 >= 2 * kPi) r0 -= 2 * kPi;
    while (r1 >= 2 * kPi) r1 -= 2 * kPi;
    // Interpolates the short way round: keys of 260° and 280° become 350° and 10°, the first is
    // brought to −10°, and halfway gives 0°, which less the quarter turn is −90°, the same as
    // 270°.
    if (std::fabs(r0 - r1) > kPi) (r0 > r1 ? r0 : r1) -= 2 * kPi;
    return {lerp(keys[i].eye, keys[i + 1].eye, f), lerp(keys[i].target, keys[i + 1].target, f),
            r0 + (r1 - r0) * f - kPi / 2};
}

Pose targetPose(V3 eye, V3 target, double roll, double fovX, double fovY) {
    const V3 d = target - eye;
    Pose pose;
    pose.eye = eye;
    pose.axisZ = normalised(d);
    // x lies in the vertical plane of the view direction, perpendicular to it and pointing up; y
    // is horizontal and perpendicular to it.
    const V3 x = normalised({-d.x * d.z, -d.y * d.z, d.x * d.x + d.y * d.y});
    const V3 y = normalised({d.y, -d.x, 0});
    // The show adds a quarter turn to every roll: with it, roll 0 puts x along the horizontal
    // axis and y down the picture.
    const double r = roll + 1.5707963267948966;
    V3 rolledY;
    const V3 rolledX = rotateRoll(x, y, std::sin(r), std::cos(r), &rolledY);
    // Scaling by the cotangent of half the field puts its edge at camera x / z = ±1, where outcode
    // cuts; a 90° field keeps unit axes.
    pose.axisX = rolledX * (std::cos(fovX / 2) / std::sin(fovX / 2));
    pose.axisY = rolledY * (std::cos(fovY / 2) / std::sin(fovY / 2));
    return pose;
}

std::vector<PanelSight> measureSight(const std::vector<V3>& points,
                                     const std::vector<Panel>& panels,
                                     const std::vector<Pose>& poses) {
    std::vector<PanelSight> sight(panels.size());
    std::vector<V3> normals(panels.size()), centres(panels.size());
    for (size_t i = 0; i < panels.size(); ++i) {
        const Panel& p = panels[i];
        const V3 a = points[p.corner[0]], b = points[p.corner[1]], c = points[p.corner[2]];
        // Normal from the first three corners in their winding order; centre as the mean of all
        // corners.
        normals[i] = normalised(cross(b - a, c - a));
        V3 sum{0, 0, 0};
        for (int k = 0; k < p.corners; ++k) sum = sum + points[p.corner[k]];
        centres[i] = sum * (1.0 / p.corners);
    }
    std::vector<CameraPoint> camera(points.size());
    std::vector<uint32_t> codes(points.size());
    Picture picture;
    picture.depth.resize(kSightWidth * kSightHeight);
    picture.panel.resize(kSightWidth * kSightHeight);
    std::vector<int> shown(panels.size(), 0);
    std::vector<int32_t> touched;
    for (const Pose& pose : poses) {
        for (size_t i = 0; i < points.size(); ++i) {
            const V3 d = points[i] - pose.eye;
            camera[i] = {dot(d, pose.axisX), dot(d, pose.axisY), dot(d, pose.axisZ)};
            codes[i] = outcode(camera[i]);
        }
        std::fill(picture.depth.begin(), picture.depth.end(), 0.0f);
        std::fill(picture.panel.begin(), picture.panel.end(), -1);
        for (size_t i = 0; i < panels.size(); ++i) {
            const Panel& p = panels[i];
            uint32_t all = ~0u;
            for (int k = 0; k < p.corners; ++k) all &= codes[p.corner[k]];
            if (all != 0) continue;
            // Panels facing away from the eye are skipped before they are listed.
            if (dot(centres[i] - pose.eye, normals[i]) > 0.0) continue;
            // Counts poses where the panel passed both tests, even if it then wins no pixel; it is
            // the divisor of the mean in isFaint.
            ++sight[i].posesListed;
            CameraPoint in[4], clipped[5];
            for (int k = 0; k < p.corners; ++k) in[k] = camera[p.corner[k]];
            const int n = clipNear(in, p.corners, clipped);
            if (n < 3) continue;
            ScreenPoint s[5];
            for (int k = 0; k < n; ++k) s[k] = project(clipped[k]);
            // The clipped polygon is convex, so a fan from its first corner covers it.
            for (int k = 1; k + 1 < n; ++k)
                fillTriangle(picture, s[0], s[k], s[k + 1], static_cast<int32_t>(i));
        }
        // Pixels each panel won in this pose; touched lists the panels counted, so only they are
        // reset.
        for (int32_t id : picture.panel) {
            if (id < 0) continue;
            if (shown[id]++ == 0) touched.push_back(id);
        }
        for (int32_t id : touched) {
            // Each counted pixel stands for kSightScale × kSightScale pixels of the full picture.
            const int pixels = shown[id] * kSightScale * kSightScale;
            sight[id].pixels += pixels;
            sight[id].mostPixels = std::max(sight[id].mostPixels, pixels);
            shown[id] = 0;
        }
        touched.clear();
    }
    return sight;
}

bool isFaint(const PanelSight& sight, Faint faint) {
    // Faint means small in its best pose and on average over the poses where it was listed: with
    // most 4 and mean 2, a panel listed 5 times with 12 pixels in all stays, since 12 > 10. A
    // panel never listed compares 0 with 0.
    return sight.mostPixels <= faint.most && sight.pixels <= faint.mean * sight.posesListed;
}

void keepSeen(const std::vector<MeshBuilder*>& meshes, const std::vector<Pose>& poses,
              Faint faint) {
    std::vector<V3> points;
    std::vector<Panel> panels;
    for (const MeshBuilder* mesh : meshes) {
        // Indices are offset by the points gathered so far, so all meshes share one picture and
        // hide each other's triangles.
        const uint32_t first = static_cast<uint32_t>(points.size());
        points.insert(points.end(), mesh->points.begin(), mesh->points.end());
        for (const Triangle& f : mesh->faces)
            panels.push_back({{first + f.a, first + f.b, first + f.c, 0}, 3});
    }
    const std::vector<PanelSight> sight = measureSight(points, panels, poses);
    // sight follows the order in which faces were gathered, so next walks the meshes in that same
    // order. Points stay; only faces are removed.
    size_t next = 0;
    for (MeshBuilder* mesh : meshes) {
        std::vector<Triangle> kept;
        for (const Triangle& f : mesh->faces) {
            if (!isFaint(sight[next++], faint)) kept.push_back(f);
        }
        mesh->faces = std::move(kept);
    }
}

}  // namespace gen::models
