// ambient: a round hall under a coffered dome. A ring of columns stands around a marble floor
// with a pool at its middle; lanterns hang between the columns. The show sends ten warm lights
// wandering over the floor around the middle (840, 371); the lanterns' cool light answers them.
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/sight.h"
#include "content/models/texture.h"

namespace gen::models {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDuration = 1862.0;
// The show widens the view while the track time runs from key 100 to key 200: with 301 keys
// that is the middle third of the flight.
constexpr int kKeys = 301;
const V3 kCentre{840, 371, 0};
constexpr double kWallRadius = 780, kWallHeight = 330, kColumnRadius = 640;
constexpr int kColumns = 16;
constexpr double kPoolRadius = 80;
// Faces only as fine as the light on them needs: the light of a lantern or a wandering light
// spreads over a hundred units and more, and the flutes of the columns and the coffers of the
// dome are in their textures.
constexpr int kColumnSegments = 12;
constexpr int kShaftBands = 2;
constexpr int kWallSegmentsPerBay = 3;  // between two columns
constexpr int kWallBands = 4;
constexpr int kDomeBands = 6;
// The flight is looked at every kSightStep ticks (three frames of the offline show); what it
// shows no more than kFaint (a few pixels now and then) is left out.
constexpr double kSightStep = 3.5;
constexpr Faint kFaint = {16, 2.0};

// ---- textures ----

ColourImage marbleTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Sixteen slabs in two close tones, each veined, set in dark joints.
            const int slab = (x / 64) + (y / 64);
            const bool dark = (slab & 1) != 0;
            const float vein = tiledRidges(fx + 40.0f * tiledNoise(fx, fy, 4, 1601u, 3), fy, 4,
                                           1602u + (x / 64) * 4 + (y / 64), 4);
            const float cloud = 0.5f + 0.5f * tiledNoise(fx, fy, 8, 1603u, 4);
            Rgb c = dark ? mix(hex(0x5a4a72), hex(0x7a6890), cloud)
                         : mix(hex(0x9a8ea8), hex(0xc2b8c4), cloud);
            c = mix(c, hex(0xe8dcc8), 0.45f * smoothstep(0.82f, 0.97f, vein));
            const float gx = std::fmod(fx, 64.0f), gy = std::fmod(fy, 64.0f);
            if (std::min(std::min(gx, 63 - gx), std::min(gy, 63 - gy)) < 1.2f) c = hex(0x1e1828);
            at(img, x, y) = c;
        }
    }
    return img;
}

