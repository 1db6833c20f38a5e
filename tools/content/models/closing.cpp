// koniec: the last room. A long stone hall under a barrel vault, columns down both sides,
// braziers burning, tall windows paling towards dawn, a carpet leading to a carved double door
// at the far end. The show swings the door open (material 12 takes the frames k1, k2 and
// otvorene) soon after the lights come up; the camera walks the carpet towards the morning
// light until the doorway fills the view.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/draw.h"
#include "common/files.h"
#include "common/png.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/texture.h"
#include "content/pictures/pictures.h"

namespace gen::models {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDuration = 1169.0;  // the path's span; the entry shows its first 969 ticks
// lightTrack and cameraTrack both sample with kKeys - 1 and kDuration, so key k of the lights and
// key k of the camera fall on the same tick.
constexpr int kKeys = 235;            // a key every 5 ticks
// The hall spans x from -280 to 280 and y from 0 to 1000. Its walls stand 300 high and the vault
// rises 280 more, putting the crown at z 580, which is why the near wall and the far pieces reach
// H + kVault.
constexpr double kHalfWidth = 280, kLength = 1000, kWallTop = 300, kVault = 280;
// The door's picture spans 300 x 300 units of the far wall, its bottom on the floor.
constexpr double kDoorSize = 300;
// lightTrack ramps the daylight over the 30 ticks after this, so it is full from tick 182.
constexpr double kOpenTick = 152;  // the show swaps in the opening frames from tick 151 on

// ---- textures ----

// Courses of stone blocks like those round the door in its picture, tiling on both axes.
ColourImage stoneTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Courses are 21.333 texels tall, so a 256-texel side, the size the carpet and window
            // textures assume, holds exactly 12 and the pattern tiles vertically. Blocks are 32
            // wide, 8 to a row, and odd courses shift by half a block.
            const int course = static_cast<int>(fy / 21.333f);
            const float offset = (course & 1) ? 16.0f : 0.0f;
            const float bx = std::fmod(fx + offset, 32.0f), by = std::fmod(fy, 21.333f);
            // Texels within 1.5 of a block's left or top edge are mortar, drawn at 55 percent
            // brightness.
            const float joint = (bx < 1.5f || by < 1.5f) ? 0.55f : 1.0f;
            // The noise seed changes with each course, so neighbouring courses do not share a
            // grain.
            const float n = tiledNoise(fx, fy, 16, 2101u + course, 4);
            // Each block gets its own tone from a hash of its column and course. Masking the
            // column with 7 makes it wrap after 8 blocks: at x 250 on an odd course, fx + offset
            // is 266.5, the column is 8 and the mask gives 0, so the block matches the one at x 5
            // across the tile edge.
            const float tone =
                (hash3(static_cast<int>((fx + offset) / 32.0f) & 7, course, 0, 2102u) & 255) /
                255.0f;
            at(img, x, y) =
                mix(hex(0x2a2448), hex(0x4a3d6a), 0.35f + 0.3f * n + 0.25f * tone) * joint;
        }
    }
    return img;
}

