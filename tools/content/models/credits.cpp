// creditz: the credits afloat in space. The project's name and the roles that made the show
// stand in solid letters in a circle, facing its middle, inside a sphere of nebula. A smooth
// ring frames the name; polyhedra drift between the words. The camera turns from word to word
// inside the circle; a warm light travels with it and coloured lights glow out by the nebula.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/draw.h"
#include "common/text.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/text3d.h"
#include "content/models/texture.h"

namespace gen::models {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDuration = 1159.0;
constexpr int kKeys = 233;  // a key every 5 ticks
constexpr double kStationRadius = 560, kSkyRadius = 1150;

struct Station {
    const char* text;
    double degrees;  // round the circle
    double z, height;
};
// The name first, then the roles, clockwise round the circle.
const Station kStations[4] = {
    {"lockstep", 90, 40, 110},
    {"code", 5, 60, 100},
    {"music", -80, 30, 100},
    {"graphics", -165, 50, 95},
};

V3 around(double radius, double degrees, double z) {
    const double a = degrees * kPi / 180.0;
    return {radius * std::cos(a), radius * std::sin(a), z};
}

// ---- texture ----

ColourImage spaceTexture() {
    ColourImage img = makeTexture();
    GreyImage stars = makeGreyImage(kTextureSide, kTextureSide);
    Rng rng = makeRng(1901);
    for (int i = 0; i < 260; ++i) {
        fillDisc(stars, nextRange(rng, 0, 256), nextRange(rng, 0, 256), nextRange(rng, 0.35f, 1.0f),
                 1.0f, nextRange(rng, 0.3f, 1.0f));
    }
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float cloud = 0.5f + 0.5f * tiledNoise(fx, fy, 4, 1902u, 5);
            const float wisps = tiledRidges(fx, fy, 4, 1903u, 4);
            const float hue = 0.5f + 0.5f * tiledNoise(fx, fy, 2, 1904u, 3);
            Rgb c = mix(hex(0x1e1a4c), hex(0x4a2c7e), smoothstep(0.25f, 0.8f, cloud));
            c = screen(c, mix(hex(0xc05a9a), hex(0x4a9ae0), hue) *
                              (0.7f * smoothstep(0.45f, 0.95f, wisps) * cloud));
            c = screen(c, hex(0xf0f0ff) * at(stars, x, y));
            at(img, x, y) = c;
        }
    }
    return img;
}

// ---- shapes ----

void addOctahedron(MeshBuilder& mesh, V3 c, double r, V3 spin, int material) {
    const V3 a = normalised(spin),
             b = normalised(cross(a, std::fabs(a.z) < 0.9 ? V3{0, 0, 1} : V3{1, 0, 0}));
    const V3 d = cross(a, b);
    const V3 p[6] = {c + a * r, c - a * r, c + b * r, c - b * r, c + d * r, c - d * r};
    uint32_t v[6];
    for (int i = 0; i < 6; ++i) v[i] = addVertex(mesh, p[i]);
    // Each face joins one end of each axis; wind it outward.
    for (int i = 0; i < 2; ++i) {
        for (int j = 2; j < 4; ++j) {
            for (int k = 4; k < 6; ++k) {
                const V3 n = cross(p[j] - p[i], p[k] - p[i]);
                const V3 centre = (p[i] + p[j] + p[k]) * (1.0 / 3.0);
                if (dot(n, centre - c) > 0) {
                    addTriangle(mesh, v[i], v[j], v[k], material);
                } else {
                    addTriangle(mesh, v[i], v[k], v[j], material);
                }
            }
        }
    }
}

void addCube(MeshBuilder& mesh, V3 c, double half, V3 spin, int material) {
    const V3 a = normalised(spin),
             b = normalised(cross(a, std::fabs(a.z) < 0.9 ? V3{0, 0, 1} : V3{1, 0, 0}));
    addOrientedBox(mesh, c, {half, half, half}, a, b, cross(a, b), material, 256.0, 2.0 * half);
}

// ---- the flight ----