// Ashlar courses; with `arch`, the wall between two columns: a blind arch with a painted niche
// and a dado below.
ColourImage stonework(bool arch) {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float n = tiledNoise(fx, fy, 8, 1610u, 4);
            Rgb c = mix(hex(0x4a3f66), hex(0x6a5c88), 0.5f + 0.4f * n);
            // Ashlar courses.
            const float course = std::fmod(fy, 32.0f),
                        joint = std::fmod(fx + ((static_cast<int>(fy / 32.0f) & 1) ? 32.0f : 0.0f),
                                          64.0f);
            if (course < 1.5f || joint < 1.5f) c = c * 0.6f;
            // The arch: a tall niche with a rounded head.
            const float ax = fx - 128.0f, top = 80.0f;
            const bool inArch = arch && ((std::fabs(ax) < 56.0f && fy > top && fy < 226.0f) ||
                                         (fy <= top && std::hypot(ax, fy - top) < 56.0f));
            const bool rim = arch && ((std::fabs(ax) < 64.0f && fy > top && fy < 226.0f) ||
                                      (fy <= top && std::hypot(ax, fy - top) < 64.0f));
            if (rim) c = mix(hex(0x8a7aa0), hex(0xb0a0c0), 0.5f + 0.5f * n);
            if (inArch) {
                c = mix(hex(0x141a3a), hex(0x23305a), smoothstep(20.0f, 226.0f, fy));
                // Stars painted in the niche.
                if ((hash3(x / 6, y / 6, 0, 1611u) & 63) == 0 && (x % 6) == 3 && (y % 6) == 3)
                    c = hex(0xe8d8a0);
            }
            if (arch && fy >= 226.0f) c = mix(hex(0x2a2440), hex(0x3a3258), 0.5f + 0.5f * n);
            if (arch && fy >= 226.0f && fy < 230.0f) c = hex(0xb09a60);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage wallTexture() {
    return stonework(true);
}

ColourImage stoneTexture() {
    return stonework(false);
}

ColourImage columnTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Flutes around the shaft, veined stone along it.
            const float flute = 0.5f + 0.5f * std::cos(fx / 256.0f * 2.0f * 3.14159265f * 16.0f);
            const float vein = tiledRidges(fx, fy * 0.5f, 8, 1620u, 3);
            Rgb c =
                mix(hex(0xb8aec0), hex(0xe4dcd8), 0.4f + 0.3f * tiledNoise(fx, fy, 8, 1621u, 3));
            c = mix(c, hex(0x7a6a8a), 0.5f * smoothstep(0.85f, 0.97f, vein));
            c = c * (0.7f + 0.35f * flute);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage domeTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Coffers: sunken squares with a gilded rosette, in a deep blue vault.
            const float cx = std::fmod(fx, 64.0f) - 32.0f, cy = std::fmod(fy, 64.0f) - 32.0f;
            const float edge = std::max(std::fabs(cx), std::fabs(cy));
            Rgb c = hex(0x1c2350) * (0.85f + 0.15f * tiledNoise(fx, fy, 8, 1630u, 3));
            if (edge > 24.0f) c = hex(0x5a5078);
            if (edge > 24.0f && edge < 27.0f) c = hex(0x8a7aa8);
            const float r = std::hypot(cx, cy), a = std::atan2(cy, cx);
            if (r < 9.0f + 3.0f * std::cos(a * 8.0f))
                c = mix(hex(0x9a7030), hex(0xf0c870), 1.0f - r / 12.0f);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage waterTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float ripple = tiledRidges(fx, fy, 8, 1640u, 3);
            Rgb c =
                mix(hex(0x06303a), hex(0x0e5a66), 0.5f + 0.5f * tiledNoise(fx, fy, 4, 1641u, 3));
            c = screen(c, hex(0x8ae0e8) * (0.5f * smoothstep(0.75f, 0.95f, ripple)));
            at(img, x, y) = c;
        }
    }
    return img;
}

// ---- geometry ----

V3 polar(double r, double a, double z) {
    return kCentre + V3{r * std::cos(a), r * std::sin(a), z};
}

// A ring-shaped band between radii r0 and r1 at height z, facing up (or down), cut into
// segments and rings; texture projected from above at `textureSize` units per texture.
void addAnnulus(MeshBuilder& mesh, double r0, double r1, double z, int segments, int rings, bool up,
                int material, double textureSize) {
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    for (int i = 0; i <= rings; ++i) {
        const double r = r0 + (r1 - r0) * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const V3 p = polar(r, 2.0 * kPi * j / segments, z);
            addVertex(mesh, p, {p.x / textureSize, p.y / textureSize});
        }
    }
    const uint32_t row = segments + 1;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const uint32_t p00 = first + i * row + j;
            // Outward along the radius then round: counter-clockwise from above.
            if (up) {
                addQuad(mesh, p00, p00 + row, p00 + row + 1, p00 + 1, material);
            } else {
                addQuad(mesh, p00, p00 + 1, p00 + row + 1, p00 + row, material);
            }
        }
    }
}

