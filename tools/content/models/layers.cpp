// pic: one picture in seven cut-out layers, a night landscape seen from a meadow: sky with the
// moon and far mountains, a bank of mist, far hills, a village on the middle hills, a forest
// edge, and the meadow with a tree in front. The show lays the layers flat in material order
// (0 to 2 from the picture's left edge, 3 to 6 from column 64), then sets them as planes at
// seven depths and flies through them; pure green marks the holes.
//
// The planes stand in this order from far to near: 1, 4, 0, 5, 2, 6, 3, while flat each layer
// covers the ones before it. Where a nearer layer would lie under a later one when flat, the
// later one carries the nearer one's pixels, so both ways show the same picture.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/draw.h"
#include "common/files.h"
#include "common/png.h"
#include "content/models/format3ds.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/texture.h"

namespace gen::models {

namespace {

constexpr int kW = 320, kH = 240;
constexpr uint32_t kHole = 0x00FF00;
// Far-to-near order of the planes, by material.
constexpr int kNearness[7] = {2, 0, 4, 6, 1, 3, 5};  // index = material, value = depth rank
constexpr bool kRight[7] = {false, false, false, true, true, true, true};

struct Layer {
    ColourImage colour;  // picture-sized
    GreyImage cover;     // 1 where the layer is solid
};

Layer makeLayer() {
    return {makeColourImage(kW, kH), makeGreyImage(kW, kH)};
}

float ridge(float x, float base, float amplitude, uint32_t seed, float scale) {
    return base + amplitude * fbm(x * scale, 0.5f, seed, FbmParams{4, 0.5f, 0, 0});
}

// The pure layers: what each one shows before any is adjusted to the others.
std::array<Layer, 7> paintLayers() {
    std::array<Layer, 7> L;
    for (Layer& l : L) l = makeLayer();
    GreyImage stars = makeGreyImage(kW, kH);
    Rng rng = makeRng(2001);
    for (int i = 0; i < 120; ++i) {
        fillDisc(stars, nextRange(rng, 0, kW), nextRange(rng, 0, 130), nextRange(rng, 0.3f, 0.9f),
                 1.0f, nextRange(rng, 0.3f, 1.0f));
    }
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Sky with the moon and the far mountains: material 1 on the left, 4 on the right.
            Rgb sky = sampleGradient({{0.0f, hex(0x090b2a)},
                                      {0.45f, hex(0x2a2060)},
                                      {0.75f, hex(0x6a3470)},
                                      {1.0f, hex(0xb05a70)}},
                                     fy / 170.0f);
            sky = screen(sky, hex(0xe8eaff) * at(stars, x, y));
            const float moon = std::hypot(fx - 196.0f, fy - 44.0f);
            sky = screen(sky, hex(0x8a8ad8) * (0.45f * std::exp(-moon / 30.0f)));
            if (moon < 15.0f)
                sky = mix(hex(0xfff4d8), hex(0xd8ccb0),
                          0.35f + 0.35f * fbm(fx * 0.2f, fy * 0.2f, 2002u));
            const float peaks = ridge(fx, 118.0f, 26.0f, 2003u, 0.018f) -
                                10.0f * std::fabs(std::sin(fx * 0.045f + 1.3f));
            if (fy > peaks) {
                sky = mix(hex(0x5a4a80), hex(0x3a2e62), smoothstep(peaks, peaks + 60.0f, fy));
                if (fy < peaks + 5.0f + 4.0f * std::sin(fx * 0.3f)) sky = hex(0x9a90c0);  // snow
            }
            for (int k : {1, 4}) {
                at(L[k].colour, x, y) = sky;
                at(L[k].cover, x, y) = 1.0f;
            }
            // Mist drifting along the foot of the mountains (material 0, left).
            const float mist = fbm(fx * 0.02f, fy * 0.09f, 2004u, FbmParams{4, 0.5f, 0, 0});
            if (x < 256 && fy > 118.0f && fy < 172.0f &&
                mist + 0.25f * std::sin((fy - 118.0f) / 54.0f * 3.14159f) > 0.3f) {
                at(L[0].colour, x, y) =
                    mix(hex(0x8a78b0), hex(0xb8a0c8), smoothstep(0.3f, 0.8f, mist));
                at(L[0].cover, x, y) = 1.0f;
            }
            // Far hills (material 5, right).
            const float hills = ridge(fx, 150.0f, 16.0f, 2005u, 0.012f);
            if (x >= 64 && fy > hills) {
                at(L[5].colour, x, y) =
                    mix(hex(0x3c2c62), hex(0x2a2048), smoothstep(hills, hills + 50.0f, fy));
                at(L[5].cover, x, y) = 1.0f;
            }
            // The village hills (material 2, left).
            const float village = ridge(fx, 172.0f, 14.0f, 2006u, 0.01f) + 0.05f * (fx - 120.0f);
            if (x < 256 && fy > village) {
                at(L[2].colour, x, y) =
                    mix(hex(0x2a1f4a), hex(0x1a1434), smoothstep(village, village + 40.0f, fy));
                at(L[2].cover, x, y) = 1.0f;
            }
            // Forest edge (material 6, right): pines along a rising line.
            const float ground = 186.0f - 0.18f * (fx - 64.0f);
            const float spacing = 13.0f;
            const float cell = std::floor(fx / spacing);
            const float treeX = (cell + 0.5f) * spacing;
            const float treeH =
                24.0f + 26.0f * (hash3(static_cast<int>(cell), 0, 0, 2007u) & 255) / 255.0f;
            const float treeTop = ground - treeH;
            const float halfWidth = (fy - treeTop) * 0.3f;
            const bool pine = x >= 150 && fy > treeTop && std::fabs(fx - treeX) < halfWidth;
            if (x >= 64 && (pine || (x >= 150 && fy > ground))) {
                at(L[6].colour, x, y) =
                    mix(hex(0x1a1632), hex(0x100c22), smoothstep(treeTop, ground + 20.0f, fy));
                at(L[6].cover, x, y) = 1.0f;
            }
        }
    }
    // Houses on the village hill, with lit windows, drawn over its slope.
    const float houses[5][3] = {
        {40, 14, 11}, {62, 18, 13}, {88, 12, 10}, {150, 16, 12}, {176, 13, 11}};
    for (const auto& h : houses) {
        const float cx = h[0], w = h[1], wallH = h[2];
        const float base = ridge(cx, 172.0f, 14.0f, 2006u, 0.01f) + 0.05f * (cx - 120.0f) + 3.0f;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < 256; ++x) {
                const float fx = x + 0.5f, fy = y + 0.5f;
                const bool wall = std::fabs(fx - cx) < w / 2 && fy > base - wallH && fy < base + 4;
                const bool roof =
                    fy <= base - wallH && fy > base - wallH - w * 0.6f &&
                    std::fabs(fx - cx) < (fy - (base - wallH - w * 0.6f)) / 0.6f * 0.5f + 1.0f;
                if (!wall && !roof) continue;
                Rgb c = roof ? hex(0x1c1430) : hex(0x2c2244);
                const bool window = wall && std::fabs(fx - cx) < w * 0.2f &&
                                    fy > base - wallH * 0.7f && fy < base - wallH * 0.3f;
                if (window) c = hex(0xffc860);
                at(L[2].colour, x, y) = c;
                at(L[2].cover, x, y) = 1.0f;
            }
        }
    }
    // The meadow and a tree (material 3, right, nearest).
    for (int y = 0; y < kH; ++y) {
        for (int x = 64; x < kW; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float crest = 212.0f - 10.0f * std::sin((fx - 64.0f) / 256.0f * 3.14159f) +
                                3.0f * fbm(fx * 0.08f, 0.2f, 2008u);
            // Grass blades stand up from the crest.
            const float blade = std::fabs(std::sin(fx * 1.7f) * std::sin(fx * 0.63f));
            const bool grass = fy > crest - 7.0f * blade;
            // The tree: a trunk near the right edge and a crown of lumps.
            const bool trunk =
                std::fabs(fx - 292.0f - 0.08f * (fy - 200.0f)) < 5.0f + 0.03f * (fy - 80.0f) &&
                fy > 70.0f;
            const float crown = fbm(fx * 0.05f, fy * 0.05f, 2009u);
            const bool leaves =
                std::hypot((fx - 280.0f) * 0.8f, fy - 62.0f) < 58.0f + 18.0f * crown && fy < 120.0f;
            const bool branch =
                std::fabs(fy - 95.0f + 0.5f * (fx - 292.0f)) < 2.5f && fx > 240.0f && fx < 292.0f;
            if (!(grass || trunk || leaves || branch)) continue;
            Rgb c = hex(0x0d0a1a);
            if (leaves && !trunk)
                c = mix(hex(0x141028), hex(0x2a2046), smoothstep(0.0f, 1.0f, crown + 0.3f));
            if (grass && (hash3(x, y, 0, 2010u) & 31) == 0 && fy < crest + 6.0f)
                c = hex(0xd8a0c8);  // flowers
            at(L[3].colour, x, y) = c;
            at(L[3].cover, x, y) = 1.0f;
        }
    }
    return L;
}