ColourImage floorTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Slabs are 64 texels square. The weights 7 and 3 give each slab of the 4 by 4 grid a
            // distinct hash input, and that input sets its shade.
            const int slab = (x / 64) * 7 + (y / 64) * 3;
            const float n = tiledNoise(fx, fy, 8, 2110u, 5);
            Rgb c =
                mix(hex(0x3a3050), hex(0x5e5070),
                    0.5f + 0.4f * n + 0.15f * ((hash3(slab, 0, 0, 2111u) & 255) / 255.0f - 0.5f));
            const float gx = std::fmod(fx, 64.0f), gy = std::fmod(fy, 64.0f);
            // Grout: any texel within 1.5 of a slab edge, on either side of it, is painted dark
            // over the stone.
            if (std::min(std::min(gx, 64 - gx), std::min(gy, 64 - gy)) < 1.5f) c = hex(0x1a1426);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage carpetTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // This is the distance to the nearer side edge only, so the border and stripes run the
            // length of the runner and the texture tiles along it.
            const float edge = std::min(fx, 256.0f - fx);
            Rgb c = hex(0x8a1a2e);
            if (edge < 20) c = hex(0x3a0c1c);
            // This test runs after the border test, so the gold stripe between 8 and 12 lies
            // inside the dark 20-texel border.
            if (edge > 8 && edge < 12) c = hex(0xd0a040);
            // Gold lozenges down the middle.
            const float ly = std::fmod(fy, 64.0f) - 32.0f, lx = fx - 128.0f;
            // A diamond metric: d equals 1 on a lozenge reaching 60 texels either side of centre
            // across and 28 along, with one lozenge every 64 rows.
            const float d = std::fabs(lx) / 60.0f + std::fabs(ly) / 28.0f;
            // The band 0.8 < d < 1 draws the lozenge's outline, and below 0.35 a lighter core is
            // filled.
            if (d < 1.0f && d > 0.8f) c = hex(0xd0a040);
            if (d < 0.35f) c = hex(0xe8c070);
            // Alternate texels in a checkerboard are 10 percent darker, which gives the carpet a
            // woven look.
            c = c * (0.9f + 0.1f * ((x + y) & 1));
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage columnTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Twelve full cosine periods across the width make 12 flutes that meet without a seam
            // at the texture's edge. flute scales brightness from 0.7 to 1.05.
            const float flute = 0.5f + 0.5f * std::cos(fx / 256.0f * 2.0f * 3.14159265f * 12.0f);
            Rgb c =
                mix(hex(0x5a4e78), hex(0x867aa0), 0.4f + 0.4f * tiledNoise(fx, fy, 8, 2120u, 4));
            at(img, x, y) = c * (0.7f + 0.35f * flute);
        }
    }
    return img;
}

ColourImage vaultTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Painted vault: deep blue with gold stars, crossed by stone ribs.
            Rgb c =
                mix(hex(0x141a48), hex(0x202a60), 0.5f + 0.5f * tiledNoise(fx, fy, 8, 2130u, 3));
            // Stars sit in cells of 32 texels. Each star's radius swings between 1 and 6 with
            // cos(5a), giving five points, and only cells whose column and row sum to an odd
            // number get one, a checkerboard of stars.
            const float sx = std::fmod(fx, 32.0f) - 16.0f, sy = std::fmod(fy, 32.0f) - 16.0f;
            const float r = std::hypot(sx, sy), a = std::atan2(sy, sx);
            if (r < 3.5f + 2.5f * std::cos(a * 5.0f) &&
                ((static_cast<int>(fx / 32) + static_cast<int>(fy / 32)) & 1)) {
                c = hex(0xe0b850);
            }
            // This is the distance to the nearest multiple of 128 rows. The vault's v is y / 256,
            // so this places a rib every 128 units along the hall, shaded across 6 texels either
            // side.
            const float rib = std::min(std::fmod(fy, 128.0f), 128.0f - std::fmod(fy, 128.0f));
            if (rib < 6.0f) c = mix(hex(0x4a3d6a), hex(0x6a5a88), rib / 6.0f);
            at(img, x, y) = c;
        }
    }
    return img;
}