// The floor: rings about the middle, finer near it where the lights wander.
void buildFloor(MeshBuilder& mesh, int marble, int water, int rim) {
    addAnnulus(mesh, 0.0, kPoolRadius, -12.0, 24, 2, true, water, 160.0);
    // The pool's kerb: an inner wall facing the water, a top and an outer face.
    addLathe(mesh, kCentre + V3{0, 0, -12}, {{kPoolRadius + 10, 0}, {kPoolRadius + 10, 24}}, 32,
             rim, false, 8.0, 64.0);
    {
        MeshBuilder inner;
        inner.mapped = true;
        addLathe(inner, kCentre + V3{0, 0, -12}, {{kPoolRadius, 0}, {kPoolRadius, 24}}, 32, rim,
                 false, 8.0, 64.0);
        for (Triangle& f : inner.faces) std::swap(f.b, f.c);
        const uint32_t base = static_cast<uint32_t>(mesh.points.size());
        for (size_t i = 0; i < inner.points.size(); ++i)
            addVertex(mesh, inner.points[i], inner.uv[i]);
        for (const Triangle& f : inner.faces)
            addTriangle(mesh, base + f.a, base + f.b, base + f.c, f.material);
    }
    addAnnulus(mesh, kPoolRadius, kPoolRadius + 10, 12.0, 32, 1, true, rim, 64.0);
    // A fountain in the pool: a shaft, a wide bowl and a slender spire with a finial, all
    // inside the circle that the wandering lights keep out of.
    addLathe(mesh, kCentre + V3{0, 0, -12},
             {{24, 0},
              {16, 20},
              {12, 70},
              {14, 96},
              {48, 104},
              {56, 112},
              {52, 118},
              {14, 112},
              {7, 140},
              {4, 190},
              {9, 200},
              {9, 208},
              {0.1, 226}},
             16, rim, false, 4.0, 96.0);
    double r = kPoolRadius + 10;
    int segments = 24;
    while (r < kWallRadius - 1e-6) {
        const double next = std::min(kWallRadius, r + (r < 560 ? 60.0 : 90.0));
        if (r > 300) segments = 32;
        if (r > 560) segments = 48;
        addAnnulus(mesh, r, next, 0.0, segments, 1, true, marble, 256.0);
        r = next;
    }
}

void buildWalls(MeshBuilder& mesh, int wall, int dome, int cornice) {
    // Wall: inward, one arch texture between each pair of columns.
    const int segments = kColumns * kWallSegmentsPerBay;
    std::vector<Profile> wallProfile;
    for (int i = 0; i <= kWallBands; ++i)
        wallProfile.push_back({kWallRadius, kWallHeight * i / kWallBands});
    MeshBuilder w;
    w.mapped = true;
    addLathe(w, kCentre + V3{0, 0, 0}, wallProfile, segments, wall, false, kColumns, kWallHeight);
    // The lathe faces outward; the room sees the inside.
    for (Triangle& f : w.faces) std::swap(f.b, f.c);
    const uint32_t base = static_cast<uint32_t>(mesh.points.size());
    for (size_t i = 0; i < w.points.size(); ++i) addVertex(mesh, w.points[i], w.uv[i]);
    for (const Triangle& f : w.faces)
        addTriangle(mesh, base + f.a, base + f.b, base + f.c, f.material);

    // The arches (the middle of the texture) fall between the columns, which stand where the
    // texture repeats.
    // A cornice ring and the dome above it, both seen from inside.
    MeshBuilder d;
    d.mapped = true;
    addLathe(d, kCentre,
             {{kWallRadius, kWallHeight},
              {kWallRadius - 30, kWallHeight + 8},
              {kWallRadius - 30, kWallHeight + 22}},
             segments, cornice, false, kColumns, 64.0);
    std::vector<Profile> domeProfile;
    for (int i = 0; i <= kDomeBands; ++i) {
        const double a = kPi / 2 * i / kDomeBands;
        domeProfile.push_back(
            {(kWallRadius - 30) * std::cos(a), kWallHeight + 22 + 330.0 * std::sin(a)});
    }
    domeProfile.back().radius = 0.1;
    addLathe(d, kCentre, domeProfile, segments, dome, false, kColumns, 150.0);
    for (Triangle& f : d.faces) std::swap(f.b, f.c);
    const uint32_t base2 = static_cast<uint32_t>(mesh.points.size());
    for (size_t i = 0; i < d.points.size(); ++i) addVertex(mesh, d.points[i], d.uv[i]);
    for (const Triangle& f : d.faces)
        addTriangle(mesh, base2 + f.a, base2 + f.b, base2 + f.c, f.material);
}