// Nearer layers' pixels copied into the later (flat) layers that would cover them.
void agree(std::array<Layer, 7>& L) {
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            int nearest = -1;
            for (int k = 0; k < 7; ++k) {
                if (at(L[k].cover, x, y) > 0.5f &&
                    (nearest < 0 || kNearness[k] > kNearness[nearest]))
                    nearest = k;
            }
            if (nearest < 0) continue;
            const Rgb shown = at(L[nearest].colour, x, y);
            for (int k = nearest + 1; k < 7; ++k) {
                if (at(L[k].cover, x, y) > 0.5f) at(L[k].colour, x, y) = shown;
            }
        }
    }
}

// A layer's texture: its 256 columns of the picture in rows 0..239, pure green elsewhere, with
// the green kept at palette index 0 and used by no picture pixel.
bool writeLayer(const std::string& path, const Layer& layer, bool right) {
    ColourImage texture = makeTexture();
    std::vector<bool> hole(kTextureSide * kTextureSide, true);
    const int offset = right ? 64 : 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            if (at(layer.cover, x + offset, y) <= 0.5f) continue;
            at(texture, x, y) = at(layer.colour, x + offset, y);
            hole[y * kTextureSide + x] = false;
        }
    }
    std::vector<const ColourImage*> images = {&texture};
    ColourImage solid = makeColourImage(1, 0);
    for (int i = 0; i < kTextureSide * kTextureSide; ++i) {
        if (!hole[i]) solid.pixels.push_back(texture.pixels[i]);
    }
    solid.width = 1;
    solid.height = static_cast<int>(solid.pixels.size());
    QuantiseOptions options;
    options.fixedColours = {kHole};
    options.matchFixed = false;
    options.dither = Dither::Ordered;
    options.ditherStrength = 0.3f;
    const std::vector<uint32_t> palette = buildPalette({&solid}, options);
    PaletteImage out = remap(texture, palette, Dither::Ordered, 0.3f, 1);
    for (int i = 0; i < kTextureSide * kTextureSide; ++i) {
        if (hole[i]) out.indices[i] = 0;
    }
    return writePngPalette(path, kTextureSide, kTextureSide, out.indices, out.palette);
}

