// jaskyna: a winding cave. A tunnel of layered rock swells into chambers and narrows again;
// stalactites hang from its roof, and clusters of crystal glow where wandering lights hover.
// The camera flies down the tunnel; its first key is the view the contour scene reveals.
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
constexpr double kDuration = 1736.0;
constexpr int kKeys = 180;          // at least 176: the show leaves the last four unused
constexpr int kSpan = kKeys - 5;    // keys shown over the entry
constexpr double kLength = 6200.0;  // tunnel length along its centre line
// Faces only as fine as the light and the rock's relief need: the texture carries the strata
// and cracks.
constexpr double kRingStep = 40.0;  // tunnel rings along the centre line
constexpr int kRingPoints = 16;
constexpr int kCrystalSides = 4;
constexpr int kSpikeSides = 5;
// The flight is looked at every kSightStep ticks (three frames of the offline show); what it
// shows no more than kFaint (a few pixels now and then) is left out.
constexpr double kSightStep = 3.5;
constexpr Faint kFaint = {16, 2.0};

// ---- the centre line ----

// Heading and climb as smooth functions of the distance along the tunnel: it winds left and
// right about +x (never turning back on itself) and rises and falls gently.
double heading(double s) {
    return 0.85 * std::sin(s / 640.0 + 0.4) + 0.45 * std::sin(s / 260.0 + 2.1) +
           0.15 * std::sin(s / 97.0);
}
double climb(double s) {
    return 0.12 * std::sin(s / 410.0 + 1.0) + 0.05 * std::sin(s / 150.0);
}

struct Frame {
    V3 centre, tangent, side, up;
};

std::vector<Frame> centreLine() {
    std::vector<Frame> line;
    V3 p{0, 0, 0};
    const double step = 2.0;
    std::vector<V3> points;
    for (double s = 0; s <= kLength + 1e-9; s += step) {
        points.push_back(p);
        const double h = heading(s), c = climb(s);
        p = p + V3{std::cos(h) * std::cos(c), std::sin(h) * std::cos(c), std::sin(c)} * step;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const V3 t =
            normalised(points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0]);
        const V3 side = normalised(cross(t, {0, 0, 1}));
        line.push_back({points[i], t, side, cross(side, t)});
    }
    return line;
}

Frame frameAt(const std::vector<Frame>& line, double s) {
    const double f = std::clamp(s / 2.0, 0.0, static_cast<double>(line.size() - 1));
    const size_t i = std::min(static_cast<size_t>(f), line.size() - 2);
    const double u = f - i;
    Frame a = line[i], b = line[i + 1];
    return {lerp(a.centre, b.centre, u), normalised(lerp(a.tangent, b.tangent, u)),
            normalised(lerp(a.side, b.side, u)), normalised(lerp(a.up, b.up, u))};
}

// Tunnel radius: narrow passages and wide chambers.
double baseRadius(double s) {
    const double chambers = std::max(0.0, std::sin(s / 520.0 - 0.6));
    return 95.0 + 70.0 * chambers * chambers + 12.0 * std::sin(s / 170.0);
}

// Wall offset from the centre line at distance s and angle a (0: the side, pi/2: the roof).
// The floor is flattened at 55 % of the radius below the centre.
V3 wallPoint(const Frame& f, double s, double a) {
    const double r =
        baseRadius(s) *
        (1.0 + 0.16 * simplex(static_cast<float>(s / 90.0), static_cast<float>(a * 1.6), 1501u) +
         0.06 * simplex(static_cast<float>(s / 25.0), static_cast<float>(a * 5.0), 1502u));
    double x = std::cos(a) * r, y = std::sin(a) * r;
    const double floor = -0.55 * baseRadius(s);
    if (y < floor) y = floor + (y - floor) * 0.08;
    return f.centre + f.side * x + f.up * y;
}

// ---- textures ----