void buildColumns(MeshBuilder& mesh, int column, int stone) {
    for (int i = 0; i < kColumns; ++i) {
        const double a = 2.0 * kPi * i / kColumns;
        const V3 base = polar(kColumnRadius, a, 0);
        // Plinth, base mouldings, fluted shaft, capital.
        addBox(mesh, base + V3{-34, -34, 0}, base + V3{34, 34, 14}, stone, [] {
            BoxOptions o;
            o.textureSize = 64.0;
            o.sides[4] = false;
            return o;
        }());
        addLathe(mesh, base + V3{0, 0, 14}, {{30, 0}, {30, 6}, {25, 10}, {25, 14}}, kColumnSegments,
                 stone, false, 4.0, 64.0);
        std::vector<Profile> shaft;
        for (int k = 0; k <= kShaftBands; ++k)
            shaft.push_back({22.0 - 2.5 * k / kShaftBands, 14.0 + 260.0 * k / kShaftBands});
        addLathe(mesh, base + V3{0, 0, 14}, shaft, kColumnSegments, column, false, 1.0, 280.0);
        addLathe(mesh, base + V3{0, 0, 288}, {{19.5, 0}, {26, 10}, {32, 18}, {32, 24}, {0.1, 24}},
                 kColumnSegments, stone, false, 4.0, 64.0);
        // An arch beam from the capital back to the wall.
        const V3 out = polar(kWallRadius, a, 0) - base;
        addOrientedBox(mesh, base + out * 0.5 + V3{0, 0, 318}, {length(out) * 0.5 + 10, 14, 12},
                       normalised(out), normalised(cross({0, 0, 1}, out)), {0, 0, 1}, stone, 128.0,
                       60.0);
    }
}

// ---- lights and camera ----

struct Lantern {
    V3 position;
    Rgb colour;
};

std::vector<Lantern> lanterns() {
    std::vector<Lantern> out;
    const Rgb cool[2] = {{0.32f, 0.62f, 0.95f}, {0.3f, 0.85f, 0.8f}};
    for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * kPi * i / 8 + kPi / kColumns;
        out.push_back({polar(kColumnRadius + 70, a, 250), cool[i & 1]});
    }
    // Above the pool, a pale light that keeps the middle readable.
    out.push_back({kCentre + V3{0, 0, 300}, {0.55f, 0.6f, 0.85f}});
    return out;
}

void buildLanterns(MeshBuilder& plain, const std::vector<Lantern>& lights, int metal, int glass) {
    for (size_t i = 0; i + 1 < lights.size(); ++i) {
        const V3 p = lights[i].position;
        // A hanging rod from the arch beam and a cage open at the front, under the light.
        addBox(plain, p + V3{-1.5, -1.5, 14}, p + V3{1.5, 1.5, 68}, metal);
        addLathe(plain, p + V3{0, 0, -30}, {{6, 0}, {11, 6}, {9, 16}, {4, 22}}, 8, glass);
        addLathe(plain, p + V3{0, 0, 10}, {{9, 0}, {3, 6}}, 8, metal);
    }
}