// The night the layers fly apart into: a dark starry sky on the inside of a sphere round the
// whole flight (the show's light rides with the camera and keeps it at full brightness). From
// the starting point the sky layers hide it.
ColourImage nightTexture() {
    ColourImage img = makeTexture();
    GreyImage stars = makeGreyImage(kTextureSide, kTextureSide);
    Rng rng = makeRng(2020);
    for (int i = 0; i < 220; ++i) {
        fillDisc(stars, nextRange(rng, 0, 256), nextRange(rng, 0, 256), nextRange(rng, 0.3f, 0.8f),
                 1.0f, nextRange(rng, 0.3f, 1.0f));
    }
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float band = 0.5f + 0.5f * tiledNoise(x, y, 4, 2021u, 4);
            Rgb c = mix(hex(0x161a4a), hex(0x4a2c78), smoothstep(0.4f, 0.9f, band));
            c = screen(c, hex(0xe8eaff) * at(stars, x, y));
            at(img, x, y) = c;
        }
    }
    return img;
}

}  // namespace

bool writeLayers(const std::string& dir) {
    std::array<Layer, 7> layers = paintLayers();
    agree(layers);
    Model model;
    for (int k = 0; k < 7; ++k) {
        const std::string file = "pic_" + std::to_string(k) + ".png";
        if (!writeLayer(joinPath(dir, file), layers[k], kRight[k])) return false;
        addMaterial(model, {"layer " + std::to_string(k), 0xFFFFFF, file, 0});
    }
    const int night = addMaterial(model, {"night", 0xFFFFFF, "pic_sky.png", 0});
    if (!writeTexture(dir, "pic_sky.png", nightTexture())) return false;
    // Centred so that the whole flight stays well inside it and its far side stays nearer
    // than the depth limit of 2048 from every point of the flight.
    MeshBuilder sky;
    sky.mapped = true;
    addSphere(sky, {0, -600, -300}, 1000.0, 32, 16, night, true);
    // Four times round and twice from pole to pole (the lathe measures t in 256-unit steps).
    for (Uv& uv : sky.uv) uv = {uv.s * 4.0, uv.t * 256.0 / (3.14159265358979 * 1000.0) * 2.0};
    finishMesh(model, "night", sky);
    return write3ds(joinPath(dir, "pic.3ds"), model);
}

}  // namespace gen::models