ColourImage rockTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Strata: bands across the texture, bent by noise, each with its own tone.
            const float warp = tiledNoise(fx, fy, 4, 1510u, 3) * 18.0f;
            const float layer = (fy + warp) / 256.0f * 7.0f;
            const float band = layer - std::floor(layer);
            const float tone =
                (hash3(static_cast<int>(std::floor(layer)) & 7, 0, 0, 1511u) & 255) / 255.0f;
            Rgb c = sampleGradient(
                {{0.0f, hex(0x2a2236)},
                 {0.4f, hex(0x5a4a62)},
                 {0.7f, hex(0x8a7466)},
                 {1.0f, hex(0xb49a82)}},
                std::clamp(0.25f + 0.5f * tone + 0.25f * tiledNoise(fx, fy, 8, 1512u, 4), 0.0f,
                           1.0f));
            if (band < 0.06f) c = c * 0.55f;
            // Cracks and a wet sheen where water runs down.
            const float crack = tiledRidges(fx, fy, 8, 1513u, 3);
            c = c * (1.0f - 0.45f * smoothstep(0.82f, 0.95f, crack));
            const float wet = smoothstep(0.3f, 0.7f, tiledNoise(fx * 0.3f, fy, 4, 1514u, 3));
            c = screen(c,
                       hex(0x5a7a9a) *
                           (0.25f * wet * (0.5f + 0.5f * tiledNoise(fx, fy * 4.0f, 16, 1515u, 2))));
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage floorTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float n = tiledNoise(fx, fy, 8, 1520u, 5);
            Rgb c = mix(hex(0x3a2e2a), hex(0x7a6450), 0.5f + 0.5f * n);
            // Pebbles and flowstone terraces.
            const float pebbles = tiledRidges(fx, fy, 16, 1521u, 2);
            c = c * (0.8f + 0.35f * smoothstep(0.7f, 0.9f, pebbles));
            const float terrace = std::sin((fy + 20.0f * tiledNoise(fx, fy, 4, 1522u, 2)) * 0.15f);
            c = mix(c, hex(0xa08a70), 0.25f * smoothstep(0.85f, 1.0f, terrace));
            const float pool = tiledNoise(fx, fy, 2, 1523u, 3);
            c = mix(c, hex(0x1a2a3a), 0.6f * smoothstep(0.25f, 0.4f, pool));
            at(img, x, y) = c;
        }
    }
    return img;
}

// ---- features ----

struct Glow {
    double s;      // along the tunnel
    double angle;  // around it, where its crystals grow
    Rgb colour;
};

// Crystal clusters with a light hovering in front of each: teal, violet and amber in turn.
std::vector<Glow> glows() {
    const Rgb colours[3] = {{0.14f, 0.62f, 0.55f}, {0.5f, 0.22f, 0.72f}, {0.75f, 0.42f, 0.15f}};
    std::vector<Glow> out;
    Rng rng = makeRng(1530);
    int k = 0;
    for (double s = 160; s < kLength - 300; s += nextRange(rng, 170, 230)) {
        const double side = (k % 2 == 0) ? 1.0 : -1.0;
        out.push_back({s,
                       side > 0 ? nextRange(rng, -0.3f, 0.6f) : kPi - nextRange(rng, -0.3f, 0.6f),
                       colours[k % 3]});
        ++k;
    }
    return out;
}

V3 glowLight(const std::vector<Frame>& line, const Glow& g) {
    const Frame f = frameAt(line, g.s);
    const V3 wall = wallPoint(f, g.s, g.angle);
    return lerp(f.centre, wall, 0.55) + f.up * 12.0;
}