std::vector<std::vector<LightKey>> lightTrack(const std::vector<Lantern>& lights) {
    std::vector<std::vector<LightKey>> keys;
    for (int k = 0; k < kKeys; ++k) {
        const double tick = keyTick(k, kKeys - 1, kDuration);
        std::vector<LightKey> key;
        int i = 0;
        for (const Lantern& l : lights) {
            // Lanterns sway on their rods; their light breathes slowly.
            const V3 sway{4.0 * std::sin(tick / 70.0 + i * 1.7), 4.0 * std::cos(tick / 83.0 + i),
                          0};
            key.push_back(
                {l.position + sway, l.colour * static_cast<float>(flicker(i, tick, 0.12, 0.3))});
            ++i;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

Knot around(double tick, double r, double degrees, double z, bool ease = false) {
    return {tick, polar(r, degrees * kPi / 180.0, z), ease};
}

std::vector<CameraKey> cameraTrack() {
    // Round the hall above the wandering lights, in and out between the pool and the columns.
    const std::vector<Knot> eye = {
        around(0, 560, 200, 250, true), around(380, 470, 245, 235),
        around(760, 330, 300, 300),     around(1140, 240, 5, 470),
        around(1520, 420, 70, 240),     around(1862, 540, 120, 250, true),
    };
    const std::vector<Knot> target = {
        {0, kCentre + V3{0, 0, 70}, true}, around(380, 150, 60, 60),
        around(760, 500, 140, 120),        {1140, kCentre + V3{0, 0, 20}},
        around(1520, 600, 230, 160),       {1862, kCentre + V3{0, 0, 80}, true},
    };
    const std::vector<ScalarKnot> roll = {{0, 0}, {760, -5}, {1140, 4}, {1520, -4}, {1862, 0}};
    return sampleCamera(eye, target, roll, kKeys, kKeys - 1, kDuration);
}

// The poses the show draws the hall from, a few per second: the view widening by a quarter
// while the track time runs from key 100 to key 200.
std::vector<Pose> flightPoses(const std::vector<CameraKey>& keys) {
    std::vector<Pose> poses;
    const double span = kKeys - 1;
    for (double tick = 0.0; tick < kDuration; tick += kSightStep) {
        const double t = std::min(tick * span / kDuration, span - 0.01);
        const double zoom = t < 100.0 ? 1.0 : (t < 200.0 ? 1.0 + (t - 100.0) / 100.0 * 0.25 : 1.25);
        const TrackCamera c = cameraAt(keys, t);
        poses.push_back(targetPose(c.eye, c.target, c.roll, 1.0471975511965976 * zoom,
                                   0.7853981633974483 * zoom));
    }
    return poses;
}

}  // namespace

bool writeHall(const std::string& dir) {
    Model model;
    const int marble = addMaterial(model, {"marble", 0xFFFFFF, "am_floor.png", 0});
    const int wall = addMaterial(model, {"arches", 0xFFFFFF, "am_wall.png", 0});
    const int column = addMaterial(model, {"column", 0xFFFFFF, "am_col.png", 0});
    const int dome = addMaterial(model, {"dome", 0xFFFFFF, "am_dome.png", 0});
    const int water = addMaterial(model, {"water", 0xFFFFFF, "am_water.png", 0});
    const int stone = addMaterial(model, {"stone", 0xFFFFFF, "am_stone.png", 0});
    const int metal = addMaterial(model, {"iron", 0x4A4658, "", 0});
    const int glass = addMaterial(model, {"lantern glass", 0xA8D8F0, "", 0});
    const struct {
        const char* file;
        ColourImage (*paint)();
    } textures[] = {{"am_floor.png", marbleTexture}, {"am_wall.png", wallTexture},
                    {"am_stone.png", stoneTexture},  {"am_col.png", columnTexture},
                    {"am_dome.png", domeTexture},    {"am_water.png", waterTexture}};
    for (const auto& t : textures) {
        if (!writeTexture(dir, t.file, t.paint())) return false;
    }

    MeshBuilder floor, walls, columns, plain;
    floor.mapped = walls.mapped = columns.mapped = true;
    buildFloor(floor, marble, water, stone);
    buildWalls(walls, wall, dome, stone);
    buildColumns(columns, column, stone);
    const std::vector<Lantern> lights = lanterns();
    buildLanterns(plain, lights, metal, glass);
    const std::vector<CameraKey> camera = cameraTrack();
    // The lanterns' rods, a pixel wide across the hall, would count for less than they show.
    keepSeen({&floor, &walls, &columns}, flightPoses(camera), kFaint);
    finishMesh(model, "floor", floor);
    finishMesh(model, "walls", walls);
    finishMesh(model, "columns", columns);
    finishMesh(model, "lanterns", plain);
    int i = 0;
    for (const Lantern& l : lights) {
        model.lights.push_back({"lantern" + std::to_string(++i), l.position, l.colour, false});
    }
    return writeScene(dir, "ambient", model, camera, lightTrack(lights));
}

}  // namespace gen::models