// A tall arched window of leaded glass, the sky beyond it paling towards dawn.
ColourImage windowTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Rows with small y take the deep blue of the first stop, and rows near 256 take the
            // warm dawn stops.
            Rgb c = sampleGradient({{0.0f, hex(0x1c2a6a)},
                                    {0.55f, hex(0x6a5aa0)},
                                    {0.85f, hex(0xe0909a)},
                                    {1.0f, hex(0xf8c890)}},
                                   fy / 256.0f);
            // Lead cames in a diamond lattice, a stone frame with an arched head.
            const float d1 = std::fmod(fx + fy, 36.0f), d2 = std::fmod(fx - fy + 512.0f, 36.0f);
            if (d1 < 2.0f || d2 < 2.0f) c = hex(0x1a1420);
            const float ax = fx - 128.0f;
            // The opening is a rectangle 208 wide below row 70, topped by a half disc of radius
            // 104 centred at row 70 that forms the arched head. Everything else is stone.
            const bool inside =
                (fy > 70.0f && std::fabs(ax) < 104.0f) || std::hypot(ax, fy - 70.0f) < 104.0f;
            if (!inside)
                c = mix(hex(0x2a2448), hex(0x4a3d6a),
                        0.5f + 0.4f * tiledNoise(fx, fy, 16, 2140u, 3));
            // The rim is a band 10 texels wider than the opening on every side, drawn in a lighter
            // stone.
            const bool rim = !inside && ((fy > 70.0f && std::fabs(ax) < 114.0f) ||
                                         std::hypot(ax, fy - 70.0f) < 114.0f);
            if (rim) c = hex(0x6a5a88);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage bannerTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            Rgb c = mix(hex(0x6a1228), hex(0x8a1e34), 0.5f + 0.5f * std::sin(fx * 0.12f));  // folds
            const float edge = std::min(fx, 256.0f - fx);
            if (edge < 10.0f) c = hex(0xc8942e);
            // The sun of the door, and a swallow-tailed hem.
            const float r = std::hypot(fx - 128.0f, fy - 100.0f),
                        a = std::atan2(fy - 100.0f, fx - 128.0f);
            // The sun is a disc of radius 26. Around it a ring runs from 30 out to 46, and there
            // |cos 4a| to the eighth pushes the edge out to 54 in eight narrow rays.
            if (r < 26.0f) c = hex(0xf0c870);
            if (r > 30.0f && r < 46.0f + 8.0f * std::pow(std::fabs(std::cos(a * 4.0f)), 8.0f))
                c = hex(0xd8a040);
            // Everything below a line at row 250 in the middle and row 200 at the sides is black,
            // which cuts the hem's shape.
            if (fy > 200.0f + 50.0f * (1.0f - std::fabs(fx - 128.0f) / 128.0f)) c = Rgb{0, 0, 0};
            at(img, x, y) = c;
        }
    }
    return img;
}

// ---- geometry ----

struct Materials {
    // Each field holds the value addMaterial returned in writeClosing; the order of the fields
    // here sets no index.
    int stone, floor, carpet, column, vault, window, banner, iron, fire, gold, trim, plinth, door;
};

// Every side is switched off and only the given one is emitted, so each slab of the hall gets a
// single face. maxEdge defaults to 50 units.
BoxOptions oneSide(int side, double textureSize, double maxEdge = 50.0) {
    BoxOptions o;
    for (bool& s : o.sides) s = false;
    o.sides[side] = true;
    o.textureSize = textureSize;
    o.maxEdge = maxEdge;
    return o;
}

// The texture's t is 1 at origin and falls to 0 at origin + v, while s runs from 0 to 1 along u,
// so the whole picture is spread once over the nu by nv grid.
void addPicture(MeshBuilder& mesh, V3 origin, V3 u, V3 v, int nu, int nv, int material) {
    GridMapping m;
    m.origin = {0, 1};
    m.alongU = {1, 0};
    m.alongV = {0, -1};
    addGrid(mesh, origin, u, v, nu, nv, material, m);
}