void addCrystals(MeshBuilder& mesh, const std::vector<Frame>& line, const Glow& g, int material,
                 Rng& rng) {
    const Frame f = frameAt(line, g.s);
    const int count = 5 + static_cast<int>(nextBelow(rng, 4));
    for (int i = 0; i < count; ++i) {
        const double s = g.s + nextRange(rng, -22, 22);
        const double a = g.angle + nextRange(rng, -0.25f, 0.25f);
        const Frame fs = frameAt(line, s);
        const V3 root = wallPoint(fs, s, a);
        // Point towards the tunnel's middle, splayed.
        const V3 inward = normalised(fs.centre - root);
        const V3 dir = normalised(inward + fs.tangent * nextRange(rng, -0.5f, 0.5f) +
                                  fs.up * nextRange(rng, -0.3f, 0.5f));
        // The camera keeps to the tunnel's middle: crystals stop well short of it.
        const double room = length(fs.centre - root) - 55.0;
        const double len = std::min(room, static_cast<double>(nextRange(rng, 18, 40)));
        if (len < 8.0) continue;
        const double w = len * nextRange(rng, 0.16f, 0.24f);
        const V3 e1 = normalised(cross(dir, f.tangent)), e2 = cross(dir, e1);
        // A four-sided prism ending in a point, its base sunk into the rock.
        std::vector<uint32_t> ring, top;
        const uint32_t tip = addVertex(mesh, root + dir * len);
        for (int k = 0; k < kCrystalSides; ++k) {
            const double ang = 2.0 * kPi * k / kCrystalSides;
            const V3 off = (e1 * std::cos(ang) + e2 * std::sin(ang)) * w;
            ring.push_back(addVertex(mesh, root - dir * 6.0 + off));
            top.push_back(addVertex(mesh, root + dir * (len * 0.7) + off));
        }
        for (int k = 0; k < kCrystalSides; ++k) {
            const int n = (k + 1) % kCrystalSides;
            addQuad(mesh, ring[k], ring[n], top[n], top[k], material);
            addTriangle(mesh, top[k], top[n], tip, material);
        }
    }
}

// A cone hanging from the roof (or standing on the floor), its base inside the rock.
void addSpike(MeshBuilder& mesh, V3 base, V3 dir, double len, double radius, int material) {
    const V3 e1 = normalised(cross(dir, std::fabs(dir.z) < 0.9 ? V3{0, 0, 1} : V3{1, 0, 0}));
    const V3 e2 = cross(dir, e1);
    const uint32_t tip = addVertex(mesh, base + dir * len, {0.5, 1.0});
    std::vector<uint32_t> ring, mid;
    const int n = kSpikeSides;
    for (int k = 0; k <= n; ++k) {
        const double a = 2.0 * kPi * k / n;
        const V3 off = e1 * std::cos(a) + e2 * std::sin(a);
        ring.push_back(
            addVertex(mesh, base - dir * 8.0 + off * radius, {static_cast<double>(k) / n, 0.0}));
        mid.push_back(addVertex(mesh, base + dir * (len * 0.45) + off * (radius * 0.45),
                                {static_cast<double>(k) / n, 0.5}));
    }
    for (int k = 0; k < n; ++k) {
        addQuad(mesh, ring[k], ring[k + 1], mid[k + 1], mid[k], material);
        addTriangle(mesh, mid[k], mid[k + 1], tip, material);
    }
}

// ---- the camera ----

// Distance along the tunnel at a moment of the entry: a slow start, then a steady flight.
double travelled(double tick) {
    const double start = 120.0, cruise = 2.95;
    const double ramp = 160.0;
    if (tick < ramp) return start + cruise * tick * tick / (2.0 * ramp);
    return start + cruise * (tick - ramp / 2.0);
}

std::vector<CameraKey> cameraTrack(const std::vector<Frame>& line) {
    std::vector<CameraKey> keys;
    for (int k = 0; k < kKeys; ++k) {
        const double tick = keyTick(k, kSpan, kDuration);
        const double s = travelled(tick);
        const Frame f = frameAt(line, s);
        // Slightly above the middle, swaying gently; looking ahead along the bends.
        const V3 eye = f.centre + f.up * (8.0 + 6.0 * std::sin(tick / 90.0)) +
                       f.side * (10.0 * std::sin(tick / 140.0));
        const Frame ahead = frameAt(line, s + 190.0);
        const V3 target = ahead.centre + ahead.up * 4.0;
        const double roll = 9.0 * std::sin(tick / 210.0) + 30.0 * (heading(s + 120.0) - heading(s));
        keys.push_back({eye, target, roll});
    }
    return keys;
}

// The 29 glows are lit by a dozen or so light slots: a slot holds one glow's light until the
// camera has left that glow kDarkBehind behind (its light fading out from kLitBehind on), then
// moves on to its next glow, at least kQuietAhead further on, where the light comes up over
// kFadeIn units of flight. From those distances a light adds a fraction of a level to the frame
// on average, so the tunnel is lit as by all 29 lights. The track moves a light in a straight
// line from one key to the next, through the rock: the move happens in the dark.
constexpr double kLitBehind = 350.0, kDarkBehind = 550.0;
constexpr double kQuietAhead = 1700.0, kFadeIn = 300.0;