// Where the camera stands to read a station: in from it towards the circle's middle.
V3 viewpoint(const Station& s, double distance, double sideways = 0.0) {
    const V3 at = around(kStationRadius, s.degrees, s.z);
    const V3 in = normalised(V3{-at.x, -at.y, 0});
    const V3 side = cross({0, 0, 1}, in);
    return at + in * distance + side * sideways + V3{0, 0, 25};
}

V3 stationCentre(const Station& s) {
    return around(kStationRadius, s.degrees, s.z);
}

// Distance at which a word of the given width fills about four fifths of the view, with room
// for the show's sway of the roll.
double readingDistance(double width) {
    return std::max(330.0, width * 1.15);
}

std::vector<Knot> eyeKnots(const double* widths) {
    double d[4];
    for (int i = 0; i < 4; ++i) d[i] = readingDistance(widths[i]);
    return {
        {0, viewpoint(kStations[0], d[0] + 150, 0) + V3{0, 0, 40}, true},
        {220, viewpoint(kStations[0], d[0])},
        {330, viewpoint(kStations[0], d[0] - 60, -140) + V3{0, 0, 30}},
        {520, viewpoint(kStations[1], d[1], 40)},
        {620, viewpoint(kStations[1], d[1] - 40, -120)},
        {800, viewpoint(kStations[2], d[2], 40)},
        {900, viewpoint(kStations[2], d[2] - 40, -120)},
        {1080, viewpoint(kStations[3], d[3], 40)},
        {1159, viewpoint(kStations[3], d[3] - 60, -40), true},
    };
}

std::vector<Knot> targetKnots() {
    return {
        {0, stationCentre(kStations[0]), true},
        {220, stationCentre(kStations[0])},
        {360, (stationCentre(kStations[0]) + stationCentre(kStations[1])) * 0.5},
        {520, stationCentre(kStations[1])},
        {640, (stationCentre(kStations[1]) + stationCentre(kStations[2])) * 0.5},
        {800, stationCentre(kStations[2])},
        {920, (stationCentre(kStations[2]) + stationCentre(kStations[3])) * 0.5},
        {1080, stationCentre(kStations[3])},
        {1159, stationCentre(kStations[3]), true},
    };
}

struct Glow {
    V3 position;
    Rgb colour;
};