void buildHall(MeshBuilder& tex, const Materials& m) {
    const double W = kHalfWidth, L = kLength, H = kWallTop;
    // The floor and walls are 10 units thick and sit outside the hall's volume. The near wall at y
    // 0 reaches H + kVault to close the vault's end.
    addBox(tex, {-W, 0, -10}, {W, L, 0}, m.floor, oneSide(5, 256.0, 50.0));
    addBox(tex, {-W - 10, 0, 0}, {-W, L, H}, m.stone, oneSide(1, kDoorSize));
    addBox(tex, {W, 0, 0}, {W + 10, L, H}, m.stone, oneSide(0, kDoorSize));
    addBox(tex, {-W, -10, 0}, {W, 0, H + kVault}, m.stone, oneSide(3, kDoorSize));
    // The far wall round the door, its blocks in step with the door's picture.
    GridMapping far;
    auto farPiece = [&](double x0, double x1, double z0, double z1) {
        // The mapping is in units of the door's size, to match addPicture. u is (x + 150) / 300,
        // so x -150 maps to 0 and x 150 to 1, as at the door's edges, and t is 1 - z / 300, which
        // is 1 at the floor. The left piece, starting at x -280, begins at u -0.433, so the tiled
        // stone carries on from the door's blocks.
        far.origin = {(x0 + kDoorSize / 2) / kDoorSize, 1.0 - z0 / kDoorSize};
        far.alongU = {(x1 - x0) / kDoorSize, 0};
        far.alongV = {0, -(z1 - z0) / kDoorSize};
        // Cells are about 50 units on a side, with at least one per direction: the side pieces,
        // 130 wide and 580 tall, get 3 by 12 cells.
        const int nu = std::max(1, static_cast<int>(std::ceil((x1 - x0) / 50.0)));
        const int nv = std::max(1, static_cast<int>(std::ceil((z1 - z0) / 50.0)));
        addGrid(tex, {x0, L, z0}, {x1 - x0, 0, 0}, {0, 0, z1 - z0}, nu, nv, m.stone, far);
    };
    const double half = kDoorSize / 2;
    // The three pieces go left of, right of and above the door, leaving the 300 by 300 opening
    // that the picture fills.
    farPiece(-W, -half, 0, H + kVault);
    farPiece(half, W, 0, H + kVault);
    farPiece(-half, half, kDoorSize, H + kVault);
    // The picture sits half a unit in front of the far wall's plane and fills x -150 to 150 and z
    // 0 to 300 in 6 by 6 cells of 50.
    addPicture(tex, {-half, L - 0.5, 0}, {kDoorSize, 0, 0}, {0, 0, kDoorSize}, 6, 6, m.door);
    // Pilasters and a lintel framing the door.
    BoxOptions solid;
    solid.textureSize = 128.0;
    solid.maxEdge = 50.0;
    solid.sides[4] = false;
    // Pilasters 34 wide stand either side of the opening up to z 330. The lintel overhangs them by
    // 10 on each side and is 32 tall.
    addBox(tex, {-half - 34, L - 18, 0}, {-half, L, kDoorSize + 30}, m.trim, solid);
    addBox(tex, {half, L - 18, 0}, {half + 34, L, kDoorSize + 30}, m.trim, solid);
    addBox(tex, {-half - 44, L - 24, kDoorSize + 30}, {half + 44, L, kDoorSize + 62}, m.trim,
           solid);
    // The barrel vault, seen from below, and a cornice at its springing.
    const int segments = 16, rows = 20;
    // The quads below index from this offset, past the points the mesh already holds.
    const uint32_t first = static_cast<uint32_t>(tex.points.size());
    for (int i = 0; i <= rows; ++i) {
        const double y = L * i / rows;
        for (int j = 0; j <= segments; ++j) {
            const double a = kPi * j / segments;
            addVertex(tex, {W * std::cos(a), y, H + kVault * std::sin(a)},
                      {1.5 * j / segments, y / 256.0});
        }
    }
    const uint32_t row = segments + 1;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < segments; ++j) {
            const uint32_t p00 = first + i * row + j;
            // Each quad joins points j and j + 1 of row i with the same pair in row i + 1, giving
            // 20 by 16 quads in all.
            addQuad(tex, p00, p00 + 1, p00 + row + 1, p00 + row, m.vault);
        }
    }
    for (double side : {-1.0, 1.0}) {
        // A cornice 16 wide and 14 tall runs inside each long wall, its top level with the vault's
        // springing at z 300.
        const double x0 = side < 0 ? -W : W - 16;
        addBox(tex, {x0, 0, H - 14}, {x0 + 16, L, H}, m.trim, solid);
    }
    // The carpet to the door.
    GridMapping runner;
    runner.origin = {0, 0};
    runner.alongU = {1, 0};
    // alongV is 940 / 140, about 6.7, so the 140-wide tile repeats about 6.7 times down the
    // 940-unit runner and its texels stay square. The runner runs from y 40 to 980, 0.6 above the
    // floor.
    runner.alongV = {0, (L - 60) / 140.0};
    addGrid(tex, {-70, 40, 0.6}, {140, 0, 0}, {0, L - 60, 0}, 2, 20, m.carpet, runner);
}