// Glow g is held by slot g modulo the slot count, as the slot's first glow or after the one
// before it; the fewest slots that leave every glow at least kQuietAhead ahead of the camera
// when its slot comes to it.
int slotCount(const std::vector<Glow>& glows) {
    for (int n = 1; n < static_cast<int>(glows.size()); ++n) {
        bool fits = true;
        for (size_t g = 0; g + n < glows.size(); ++g)
            fits = fits && glows[g + n].s - glows[g].s >= kDarkBehind + kQuietAhead;
        if (fits) return n;
    }
    return static_cast<int>(glows.size());
}

// The glow slot `slot` holds when the camera is at distance s: the first of its glows that has
// not yet gone dark behind the camera, or its last.
size_t glowOfSlot(const std::vector<Glow>& glows, int slots, int slot, double s) {
    size_t g = slot;
    while (g + slots < glows.size() && s - glows[g].s >= kDarkBehind) g += slots;
    return g;
}

// How strongly glow g's light shines with the camera at distance s (0 to 1).
double glowStrength(const std::vector<Glow>& glows, int slots, size_t g, double s) {
    double strength = 1.0 - smoothstep(kLitBehind, kDarkBehind, s - glows[g].s);
    if (g >= static_cast<size_t>(slots)) {
        const double arrived = glows[g - slots].s + kDarkBehind;  // when its slot came to it
        strength *= smoothstep(arrived, arrived + kFadeIn, s);
    }
    return strength;
}

LightKey glowKey(const std::vector<Frame>& line, const std::vector<Glow>& glows, size_t g,
                 double tick, double strength) {
    // Each light hovers and drifts a little about its crystals and breathes.
    const int i = static_cast<int>(g);
    const V3 home = glowLight(line, glows[g]);
    const V3 drift{9.0 * std::sin(tick / 53.0 + i), 9.0 * std::cos(tick / 61.0 + 2.0 * i),
                   7.0 * std::sin(tick / 37.0 + 0.5 * i)};
    const float pulse = static_cast<float>(flicker(i, tick, 0.18, 0.4) * strength);
    return {home + drift, glows[g].colour * pulse};
}