// The lights: a warm one riding with the camera, and behind each word, out by the sky, a
// coloured one that lights the nebula there and rims the letters without reaching their fronts.
std::vector<Glow> skyGlows() {
    std::vector<Glow> out;
    const Rgb colours[4] = {
        {1.1f, 0.55f, 1.4f}, {0.4f, 1.0f, 1.3f}, {1.3f, 0.55f, 0.8f}, {0.45f, 1.1f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        out.push_back(
            {around(kSkyRadius - 160, kStations[i].degrees, kStations[i].z + 90), colours[i]});
    }
    return out;
}

constexpr float kKeyLight[3] = {0.4f, 0.34f, 0.25f};

std::vector<std::vector<LightKey>> lightTrack(const std::vector<CameraKey>& camera) {
    std::vector<std::vector<LightKey>> keys;
    const std::vector<Glow> sky = skyGlows();
    for (int k = 0; k < kKeys; ++k) {
        const double tick = keyTick(k, kKeys - 1, kDuration);
        const CameraKey& c = camera[k];
        const V3 forward = normalised(c.target - c.eye);
        const V3 side = normalised(cross(forward, {0, 0, 1}));
        std::vector<LightKey> key;
        // In front of the word being read, above and to the left, at the same distance from
        // every word so that all are lit alike.
        key.push_back({c.target - forward * 330.0 + V3{0, 0, 120} - side * 100.0,
                       {kKeyLight[0], kKeyLight[1], kKeyLight[2]}});
        int i = 0;
        for (const Glow& g : sky) {
            const V3 drift{40.0 * std::sin(tick / 90.0 + i), 40.0 * std::cos(tick / 110.0 + 2 * i),
                           30.0 * std::sin(tick / 70.0 + i)};
            key.push_back(
                {g.position + drift, g.colour * static_cast<float>(flicker(i, tick, 0.2, 0.5))});
            ++i;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace

bool writeCredits(const std::string& dir) {
    Model model;
    const int letters = addMaterial(model, {"letters", 0xF6D894, "", 0});
    const int edges = addMaterial(model, {"letter sides", 0xC0506E, "", 0});
    const int ring = addMaterial(model, {"ring", 0x9A8AF8, "", 0});
    const int teal = addMaterial(model, {"teal", 0x50D0C8, "", 0});
    const int amber = addMaterial(model, {"amber", 0xF0A050, "", 0});
    const int sky = addMaterial(model, {"nebula", 0xFFFFFF, "cr_space.png", 0});
    if (!writeTexture(dir, "cr_space.png", spaceTexture())) return false;

    const std::string font = fontFile("DejaVuSans-Bold.ttf");
    // Meshes 0 to 3: the words; mesh 4 the ring round the name (the show shades it smooth).
    double widths[4];
    int w = 0;
    for (const Station& s : kStations) {
        const TextOutline outline = outlineText(font, s.text, s.height);
        widths[w++] = outline.width;
        if (outline.contours.empty()) {
            std::fprintf(stderr, "creditz.3ds: no outline for \"%s\"\n", s.text);
            return false;
        }
        const V3 centre = stationCentre(s);
        const V3 in = normalised(V3{-centre.x, -centre.y, 0});
        MeshBuilder word;
        addText(word, outline, s.height, centre, cross({0, 0, 1}, in), {0, 0, 1}, 28.0, letters,
                edges);
        finishMesh(model, s.text, word);
    }
    {
        MeshBuilder torus;
        const V3 centre = stationCentre(kStations[0]) + V3{0, 40, 0};
        addTorus(torus, centre, {0, 1, 0}, 380.0, 26.0, 48, 12, ring);
        finishMesh(model, "ring", torus);
    }
    {
        MeshBuilder shapes;
        Rng rng = makeRng(1910);
        for (int i = 0; i < 26; ++i) {
            const double a = nextRange(rng, 0, 360), r = nextRange(rng, 380, 900);
            const V3 c = around(r, a, nextRange(rng, -220, 360));
            // Nothing drifts into the words or the camera's circle.
            bool clear = length(V3{c.x, c.y, 0}) > 420;
            for (const Station& s : kStations) clear = clear && length(c - stationCentre(s)) > 330;
            if (!clear) continue;
            const V3 spin{nextRange(rng, -1, 1), nextRange(rng, -1, 1), nextRange(rng, -1, 1)};
            const double size = nextRange(rng, 18, 46);
            if (i % 2 == 0) {
                addOctahedron(shapes, c, size, spin, teal);
            } else {
                addCube(shapes, c, size * 0.6, spin, amber);
            }
        }
        finishMesh(model, "shapes", shapes);
    }
    {
        MeshBuilder sphere;
        sphere.mapped = true;
        std::vector<Profile> profile;
        for (int i = 0; i <= 16; ++i) {
            const double a = -kPi / 2 + kPi * i / 16;
            profile.push_back({kSkyRadius * std::cos(a), kSkyRadius * std::sin(a)});
        }
        addLathe(sphere, {0, 0, 0}, profile, 40, sky, false, 4.0, kSkyRadius * kPi / 2.0);
        for (Triangle& f : sphere.faces) std::swap(f.b, f.c);  // seen from inside
        finishMesh(model, "nebula", sphere);
    }

    const std::vector<CameraKey> camera = sampleCamera(
        eyeKnots(widths), targetKnots(), {{0, 0}, {1159, 0}}, kKeys, kKeys - 1, kDuration);
    const std::vector<std::vector<LightKey>> lights = lightTrack(camera);
    model.lights.push_back(
        {"key", lights[0][0].position, {kKeyLight[0], kKeyLight[1], kKeyLight[2]}, false});
    int i = 0;
    for (const Glow& g : skyGlows())
        model.lights.push_back({"glow" + std::to_string(++i), g.position, g.colour, false});
    return writeScene(dir, "creditz", model, camera, lights);
}

}  // namespace gen::models