void buildColumns(MeshBuilder& tex, MeshBuilder& plain, const Materials& m) {
    // There are eight columns, at x -200 and 200 on each of four rows.
    for (double y : {160.0, 400.0, 640.0, 860.0}) {
        for (double x : {-200.0, 200.0}) {
            const V3 base{x, y, 0};
            addBox(tex, base + V3{-30, -30, 0}, base + V3{30, 30, 16}, m.plinth, [] {
                BoxOptions o;
                o.textureSize = 64.0;
                o.sides[4] = false;
                return o;
            }());
            std::vector<Profile> shaft;
            // The shaft tapers in six bands from radius 22 at z 16, the plinth's top, to radius 19
            // at z 286.
            for (int k = 0; k <= 6; ++k)
                shaft.push_back({22.0 - 3.0 * k / 6.0, 16.0 + 270.0 * k / 6.0});
            addLathe(tex, base, shaft, 14, m.column, false, 1.0, 280.0);
            // The gilded capital goes on the untextured mesh where the shaft ends and flares to
            // radius 34. Its last point, at radius 0.1, closes the top.
            addLathe(plain, base + V3{0, 0, 286}, {{19, 0}, {26, 8}, {34, 16}, {34, 22}, {0.1, 22}},
                     14, m.gold, false);
        }
    }
    // Tall windows between the columns, and banners by the door.
    for (double y : {280.0, 520.0, 750.0}) {
        // Facing into the hall from both long walls.
        addPicture(tex, {-kHalfWidth + 0.5, y - 50, 90}, {0, 100, 0}, {0, 0, 190}, 2, 4, m.window);
        // The right wall's window starts at y + 50 and runs back, so its u axis is the reverse of
        // the left one's.
        addPicture(tex, {kHalfWidth - 0.5, y + 50, 90}, {0, -100, 0}, {0, 0, 190}, 2, 4, m.window);
    }
    // Banners hang 1 unit off the walls, where the windows hang 0.5. They are on opposite walls
    // and staggered near the door.
    addPicture(tex, {-kHalfWidth + 1.0, 880, 100}, {0, 80, 0}, {0, 0, 180}, 2, 4, m.banner);
    addPicture(tex, {kHalfWidth - 1.0, 960, 100}, {0, -80, 0}, {0, 0, 180}, 2, 4, m.banner);
}

struct Brazier {
    V3 position;  // the fire, where its light burns
};
// Each fire stands 108 above the floor. buildBraziers measures the stand down from this point and
// lightTrack raises the light from it, so moving a brazier moves both.
const Brazier kBraziers[4] = {
    {{-150, 280, 108}}, {{150, 280, 108}}, {{-150, 520, 108}}, {{150, 520, 108}}};

void buildBraziers(MeshBuilder& plain, const Materials& m) {
    for (const Brazier& b : kBraziers) {
        const V3 foot = b.position - V3{0, 0, 108};
        addLathe(plain, foot, {{18, 0}, {18, 4}, {5, 10}, {4, 70}, {22, 84}, {26, 96}}, 12, m.iron,
                 true);
        // The flame sits in the bowl, 92 above the foot.
        addLathe(plain, foot + V3{0, 0, 92}, {{20, 0}, {14, 10}, {6, 18}, {0.1, 24}}, 10, m.fire,
                 false);
    }
}

// ---- lights and path ----