std::vector<std::vector<LightKey>> lightTrack(const std::vector<Frame>& line,
                                              const std::vector<Glow>& glows, int slots) {
    std::vector<std::vector<LightKey>> keys;
    for (int k = 0; k < kKeys; ++k) {
        const double tick = keyTick(k, kSpan, kDuration);
        const double s = travelled(tick);
        const double next = travelled(keyTick(k + 1, kSpan, kDuration));
        std::vector<LightKey> key;
        for (int slot = 0; slot < slots; ++slot) {
            const size_t g = glowOfSlot(glows, slots, slot, s);
            // A slot that moves on by the next key is dark from this one (the track takes a
            // key's colour for the whole step to the next).
            const bool moves = glowOfSlot(glows, slots, slot, next) != g;
            key.push_back(
                glowKey(line, glows, g, tick, moves ? 0.0 : glowStrength(glows, slots, g, s)));
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// The poses the show draws the cave from, a few per second of its flight: track time as the
// entry runs it (whole keys from 160 to 170), the standard view.
std::vector<Pose> flightPoses(const std::vector<CameraKey>& keys) {
    std::vector<Pose> poses;
    for (double tick = 0.0; tick < kDuration; tick += kSightStep) {
        double t = std::min(tick * kSpan / kDuration, kSpan - 0.01);
        if (t > 160.0 && t < 170.0) t = std::floor(t);
        const TrackCamera c = cameraAt(keys, t);
        poses.push_back(
            targetPose(c.eye, c.target, c.roll, 1.0471975511965976, 0.7853981633974483));
    }
    return poses;
}

}  // namespace

bool writeCave(const std::string& dir) {
    Model model;
    const int rock = addMaterial(model, {"rock", 0xFFFFFF, "jk_rock.png", 0});
    const int ground = addMaterial(model, {"cave floor", 0xFFFFFF, "jk_floor.png", 0});
    const int teal = addMaterial(model, {"crystal teal", 0x7AF0E0, "", 0});
    const int violet = addMaterial(model, {"crystal violet", 0xD09AF8, "", 0});
    const int amber = addMaterial(model, {"crystal amber", 0xF8C070, "", 0});
    if (!writeTexture(dir, "jk_rock.png", rockTexture())) return false;
    if (!writeTexture(dir, "jk_floor.png", floorTexture())) return false;

    const std::vector<Frame> line = centreLine();
    MeshBuilder walls;
    walls.mapped = true;
    const int rings = static_cast<int>(kLength / kRingStep);
    const uint32_t first = static_cast<uint32_t>(walls.points.size());
    for (int i = 0; i <= rings; ++i) {
        const double s = i * kRingStep;
        const Frame f = frameAt(line, s);
        for (int j = 0; j <= kRingPoints; ++j) {
            // Angles from the floor's middle round through the roof and back, so that the
            // texture's seam lies under the floor.
            const double a = -kPi / 2 + 2.0 * kPi * j / kRingPoints;
            walls.points.push_back(wallPoint(f, s, a));
            walls.uv.push_back({3.0 * j / kRingPoints, s / 240.0});
        }
    }
    const uint32_t row = kRingPoints + 1;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < kRingPoints; ++j) {
            const uint32_t p00 = first + i * row + j;
            // Within a fifth of a turn of the floor's middle the rock becomes the floor.
            const double a = 2.0 * kPi * (j + 0.5) / kRingPoints;
            const bool floor = a < 0.2 * 2.0 * kPi || a > 0.8 * 2.0 * kPi;
            addQuad(walls, p00, p00 + 1, p00 + row + 1, p00 + row, floor ? ground : rock);
        }
    }
    // The far end is closed by a wall of rock facing back down the tunnel.
    {
        const Frame f = frameAt(line, rings * kRingStep);
        const uint32_t centre = addVertex(walls, f.centre, {0.5, 0.5});
        const uint32_t last = first + rings * row;
        for (int j = 0; j < kRingPoints; ++j)
            addTriangle(walls, centre, last + j, last + j + 1, rock);
    }

    MeshBuilder spikes;
    spikes.mapped = true;
    Rng rng = makeRng(1540);
    for (double s = 80; s < kLength - 100; s += nextRange(rng, 35, 80)) {
        const Frame f = frameAt(line, s);
        const bool roof = nextFloat(rng) < 0.7f;
        const double a =
            roof ? kPi / 2 + nextRange(rng, -0.9f, 0.9f) : -kPi / 2 + nextRange(rng, -0.5f, 0.5f);
        const V3 base = wallPoint(f, s, a);
        const double room = length(base - f.centre) - 50.0;  // the camera keeps to the middle
        const double len = std::min(room, static_cast<double>(nextRange(rng, 18, 55)));
        if (len < 10) continue;
        const V3 dir = normalised(f.centre - base + f.up * (roof ? -40.0 : 40.0));
        addSpike(spikes, base, dir, len, len * nextRange(rng, 0.18f, 0.3f), rock);
    }

    const std::vector<Glow> lights = glows();
    MeshBuilder crystals;
    Rng crystalRng = makeRng(1550);
    int k = 0;
    for (const Glow& g : lights) {
        addCrystals(crystals, line, g, k % 3 == 0 ? teal : (k % 3 == 1 ? violet : amber),
                    crystalRng);
        ++k;
    }

    const std::vector<CameraKey> camera = cameraTrack(line);
    keepSeen({&walls, &spikes, &crystals}, flightPoses(camera), kFaint);
    finishMesh(model, "tunnel", walls);
    finishMesh(model, "dripstone", spikes);
    finishMesh(model, "crystals", crystals);
    const int slots = slotCount(lights);
    const std::vector<std::vector<LightKey>> track = lightTrack(line, lights, slots);
    for (int slot = 0; slot < slots; ++slot) {
        const LightKey& first = track.front()[slot];
        model.lights.push_back(
            {"glow" + std::to_string(slot + 1), first.position, first.colour, false});
    }
    return writeScene(dir, "jaskyna", model, camera, track);
}

}  // namespace gen::models