std::vector<std::vector<LightKey>> lightTrack() {
    // There is one key per sample, each holding six lights in a fixed order: the four braziers,
    // the daylight and the dawn. writeClosing names them in the same order.
    std::vector<std::vector<LightKey>> keys;
    for (int k = 0; k < kKeys; ++k) {
        const double tick = keyTick(k, kKeys - 1, kDuration);
        std::vector<LightKey> key;
        int i = 0;
        for (const Brazier& b : kBraziers) {
            // Each brazier flickers with its own index. The light's height rises and falls with
            // the same factor that scales its colour.
            const double f = flicker(i, tick, 0.2, 1.5);
            key.push_back({b.position + V3{0, 0, 20.0 + 4.0 * f},
                           Rgb{0.9f, 0.48f, 0.2f} * static_cast<float>(f)});
            ++i;
        }
        // The morning beyond the door: a glimmer at the seam, then daylight pouring in as
        // the door swings open.
        const double open = std::clamp((tick - kOpenTick) / 30.0, 0.0, 1.0);
        // A smoothstep of open takes the light from a 0.18 glimmer up to 1.28. At tick 167, open
        // is 0.5, the smoothstep is 0.5 and day is 0.18 + 0.55 = 0.73.
        const float day = static_cast<float>(0.18 + 1.1 * open * open * (3.0 - 2.0 * open));
        // This light stands 70 units in from the far wall, at z 160.
        key.push_back({{0, kLength - 70, 160}, Rgb{1.0f, 0.88f, 0.66f} * day});
        // Dawn through the windows.
        key.push_back({{0, 520, 260}, {0.22f, 0.24f, 0.42f}});
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<CameraKey> cameraTrack() {
    // The eye walks the carpet from y 70 to 910, swinging out to x -70 and then to x 45 on the
    // way. The entry ends at the 969 knot, and the last knot carries the path on for the remaining
    // 200 ticks.
    const std::vector<Knot> eye = {
        {0, {0, 70, 176}, true}, {180, {0, 130, 172}}, {420, {-70, 390, 180}},
        {700, {45, 660, 166}},   {969, {0, 870, 152}}, {1169, {0, 910, 150}, true},
    };
    const std::vector<Knot> target = {
        {0, {0, kLength, 150}, true},
        {420, {-20, kLength, 140}},
        {700, {10, kLength, 140}},
        {1169, {0, kLength, 140}, true},
    };
    // The roll tilts to -3 and then to 3, and it is level again by 969, the last tick the entry
    // shows.
    const std::vector<ScalarKnot> roll = {{0, 0}, {420, -3}, {700, 3}, {969, 0}};
    return sampleCamera(eye, target, roll, kKeys, kKeys - 1, kDuration);
}

}  // namespace

bool writeClosing(const std::string& dir) {
    Model model;
    // Zero-initialised, so every field has a value before the calls below assign it.
    Materials m{};
    auto textured = [&](const char* name, const char* file) {
        return addMaterial(model, {name, 0xFFFFFF, file, 0});
    };
    m.stone = textured("stone", "ko_stone.png");
    m.floor = textured("flagstones", "ko_floor.png");
    m.carpet = textured("carpet", "ko_rug.png");
    m.column = textured("column", "ko_col.png");
    m.vault = textured("vault", "ko_vault.png");
    m.window = textured("window", "ko_wind.png");
    m.banner = textured("banner", "ko_flag.png");
    m.iron = addMaterial(model, {"iron", 0x3A3448, "", 0});
    m.fire = addMaterial(model, {"fire", 0xFFB050, "", 0});
    m.gold = addMaterial(model, {"gilding", 0xD8A848, "", 0});
    // Trim and plinth reuse the column and floor pictures, so eight PNG files serve the ten
    // textured materials.
    m.trim = textured("dressed stone", "ko_col.png");
    m.plinth = textured("plinth", "ko_floor.png");
    m.door = textured("door", "ko_door.png");  // material 12: the show opens it
    const struct {
        const char* file;
        ColourImage (*paint)();
    } textures[] = {{"ko_stone.png", stoneTexture}, {"ko_floor.png", floorTexture},
                    {"ko_rug.png", carpetTexture},  {"ko_col.png", columnTexture},
                    {"ko_vault.png", vaultTexture}, {"ko_wind.png", windowTexture},
                    {"ko_flag.png", bannerTexture}};
    // The loop stops at the first texture that fails to write and reports failure.
    for (const auto& t : textures) {
        if (!writeTexture(dir, t.file, t.paint())) return false;
    }
    // The closed door: the first frame of the opening pictures, with the light only at its seam.
    const PaletteImage door = pictures::makeOpeningFrame(0);
    if (!writePngPalette(joinPath(dir, "ko_door.png"), door.width, door.height, door.indices,
                         door.palette)) {
        return false;
    }

    MeshBuilder hall, columns, plain;
    // Only the hall and column meshes carry texture coordinates; the ironwork mesh takes
    // plain-coloured materials.
    hall.mapped = columns.mapped = true;
    buildHall(hall, m);
    buildColumns(columns, plain, m);
    buildBraziers(plain, m);
    finishMesh(model, "hall", hall);
    finishMesh(model, "columns", columns);
    finishMesh(model, "ironwork", plain);
    const std::vector<std::vector<LightKey>> lights = lightTrack();
    const char* names[6] = {"brazier1", "brazier2", "brazier3", "brazier4", "daylight", "dawn"};
    // lightTrack gives every key six lights, one for each of the six names. The scene's lights
    // start from the first key's positions and colours, and all of them are on.
    for (size_t i = 0; i < lights[0].size(); ++i) {
        model.lights.push_back({names[i], lights[0][i].position, lights[0][i].colour, false});
    }
    return writeScene(dir, "koniec", model, cameraTrack(), lights);
}

}  // namespace gen::models
