// izba1: a cottage room at night. Whitewashed walls with a painted band, a plank floor, beams,
// a tiled stove with its fire, a table with an oil lamp, a bed, a painted chest, a shelf with a
// candle, two windows onto a moonlit night. The camera drifts around the table for the first
// entry of the show; the flames flicker along the light track.
#include <algorithm>
#include <cmath>

#include "common/draw.h"
#include "content/models/scenes.h"
#include "content/models/shapes.h"
#include "content/models/texture.h"

namespace gen::models {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Equals the time of the last eye and target knot in cameraTrack, so the sampled path runs to the
// end of both curves.
constexpr double kDuration = 2330.0;  // ticks over which the whole path is played
// The keys span kKeys - 1 = 466 intervals, and 2330 / 466 = 5 ticks per step; lightTrack and
// cameraTrack both pass this span, so their keys fall on the same ticks.
constexpr int kKeys = 467;            // a key every 5 ticks

// Room interior.
constexpr double kLength = 640, kWidth = 440, kHeight = 240;
// The room is laid out in the units above and written this much larger: at the scene's light
// falloff (full colour at 300 units) lamps bright enough for a good flare then leave the far
// corners in the dusk.
constexpr double kScale = 1.5;

// ---- textures ----

// Wood grain running along x: rings stretched along the board, with a board's own tone.
Rgb woodGrain(float x, float y, uint32_t seed, Rgb dark, Rgb light, float boardTone) {
    // The y coordinate is stretched four times, so the warp changes faster across the boards than
    // along them; scaled by 6, it bends the ring stripes.
    const float warp = tiledNoise(x, y * 4.0f, 4, seed, 3) * 6.0f;
    // sin of y gives stripes that run along x; the warp and the second noise term wobble them, and
    // 0.5 + 0.5 * sin maps the wave onto 0..1.
    const float rings =
        0.5f + 0.5f * std::sin((y + warp) * 1.9f + tiledNoise(x, y, 8, seed + 1, 3) * 3.0f);
    // x is shrunk and y stretched, so these streaks come out long along the board and thin across
    // it.
    const float fine = 0.5f + 0.5f * tiledNoise(x * 0.25f, y * 8.0f, 16, seed + 2, 2);
    // The clamp keeps the mix between dark and light when boardTone pushes the sum out of range;
    // for example rings 1, fine 1 and tone 0.35 give 1.05, which is held at 1.
    const float t = std::clamp(0.35f * rings + 0.35f * fine + boardTone, 0.0f, 1.0f);
    return mix(dark, light, t);
}

ColourImage floorTexture() {
    ColourImage img = makeTexture();
    constexpr int kBoard = 32;  // 8 boards across the texture
    for (int y = 0; y < kTextureSide; ++y) {
        // Rows fall into 32-row boards: rows 0..31 are board 0, rows 32..63 board 1, and so on.
        const int board = y / kBoard;
        const float inBoard = static_cast<float>(y % kBoard);
        // Boards end at staggered joints; each length of board has its own tone.
        const int joint = (board * 97) % kTextureSide;
        for (int x = 0; x < kTextureSide; ++x) {
            // Each board row holds two lengths: the 128 columns starting at its joint are length 0
            // and the rest are length 1. For board 1 the joint is 97, so columns 97..224 are
            // length 0 and columns 225..255 and 0..96 are length 1.
            const int length = ((x - joint + kTextureSide) % kTextureSide) < 128 ? 0 : 1;
            // The low hash byte is mapped to 0..1 and then to -0.1..0.25, one tone per board and
            // length, so a whole length shares its shade.
            const float tone = (hash3(board, length, 0, 31u) & 255) / 255.0f * 0.35f - 0.1f;
            // Seeding with the board index gives each board its own grain pattern.
            Rgb c = woodGrain(static_cast<float>(x), static_cast<float>(y), 100u + board,
                              hex(0x3b2417), hex(0x9a6a3e), tone);
            // This is the distance to the nearer edge row of the board; only rows 0 and 31 of a
            // board fall below 1, so every seam is two rows of dark.
            const float seam = std::min(inBoard, kBoard - 1 - inBoard);
            if (seam < 1.0f) c = c * 0.45f;
            // Both ends of a length, at the joint and 128 columns on, get the darker joint line.
            const float jointDist = std::min(wrapDistance(x, static_cast<float>(joint)),
                                             wrapDistance(x, static_cast<float>(joint + 128)));
            if (jointDist < 1.0f) c = c * 0.5f;
            // Worn paths lighten the middle of the room's boards a little.
            c = c * (0.92f + 0.1f * tiledNoise(x, y, 2, 140u, 2));
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage ceilingTexture() {
    ColourImage img = makeTexture();
    constexpr int kBoard = 43;
    for (int y = 0; y < kTextureSide; ++y) {
        // Six boards of 43 rows would need 258 rows, so the sixth board (index 5) gets only the 41
        // rows left after 5 × 43 = 215.
        const int board = std::min(y / kBoard, 5);
        const float inBoard = static_cast<float>(y - board * kBoard);
        // With width 41 the last board's far seam lands on its final row: row 255 has inBoard 40,
        // and 41 - 1 - 40 = 0.
        const float width = board == 5 ? 41.0f : kBoard;
        for (int x = 0; x < kTextureSide; ++x) {
            // Unlike the floor's tone, this one only lightens (0..0.25), and it is the same along
            // the whole board.
            const float tone = (hash3(board, 0, 0, 41u) & 255) / 255.0f * 0.25f;
            Rgb c = woodGrain(static_cast<float>(x), static_cast<float>(y), 200u + board,
                              hex(0x2a1a12), hex(0x6e4a30), tone);
            // A threshold of 1.5 darkens two rows at each edge of a board, so every joint between
            // boards is four rows wide.
            if (std::min(inBoard, width - 1 - inBoard) < 1.5f) c = c * 0.4f;
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage beamTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            // One seed and a fixed tone cover the whole texture: a beam has no separate boards.
            Rgb c = woodGrain(static_cast<float>(x), static_cast<float>(y), 300u, hex(0x24150d),
                              hex(0x5c3a22), 0.1f);
            // Adze marks: shallow scallops across the grain.
            const float adze =
                0.5f + 0.5f * std::sin(x * 0.22f + tiledNoise(x, y, 4, 301u, 2) * 2.0f);
            // The adze factor runs from 0.85 to 1.05, so the scallops both darken and lighten the
            // grain.
            at(img, x, y) = c * (0.85f + 0.2f * adze);
        }
    }
    return img;
}

// Whitewash with a painted band under the ceiling (top rows) and a painted base (bottom rows):
// the wall's height is one texture height.
ColourImage wallTexture() {
    ColourImage img = makeTexture();
    const Rgb wash = hex(0xe4e2dc), shadow = hex(0xb9bcc4);
    const Rgb paint = hex(0x2f4f9a), paintDark = hex(0x1d2f66), ochre = hex(0xc98a3a);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float plaster = tiledNoise(fx, fy, 8, 400u, 5);
            // The plaster noise moves each pixel between the shadow and wash colours; the clamp
            // keeps the blend inside that range.
            Rgb c = mix(shadow, wash, std::clamp(0.7f + 0.35f * plaster, 0.0f, 1.0f));
            // Soot and damp: faint darkening toward the top.
            c = c * (0.88f + 0.12f * smoothstep(0.0f, 90.0f, fy));
            // Band: two lines and a chain of painted tulip-like loops between them.
            if (fy >= 10 && fy < 40) {
                // Rows 10..12 and 37..39 are the band's two solid lines; rows 13..36 carry the
                // motif over the whitewash.
                if (fy < 13 || fy >= 37) c = paintDark;
                // cx repeats every 32 columns, centred in each cell, and cy is measured from row
                // 25, the middle of the band.
                const float cx = std::fmod(fx, 32.0f) - 16.0f, cy = fy - 25.0f;
                // Weighting cy more than cx makes an ellipse: the outer edge reaches 9 / sqrt(0.9)
                // ≈ 9.5 columns sideways but only 9 / sqrt(1.6) ≈ 7.1 rows up and down, so it
                // stays clear of the two lines.
                const float petal = std::sqrt(cx * cx * 0.9f + cy * cy * 1.6f);
                // Only the ring between 5.5 and 9 is painted, which leaves a loop of whitewash
                // around the dot.
                if (petal < 9.0f && petal > 5.5f) c = paint;
                if (petal < 3.0f) c = ochre;
                // Shifting by half a cell puts these short vertical strokes on columns 0, 32, 64
                // and so on, midway between the loops.
                const float dx = std::fabs(std::fmod(fx + 16.0f, 32.0f) - 16.0f);
                if (dx < 1.2f && std::fabs(cy) < 8.0f) c = paint;
            }
            // Painted base with a thin line above it.
            if (fy >= 212) {
                // From row 212 down the base replaces the whitewash entirely, with a little
                // plaster noise left in the paint.
                c = mix(paintDark, paint, 0.45f + 0.25f * plaster);
                // Rows 212..214 form the darker top edge of the base.
                if (fy < 215) c = paintDark * 0.8f;
            } else if (fy >= 205 && fy < 207) {
                // Rows 205 and 206 are the thin line, with rows 207..211 of whitewash between it
                // and the base.
                c = paint;
            }
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage rugTexture() {
    ColourImage img = makeTexture();
    const Rgb red = hex(0x9c2431), dark = hex(0x1f1a3a), cream = hex(0xe8d9b8),
              ochre = hex(0xd19a3c);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // The pattern repeats every 64 rows, so band is the row within the current stripe.
            const float band = std::fmod(fy, 64.0f);
            Rgb c = red;
            // Rows 0..7 and 56..63 of each stripe are dark, so two neighbouring stripes share a
            // 16-row dark border.
            if (band < 8 || band >= 56) c = dark;
            if (band >= 10 && band < 13) c = cream;
            if (band >= 51 && band < 54) c = cream;
            // Zigzag motif in the middle of each band.
            const float zig = std::fabs(std::fmod(fx, 24.0f) - 12.0f);
            // The ochre line follows band = 26 + zig, zigzagging between rows 26 and 38, and the
            // next line is its mirror image; together they cross into a chain of diamonds.
            if (std::fabs(band - 32.0f - (zig - 6.0f)) < 3.0f) c = ochre;
            if (std::fabs(band - 32.0f + (zig - 6.0f)) < 2.0f) c = cream;
            // Weave: a fine cross-hatch and a little unevenness.
            const float weave = ((x + y) & 1) ? 0.92f : 1.0f;
            // Every other pixel on a diagonal checkerboard is dimmed to 0.92, which gives the fine
            // cross-hatch.
            c = c * (weave * (0.9f + 0.1f * tiledNoise(fx, fy, 16, 500u, 2)));
            // Fringed ends.
            if (fx < 6 || fx >= 250) c = ((x + y / 2) & 3) ? cream * 0.8f : Rgb{0, 0, 0};
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage windowTexture() {
    ColourImage img = makeTexture();
    const Rgb skyTop = hex(0x070b24), skyLow = hex(0x233a78), frame = hex(0x3a2416);
    // Stars are drawn into a separate grey mask first and added to the sky later in the per-pixel
    // loop.
    GreyImage stars = makeGreyImage(kTextureSide, kTextureSide);
    // A fixed seed gives the same stars every time the texture is written.
    Rng rng = makeRng(601);
    for (int i = 0; i < 70; ++i) {
        // Stars are placed only in rows up to 150, above the hills and trees drawn later.
        fillDisc(stars, nextRange(rng, 0, 256), nextRange(rng, 0, 150), nextRange(rng, 0.4f, 1.1f),
                 1.0f, nextRange(rng, 0.4f, 1.0f));
    }
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // The sky blends from the top colour to the lower colour over the first 200 rows.
            Rgb c = mix(skyTop, skyLow, smoothstep(0.0f, 200.0f, fy));
            // Screen only brightens, so a star lightens the sky and never darkens it.
            c = screen(c, hex(0xdfe6ff) * at(stars, x, y));
            // Moon with a soft halo.
            const float mr = std::hypot(fx - 170.0f, fy - 62.0f);
            // The halo falls off exponentially around (170, 62): at 26 pixels from the centre it
            // is 0.5 × e^-1 ≈ 0.18.
            c = screen(c, hex(0x8ea6ff) * (0.5f * std::exp(-mr / 26.0f)));
            // Inside radius 17 the moon's face replaces the sky and halo with a mottled disc.
            if (mr < 17.0f)
                c = mix(hex(0xfff6da), hex(0xd8d0b8),
                        0.3f + 0.3f * tiledNoise(fx, fy, 16, 602u, 3));
            // Snowy hills and a dark line of trees.
            const float hill =
                185.0f + 18.0f * std::sin(fx * 0.021f + 1.0f) + 8.0f * std::sin(fx * 0.07f);
            const float trees =
                170.0f + 10.0f * std::sin(fx * 0.05f) -
                12.0f * std::fabs(std::sin(fx * 0.35f)) * (0.5f + 0.5f * std::sin(fx * 0.11f));
            // The trees are drawn first and the hills after them, so trees show only between the
            // tree line and the hill line.
            if (fy > trees) c = hex(0x0b1020);
            // The hills darken from the hill line down to the bottom row.
            if (fy > hill) c = mix(hex(0x8894c4), hex(0x3d4a80), smoothstep(hill, 256.0f, fy));
            // Frost creeping from the corners of the panes.
            const float px = std::fmod(fx, 128.0f), py = std::fmod(fy, 128.0f);
            // corner is the distance to the nearest corner of the pixel's 128-pixel pane.
            const float corner = std::min(
                std::hypot(px, py),
                std::min(std::hypot(128 - px, py),
                         std::min(std::hypot(px, 128 - py), std::hypot(128 - px, 128 - py))));
            // Frost is full within 10 pixels of a corner and gone by 40; the ridged noise breaks
            // it into streaks.
            const float frost = (1.0f - smoothstep(10.0f, 40.0f, corner)) *
                                (0.5f + 0.5f * tiledRidges(fx, fy, 16, 603u, 3));
            c = mix(c, hex(0xc8d8f0), 0.6f * frost);
            // The sash: outer frame and a cross of glazing bars.
            const float bar = std::min(std::fabs(fx - 128.0f), std::fabs(fy - 128.0f));
            const float edge = std::min(std::min(fx, 255.0f - fx), std::min(fy, 255.0f - fy));
            // The frame is drawn last, so it covers the moon, hills and frost: the cross is 10
            // pixels wide and the outer border 9.
            if (bar < 5.0f || edge < 9.0f) {
                c = frame * (0.8f + 0.3f * tiledNoise(fx, fy, 8, 604u, 2));
                // Only the outermost pixel of each side of the cross (4 <= bar < 5) is shaded,
                // outlining the bars.
                if (bar >= 4.0f && bar < 5.0f) c = c * 0.6f;
            }
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage stoveTexture() {
    ColourImage img = makeTexture();
    constexpr float kTile = 64.0f;
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Tiles are 64 pixels, so the texture holds a 4 × 4 grid of them; tx and ty are the
            // position inside the current tile.
            const float tx = std::fmod(fx, kTile), ty = std::fmod(fy, kTile);
            const float edge = std::min(std::min(tx, kTile - 1 - tx), std::min(ty, kTile - 1 - ty));
            // Tiles are numbered 0..15 in row order, so each tile hashes to its own glaze tone.
            const int tile = static_cast<int>(fx / kTile) + 4 * static_cast<int>(fy / kTile);
            const float tone = (hash3(tile, 0, 0, 700u) & 255) / 255.0f;
            Rgb c = mix(hex(0x1d4a3c), hex(0x3f8a66), 0.35f + 0.3f * tone);
            // Raised rim of each tile, lit from above; a sunken centre with a flower boss.
            if (edge < 2.0f) {
                c = hex(0x101a18);
            } else if (edge < 7.0f) {
                // In the bevel band from 2 to 7 pixels, the top and left sides (small ty or tx)
                // are brightened 1.35 and the others dimmed 0.7, so each rim looks lit from one
                // side.
                c = c * (ty < 7.0f || tx < 7.0f ? 1.35f : 0.7f);
            }
            const float r = std::hypot(tx - kTile / 2, ty - kTile / 2);
            // The boss outline has six lobes whose radius swings between 6 and 12 around the tile
            // centre.
            const float petals =
                9.0f + 3.0f * std::cos(std::atan2(ty - kTile / 2, tx - kTile / 2) * 6.0f);
            // The boss is blended 55% toward its colour, so the glaze still shows through it.
            if (r < petals) c = mix(c, hex(0xd9c48a), 0.55f);
            if (r < 3.0f) c = hex(0x8a3a2a);
            // Glaze: glossy streaks and crackle.
            c = c * (0.9f + 0.15f * tiledNoise(fx, fy * 0.3f, 16, 701u, 3));
            // Each tile gets a soft highlight centred at (20, 16) that falls off quadratically to
            // nothing at 14 pixels and adds at most 0.12.
            c = screen(
                c, hex(0xffffff) *
                       (0.12f *
                        std::pow(std::max(0.0f, 1.0f - std::hypot(tx - 20.0f, ty - 16.0f) / 14.0f),
                                 2.0f)));
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage emberTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float coals = tiledRidges(fx, fy, 8, 800u, 4);
            // Heat rises with the row number from 60 to 230, so the bottom of the texture glows,
            // and the ridged coal noise varies it by 0.4..1.2 before the clamp.
            const float heat = smoothstep(60.0f, 230.0f, fy) * (0.4f + 0.8f * coals);
            Rgb c = sampleGradient({{0.0f, hex(0x0a0302)},
                                    {0.35f, hex(0x5a1204)},
                                    {0.65f, hex(0xd2400c)},
                                    {0.85f, hex(0xffa030)},
                                    {1.0f, hex(0xfff0b0)}},
                                   std::clamp(heat, 0.0f, 1.0f));
            // Flames licking up from the coals.
            const float flame = tiledNoise(fx * 1.5f, fy * 0.5f, 8, 801u, 3);
            // Flames appear only where the noise is above 0.1 and only below row 40, reaching full
            // strength by row 160.
            const float tongue = smoothstep(0.1f, 0.6f, flame) * smoothstep(40.0f, 160.0f, fy);
            // The flames are screened on top of the coals, so they can only brighten them.
            c = screen(c, hex(0xff8a1c) * (0.7f * tongue));
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage quiltTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // cx and cy measure from the centre of each 64-pixel square, so the pattern repeats
            // four times in each direction.
            const float cx = std::fmod(fx, 64.0f) - 32.0f, cy = std::fmod(fy, 64.0f) - 32.0f;
            // Using the sum of the absolute offsets as the distance makes the shapes diamonds
            // rather than circles.
            const float diamond = std::fabs(cx) + std::fabs(cy);
            Rgb c = hex(0xa3202f);
            if (diamond > 20 && diamond < 24) c = hex(0xf1e6d0);
            // The inner diamond is painted after the ring and the centre dot after it, so each
            // smaller shape covers the larger.
            if (diamond < 9) c = hex(0x1f3a7a);
            if (diamond < 4) c = hex(0xf1e6d0);
            // Only the outer four pixels of each square, where |cx| or |cy| is above 28, get the
            // dotted frame.
            const float dots = std::fabs(cx) > 28 || std::fabs(cy) > 28 ? 1.0f : 0.0f;
            // Within that frame, alternate 4 × 4 blocks are dark, which makes the dots.
            if (dots > 0 && ((x / 4 + y / 4) & 1)) c = hex(0x2a1030);
            // Quilting seams and cloth folds.
            c = c * (0.85f + 0.15f * (0.5f + 0.5f * tiledNoise(fx, fy, 4, 900u, 3)));
            // Every 16th row and column is darkened as a quilting seam.
            if ((x % 16) == 0 || (y % 16) == 0) c = c * 0.85f;
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage clothTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Alternate pixels on an xor checkerboard are dimmed to 0.94 to give the linen weave.
            Rgb c = hex(0xeee6d6) * (0.94f + 0.06f * (((x ^ y) & 1) ? 1.0f : 0.0f));
            const float edge = std::min(std::min(fx, 255 - fx), std::min(fy, 255 - fy));
            // Red cross-stitch border and a central rosette.
            if (edge > 10 && edge < 26) {
                // The outer half of the border stitches along fx + fy and the inner half along fx
                // - fy, so the two diagonals cross.
                const float along = edge < 18 ? fx + fy : fx - fy;
                // Three pixels in every eight along the diagonal are coloured, which makes the
                // stitches.
                if (std::fmod(std::fabs(along), 8.0f) < 3.0f) c = hex(0xa0202a);
            }
            // With whole-pixel edges, only distances 29 and 30 satisfy this test, giving a
            // two-pixel line inside the stitching.
            if (edge > 28 && edge < 31) c = hex(0x22306a);
            const float r = std::hypot(fx - 128, fy - 128), a = std::atan2(fy - 128, fx - 128);
            // The rosette is an eight-lobed outline whose radius swings from 26 to 54, drawn 5
            // pixels wide.
            const float petal = 40.0f + 14.0f * std::cos(a * 8.0f);
            if (std::fabs(r - petal) < 2.5f) c = hex(0xa0202a);
            // Inside radius 12, the first 2.5 of every 6 pixels of radius is coloured, giving
            // concentric rings.
            if (r < 12.0f && std::fmod(r, 6.0f) < 2.5f) c = hex(0x22306a);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage chestTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            Rgb c =
                mix(hex(0x173a55), hex(0x25577a), 0.5f + 0.4f * tiledNoise(fx, fy, 8, 1000u, 3));
            // Two panels, each with a painted tulip bouquet.
            for (int p = 0; p < 2; ++p) {
                // The two panels are centred at columns 64 and 192, both on row 128.
                const float px = fx - (64.0f + 128.0f * p), py = fy - 128.0f;
                // panel is a box distance: negative inside a rectangle reaching 52 pixels sideways
                // and 100 up and down from the panel's centre.
                const float panel = std::max(std::fabs(px) - 52.0f, std::fabs(py) - 100.0f);
                // The first four pixels inside the rectangle are the panel's frame.
                if (panel < 0 && panel > -4) c = hex(0xc8942e);
                if (panel < -4) {
                    c = mix(hex(0x2a1e18), hex(0x3c2c22),
                            0.5f + 0.5f * tiledNoise(fx, fy, 8, 1001u, 2));
                    // The stem wanders sideways with a sine of py, and only the part below py =
                    // -30 is drawn.
                    const float stem = std::fabs(px + 6.0f * std::sin(py * 0.05f));
                    if (stem < 2.0f && py > -30) c = hex(0x3f7a3a);
                    for (int f = 0; f < 3; ++f) {
                        // The three flowers sit 26 pixels apart; the middle one is moved 14 rows
                        // further toward the top row than the other two.
                        const float fxo = px - (f - 1) * 26.0f,
                                    fyo = py + 30.0f + (f == 1 ? 14 : 0);
                        // Adding |fxo| to the vertical term narrows each flower away from its
                        // centre line, giving the tulip's cup shape.
                        const float tul =
                            std::hypot(fxo * 1.1f, fyo * 0.8f + std::fabs(fxo) * 0.6f);
                        if (tul < 14.0f) c = f == 1 ? hex(0xd93a3a) : hex(0xe8b23a);
                        if (tul < 5.0f) c = hex(0xf4e4c0);
                    }
                    // Stretching px by 0.6 makes a single elongated leaf to the right of the stem.
                    const float leaf = std::hypot((px - 14.0f) * 0.6f, py - 40.0f);
                    if (leaf < 8.0f) c = hex(0x4f8a46);
                }
            }
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage doorTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Planks are 43 columns wide, so the texture holds six of them, the last one narrower.
            const int plank = x / 43;
            // Passing y and x swapped makes the grain run down the planks instead of across them.
            Rgb c = woodGrain(fy, fx, 1100u + plank, hex(0x2a190f), hex(0x6a4428),
                              (hash3(plank, 0, 0, 1101u) & 255) / 255.0f * 0.3f);
            // The first 1.5 columns of each plank are the dark gap between planks.
            if (std::fmod(fx, 43.0f) < 1.5f) c = c * 0.35f;
            // Ledges across and strap hinges with nails.
            for (float ly : {40.0f, 210.0f}) {
                // Each ledge is a 20-row band dimmed to 0.8, centred on rows 40 and 210.
                if (std::fabs(fy - ly) < 10.0f) c = c * 0.8f;
                // The iron strap is the middle 10 rows of the ledge and stops at column 170, short
                // of the latch.
                if (std::fabs(fy - ly) < 5.0f && fx < 170.0f) {
                    c = hex(0x2b2b30) * (0.8f + 0.3f * tiledNoise(fx, fy, 16, 1102u, 2));
                    // Nails are every 24 columns along the strap's centre line.
                    if (std::fmod(fx, 24.0f) < 3.0f && std::fabs(fy - ly) < 2.0f) c = hex(0x6a6a70);
                }
            }
            // Latch.
            if (std::hypot(fx - 220.0f, fy - 128.0f) < 7.0f) c = hex(0x3a3a40);
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage jugTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            Rgb c = hex(0xe6dcc4);
            // The decoration repeats every 64 rows.
            const float band = std::fmod(fy, 64.0f);
            if (band > 20 && band < 26) c = hex(0x24408a);
            if (band > 30 && band < 44) {
                // The wavy line swings 5 rows each way around row 37 of the band.
                const float wave = 37.0f + 5.0f * std::sin(fx * 0.3f);
                if (std::fabs(band - wave) < 2.2f) c = hex(0x24408a);
                // Dots every 21 columns sit on the wave's centre row.
                if (std::hypot(std::fmod(fx, 21.0f) - 10.0f, band - 37.0f) < 3.0f)
                    c = hex(0xb0302a);
            }
            c = c * (0.92f + 0.08f * tiledNoise(fx, fy, 8, 1200u, 2));
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage plateTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            // Measuring from 127.5 puts the centre between the middle pixels, so the plate is
            // symmetric across a 256-pixel texture.
            const float dx = x - 127.5f, dy = y - 127.5f;
            const float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            Rgb c = hex(0xece2c8);
            if (r > 112) c = hex(0x1f3a80);
            if (r > 100 && r < 106) c = hex(0x1f3a80);
            // a * 24 / π maps a full turn onto 48 units, and adding 48 keeps the value positive;
            // taking it modulo 2 and keeping the first half gives 24 gold dashes around the rim.
            if (r > 106 && r < 112 && std::fmod(a * 24.0f / 3.14159f + 48.0f, 2.0f) < 1.0f)
                c = hex(0xc8942e);
            // A flower: petals round a golden heart, leaves below.
            const float petal = 38.0f + 22.0f * std::cos(a * 5.0f);
            // The petal colour blends with distance from the centre, reaching the outer colour at
            // radius 60.
            if (r < petal && r > 16) c = mix(hex(0xc2303a), hex(0xe8604a), r / 60.0f);
            if (r < 16) c = hex(0xe8b23a);
            if (r < 6) c = hex(0x6a3a1a);
            // The two leaves sit at radius 62, at angles 2.2 and 0.95 radians, and are drawn only
            // outside the petals so they never cover the flower.
            for (float la : {2.2f, 0.95f}) {
                const float lx = 62.0f * std::cos(la), ly = 62.0f * std::sin(la);
                if (std::hypot((dx - lx) * 0.6f, dy - ly) < 9.0f && r > petal) c = hex(0x3f7a3a);
            }
            c = c * (0.93f + 0.07f * tiledNoise(x, y, 16, 1300u, 2));
            at(img, x, y) = c;
        }
    }
    return img;
}

// A painting of mountains at dusk in a gilded frame.
ColourImage paintingTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            Rgb c = sampleGradient(
                {{0.0f, hex(0x28306a)}, {0.45f, hex(0xb0506a)}, {0.7f, hex(0xf0a050)}},
                fy / 160.0f);
            const float sun = std::hypot(fx - 170.0f, fy - 120.0f);
            if (sun < 16.0f) c = hex(0xffe0a0);
            const float far =
                120.0f + 25.0f * std::sin(fx * 0.03f + 1.0f) + 12.0f * std::sin(fx * 0.09f);
            // The far ridge lies between about rows 83 and 157, and the sun at row 120 is drawn
            // first, so the ridge hides part of it.
            if (fy > far) c = mix(hex(0x6a4a8a), hex(0x3a2a5a), (fy - far) / 80.0f);
            const float near =
                170.0f + 30.0f * std::sin(fx * 0.02f - 0.5f) + 6.0f * std::sin(fx * 0.2f);
            // The near ridge is drawn after the far one and overlaps it, shading darker over 60
            // rows below its line.
            if (fy > near) c = mix(hex(0x2a3a2a), hex(0x121a14), (fy - near) / 60.0f);
            c = c * (0.92f + 0.08f * tiledNoise(fx, fy, 32, 1400u, 2));  // brush strokes
            const float edge = std::min(std::min(fx, 255 - fx), std::min(fy, 255 - fy));
            // The outer 18 pixels are the frame.
            if (edge < 18.0f) {
                // The frame is shaded in three steps by its distance from the edge: a dark outer
                // lip (under 4), a bright raised bead (4..10) and a middle shade inward from that.
                const float bevel = edge < 4.0f ? 0.6f : (edge < 10.0f ? 1.2f : 0.85f);
                c = mix(hex(0x8a6420), hex(0xe0b860),
                        0.5f + 0.5f * std::sin(edge * 0.9f + (fx + fy) * 0.15f)) *
                    bevel;
            }
            at(img, x, y) = c;
        }
    }
    return img;
}

ColourImage clockTexture() {
    ColourImage img = makeTexture();
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float dx = x - 127.5f, dy = y - 127.5f;
            const float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            Rgb c = hex(0xf2ead6);
            if (r > 108) c = hex(0x3a2416);
            // Hour marks and painted roses at the corners of the face.
            const float hour = std::fmod(a * 6.0f / 3.14159265f + 12.0f, 1.0f);
            // The marks are the parts within 0.08 of a whole hour, between radius 84 and 100.
            if (r > 84 && r < 100 && (hour < 0.08f || hour > 0.92f)) c = hex(0x1a1a24);
            for (int k = 0; k < 4; ++k) {
                // The four roses sit at 45° plus multiples of 90°, 55 pixels from the centre.
                const float ra = 0.785398f + k * 1.570796f;
                if (std::hypot(dx - 55.0f * std::cos(ra), dy - 55.0f * std::sin(ra)) < 11.0f)
                    c = hex(0xc0303a);
            }
            // Hands at ten past ten.
            auto hand = [&](float angle, float len, float width) {
                const float ux = std::cos(angle), uy = std::sin(angle);
                // along is the distance along the hand's direction and across the distance from
                // its centre line; the hand reaches from 8 pixels behind the centre out to len.
                const float along = dx * ux + dy * uy, across = std::fabs(-dx * uy + dy * ux);
                return along > -8.0f && along < len && across < width;
            };
            // The shorter, wider hand (55 long, 4 wide) is drawn at -2.6 rad and the longer,
            // thinner one (80 long, 3 wide) at -0.55 rad.
            if (hand(-2.6f, 55.0f, 4.0f) || hand(-0.55f, 80.0f, 3.0f)) c = hex(0x101018);
            // The hub is drawn last so it covers where the hands meet.
            if (r < 6) c = hex(0xb08a3a);
            at(img, x, y) = c;
        }
    }
    return img;
}

// ---- geometry ----

struct Materials {
    // Each field holds the index that addMaterial returned in writeRoom; the build functions only
    // pass these indices on to the mesh builders.
    int floor, wall, ceiling, beam, rug, window, stove, ember, quilt, cloth, chest, door, jug;
    int plate, painting, clock;
    int brass, wax, flame;
};

// Every face is turned off and then one turned back on. As this file uses them, indices 0..5 pick
// the -x, +x, -y, +y, -z and +z faces, so a slab shows only the face that looks into the room.
BoxOptions oneSide(int side, double textureSize, double maxEdge = 40.0) {
    BoxOptions o;
    for (bool& s : o.sides) s = false;
    o.sides[side] = true;
    o.textureSize = textureSize;
    o.maxEdge = maxEdge;
    return o;
}

// The side flags are left as BoxOptions sets them except the bottom face, which is turned off
// unless asked for; beams, table tops and seats, which are seen from below, ask for it.
BoxOptions solid(double textureSize, double maxEdge = 40.0, bool bottom = false) {
    BoxOptions o;
    o.textureSize = textureSize;
    o.maxEdge = maxEdge;
    o.sides[4] = bottom;  // nothing sees the underside of what stands on the floor
    return o;
}

// A rectangle with the whole texture on it; front towards u x v.
void addPicture(MeshBuilder& mesh, V3 origin, V3 u, V3 v, int nu, int nv, int material) {
    // The mapping starts at texture coordinate (0, 1) and runs down in v, so the texture's v runs
    // from 1 at origin to 0 at origin + v, and the whole texture covers the rectangle once.
    GridMapping m;
    m.origin = {0, 1};
    m.alongU = {1, 0};
    m.alongV = {0, -1};
    addGrid(mesh, origin, u, v, nu, nv, material, m);
}

struct WindowOpening {
    // Each opening spans x0..x1 along the window wall and z0..z1 from sill to head.
    double x0, x1, z0, z1;
};
// Both openings are 110 wide and 105 tall, with 160 of wall between them.
constexpr WindowOpening kWindows[2] = {{150, 260, 95, 200}, {420, 530, 95, 200}};
constexpr double kReveal = 30.0;  // depth of the window recess

void buildShell(MeshBuilder& tex, const Materials& m) {
    // Floor, ceiling, and the walls as the inner faces of thick slabs.
    addBox(tex, {0, 0, -10}, {kLength, kWidth, 0}, m.floor, oneSide(5, 256.0, 40.0));
    addBox(tex, {0, 0, kHeight}, {kLength, kWidth, kHeight + 10}, m.ceiling,
           oneSide(4, 256.0, 40.0));
    // The side walls, the wall at y = 0 and the floor and ceiling are 10-thick slabs showing only
    // their inner face; the wall texture spans kHeight, so its band and base run the full height
    // of the wall.
    addBox(tex, {-10, 0, 0}, {0, kWidth, kHeight}, m.wall, oneSide(1, kHeight));
    addBox(tex, {kLength, 0, 0}, {kLength + 10, kWidth, kHeight}, m.wall, oneSide(0, kHeight));
    addBox(tex, {0, -10, 0}, {kLength, 0, kHeight}, m.wall, oneSide(3, kHeight));
    // The window wall, in pieces around the two openings.
    const double y = kWidth;
    // This skips a piece with no width or height, for example when an opening reaches the corner
    // or the ceiling.
    auto piece = [&](double x0, double x1, double z0, double z1) {
        if (x1 > x0 && z1 > z0)
            addBox(tex, {x0, y, z0}, {x1, y + 10, z1}, m.wall, oneSide(2, kHeight));
    };
    // x is where the last opening ended; each pass adds the solid wall up to the next opening,
    // then the wall below and above it.
    double x = 0;
    for (const WindowOpening& w : kWindows) {
        piece(x, w.x0, 0, kHeight);
        piece(w.x0, w.x1, 0, w.z0);
        piece(w.x0, w.x1, w.z1, kHeight);
        x = w.x1;
        // The recess: jambs, sill, head, and the sash at its back.
        addBox(tex, {w.x0 - 10, y, w.z0}, {w.x0, y + kReveal, w.z1}, m.wall,
               oneSide(1, kHeight, 15.0));
        // The jambs show only the face toward the opening (side 1 on the left jamb, side 0 on the
        // right).
        addBox(tex, {w.x1, y, w.z0}, {w.x1 + 10, y + kReveal, w.z1}, m.wall,
               oneSide(0, kHeight, 15.0));
        // The bottom of the recess uses the beam texture and shows its upper face.
        addBox(tex, {w.x0, y, w.z0 - 10}, {w.x1, y + kReveal, w.z0}, m.beam,
               oneSide(5, 128.0, 15.0));
        addBox(tex, {w.x0, y, w.z1}, {w.x1, y + kReveal, w.z1 + 10}, m.wall,
               oneSide(4, kHeight, 15.0));
        // The glass sits at the back of the recess; u × v = (110, 0, 0) × (0, 0, 105) points along
        // -y, so it faces into the room.
        addPicture(tex, {w.x0, y + kReveal, w.z0}, {w.x1 - w.x0, 0, 0}, {0, 0, w.z1 - w.z0}, 4, 4,
                   m.window);
        // A sill board that sticks out into the room.
        addBox(tex, {w.x0 - 8, y - 12, w.z0 - 6}, {w.x1 + 8, y + 2, w.z0}, m.beam,
               solid(128.0, 30.0));
    }
    // The wall from the end of the last opening to the far corner.
    piece(x, kLength, 0, kHeight);
    // Beams across the room under the ceiling, and a wall plate along the long walls.
    for (double bx : {160.0, 320.0, 480.0}) {
        // Three beams, each 24 wide and 22 deep, span the full width of the room.
        addBox(tex, {bx - 12, 0, kHeight - 22}, {bx + 12, kWidth, kHeight}, m.beam,
               solid(128.0, 40.0, true));
    }
    // Wall plates run along both long walls under the ceiling.
    addBox(tex, {0, 0, kHeight - 14}, {kLength, 14, kHeight}, m.beam, solid(128.0, 40.0, true));
    addBox(tex, {0, kWidth - 14, kHeight - 14}, {kLength, kWidth, kHeight}, m.beam,
           solid(128.0, 40.0, true));
    // Door on the short wall.
    addPicture(tex, {0.8, 295, 0}, {0, 95, 0}, {0, 0, 190}, 3, 5, m.door);
    // Two jambs at y 280..295 and 390..405 and a lintel at z 190..204 frame the door picture,
    // which spans y 295..390.
    addBox(tex, {0, 280, 0}, {6, 295, 198}, m.beam, solid(128.0));
    addBox(tex, {0, 390, 0}, {6, 405, 198}, m.beam, solid(128.0));
    addBox(tex, {0, 280, 190}, {6, 405, 204}, m.beam, solid(128.0));
}

void buildStove(MeshBuilder& tex, const Materials& m) {
    // A tiled stove in the corner: a broad base with a bench ledge, a tower, and the fire
    // mouth facing the room.
    addBox(tex, {500, 0, 0}, {kLength, 150, 80}, m.stove, solid(128.0, 32.0));
    // The tower stands on the base, set back 30 from its front face.
    addBox(tex, {530, 0, 80}, {kLength, 120, 190}, m.stove, solid(128.0, 32.0));
    addBox(tex, {522, 0, 190}, {kLength, 128, 200}, m.beam, solid(128.0, 32.0));
    // The bench ledge sticks out 6 past the base's front and sides, and its underside is drawn
    // because it can be seen from the room.
    addBox(tex, {494, -1, 78}, {kLength, 156, 86}, m.beam, solid(128.0, 32.0, true));
    // The fire: a glowing back behind an opening in the base's front face.
    addPicture(tex, {499.5, 95, 12}, {0, -70, 0}, {0, 0, 52}, 4, 3, m.ember);
}

void buildTable(MeshBuilder& tex, MeshBuilder& plain, const Materials& m) {
    const double x0 = 250, x1 = 400, y0 = 150, y1 = 255, top = 78;
    // The table top is 6 thick and its underside is drawn for views under the table.
    addBox(tex, {x0, y0, top - 6}, {x1, y1, top}, m.beam, solid(128.0, 30.0, true));
    // The cloth lies half a unit above the top and 8 and 6 in from its edges; u × v points along
    // +z, so it faces up.
    addPicture(tex, {x0 + 8, y0 + 6, top + 0.5}, {x1 - x0 - 16, 0, 0}, {0, y1 - y0 - 12, 0}, 6, 4,
               m.cloth);
    // Four 8 × 8 legs sit 8 in from the top's corners and reach up to its underside.
    for (double lx : {x0 + 8, x1 - 16}) {
        for (double ly : {y0 + 8, y1 - 16}) {
            addBox(tex, {lx, ly, 0}, {lx + 8, ly + 8, top - 6}, m.beam, solid(128.0));
        }
    }
    // Benches along two sides of the table.
    addBox(tex, {x0, y0 - 50, 40}, {x1, y0 - 22, 46}, m.beam, solid(128.0, 30.0, true));
    // The bench seat spans y 100..128 at height 40..46, and its two legs stand under it.
    for (double lx : {x0 + 10, x1 - 18}) {
        addBox(tex, {lx, y0 - 44, 0}, {lx + 8, y0 - 28, 40}, m.beam, solid(128.0));
    }
    // A chair with a back on the far side.
    const double cx = 300, cy = y1 + 30;
    // The chair is 40 × 38 with four legs under the seat and a back along its far edge at cy +
    // 32..cy + 38.
    addBox(tex, {cx, cy, 42}, {cx + 40, cy + 38, 48}, m.beam, solid(128.0, 30.0, true));
    for (double lx : {cx + 2, cx + 32}) {
        for (double ly : {cy + 2, cy + 30})
            addBox(tex, {lx, ly, 0}, {lx + 6, ly + 6, 42}, m.beam, solid(128.0));
    }
    addBox(tex, {cx, cy + 32, 48}, {cx + 40, cy + 38, 100}, m.beam, solid(128.0, 30.0));
    // Oil lamp: brass foot and font, a burner, and the flame above it.
    const V3 lamp{330, 205, top};
    // The lamp body ends at height 36, where the burner starts; the burner profile ends at 8,
    // which puts the flame's base at 44 above the table top.
    addLathe(plain, lamp, {{13, 0}, {13, 3}, {6, 7}, {5, 15}, {11, 21}, {11, 27}, {5, 32}, {4, 36}},
             14, m.brass);
    // The brass parts and the flame go into the plain builder, which writeRoom leaves unmapped, so
    // they show only their material colour.
    addLathe(plain, lamp + V3{0, 0, 36}, {{4.5, 0}, {4.5, 6}, {3, 8}}, 10, m.brass);
    // The flame's radius goes to 0.1 at the bottom and top, closing the shape at both ends.
    addLathe(plain, lamp + V3{0, 0, 44}, {{0.1, 0}, {2.6, 3}, {2.4, 7}, {0.1, 12}}, 8, m.flame,
             false);
    // A jug and two bowls on the cloth.
    addLathe(tex, {280, 180, top + 1}, {{7, 0}, {11, 8}, {12, 16}, {9, 24}, {6, 30}, {7, 34}}, 14,
             m.jug, true, 2.0, 40.0);
    // A bowl stands near the opposite corner of the cloth from the jug.
    addLathe(tex, {370, 230, top + 1}, {{5, 0}, {12, 4}, {15, 8}}, 14, m.jug, true, 2.0, 20.0);
}

void buildBed(MeshBuilder& tex, const Materials& m) {
    // y1 stops 4 short of the window wall.
    const double x0 = 30, x1 = 230, y0 = 300, y1 = kWidth - 4;
    // The frame is raised 18 off the floor and its underside is drawn.
    addBox(tex, {x0, y0, 18}, {x1, y1, 34}, m.beam, solid(128.0, 30.0, true));
    // The quilt box is inset 2 on each side of the frame and sits on it.
    addBox(tex, {x0 + 2, y0 + 2, 34}, {x1 - 2, y1 - 2, 52}, m.quilt, solid(128.0, 25.0));
    // The pillow lies at the x0 end, on top of the quilt.
    addBox(tex, {x0 + 8, y0 + 12, 52}, {x0 + 48, y1 - 12, 62}, m.quilt, solid(90.0, 20.0));
    // Four 8 × 8 posts, 90 tall, stand at the bed's corners.
    for (double px : {x0 - 6.0, x1}) {
        for (double py : {y0, y1 - 8})
            addBox(tex, {px, py, 0}, {px + 8, py + 8, 90}, m.beam, solid(128.0));
    }
    // The headboard at x0 is set higher (70..86) than the footboard at x1 (60..76).
    addBox(tex, {x0 - 6, y0, 70}, {x0 + 2, y1, 86}, m.beam, solid(128.0, 30.0));
    addBox(tex, {x1, y0, 60}, {x1 + 8, y1, 76}, m.beam, solid(128.0, 30.0));
}

void buildChest(MeshBuilder& tex, const Materials& m) {
    const double x0 = 420, x1 = 540, y0 = 380, y1 = 432, h = 58;
    BoxOptions o = solid(128.0, 30.0);
    // The front face is left off, so the chest picture placed half a unit in front of it does not
    // share a surface with the box.
    o.sides[2] = false;  // the painted front is its own picture
    addBox(tex, {x0, y0, 0}, {x1, y1, h}, m.beam, o);
    // u × v = (120, 0, 0) × (0, 0, 58) points along -y, so the painted front faces into the room.
    addPicture(tex, {x0, y0 - 0.5, 0}, {x1 - x0, 0, 0}, {0, 0, h}, 4, 2, m.chest);
    // The lid overhangs the box by 3 at the front and sides and by 1 at the back, and its
    // underside is drawn.
    addBox(tex, {x0 - 3, y0 - 3, h}, {x1 + 3, y1 + 1, h + 6}, m.beam, solid(128.0, 30.0, true));
    // A candle on the chest.
    addLathe(tex, {520, 405, h + 6}, {{6, 0}, {6, 2}, {3, 3}}, 10, m.jug, true, 1.0, 20.0);
}

void buildShelf(MeshBuilder& tex, MeshBuilder& plain, const Materials& m) {
    // The shelf board sticks out 26 from the left wall at height 150..156, carried by two
    // brackets.
    addBox(tex, {0, 40, 150}, {26, 230, 156}, m.beam, solid(128.0, 30.0, true));
    for (double y : {60.0, 200.0}) addBox(tex, {0, y, 136}, {8, y + 6, 150}, m.beam, solid(64.0));
    // Plates leaning on the wall, jugs between them.
    for (double y : {70.0, 110.0, 150.0}) {
        // Three jugs stand on the shelf board at y 70, 110 and 150.
        addLathe(tex, {10, y, 156}, {{6, 0}, {8, 6}, {10, 14}, {8, 20}, {6, 22}}, 12, m.jug, true,
                 2.0, 30.0);
    }
    // Candles: on the shelf and on the chest.
    addLathe(plain, {14, 185, 156}, {{3, 0}, {3, 16}}, 8, m.wax);
    addLathe(plain, {14, 185, 172}, {{0.1, 0}, {1.6, 2}, {1.4, 4.5}, {0.1, 8}}, 6, m.flame, false);
    // The chest candle starts at 67, the top of its holder (h + 6 = 64, plus the holder's 3), so
    // the flame starts at 85.
    addLathe(plain, {520, 405, 67}, {{3, 0}, {3, 18}}, 8, m.wax);
    addLathe(plain, {520, 405, 85}, {{0.1, 0}, {1.6, 2}, {1.4, 4.5}, {0.1, 8}}, 6, m.flame, false);
}

void buildWallThings(MeshBuilder& tex, const Materials& m) {
    for (double x : {90.0, 140.0, 190.0}) {
        // Three plates hang 0.6 off the wall at y = 0, 50 apart.
        addDisc(tex, {x, 0.6, 178}, {-1, 0, 0}, {0, 0, 1}, 19, 16, m.plate);
    }
    // The painting is 0.6 inside the wall at x = 640; u × v = (0, -100, 0) × (0, 0, 80) points
    // along -x, so it faces into the room.
    addPicture(tex, {639.4, 360, 110}, {0, -100, 0}, {0, 0, 80}, 4, 3, m.painting);
    // The clock face sits 0.6 in front of the clock case's front at x = 632.
    addDisc(tex, {631.4, 205, 180}, {0, -1, 0}, {0, 0, 1}, 20, 16, m.clock);
    // A narrower body under a wider head, both against the wall, make up the clock case.
    addBox(tex, {632, 197, 112}, {640, 213, 160}, m.beam, solid(128.0));
    addBox(tex, {632, 182, 158}, {640, 228, 202}, m.beam, solid(128.0));
}

void buildRug(MeshBuilder& tex, const Materials& m) {
    // The rug lies 0.6 above the floor; u × v points along +z, so it faces up.
    addPicture(tex, {180, 110, 0.6}, {290, 0, 0}, {0, 190, 0}, 8, 6, m.rug);
}

// ---- lights and path ----

struct LampLight {
    // position is in the unscaled layout units; colour is the full colour before flicker.
    V3 position;
    Rgb colour;
    // flickerDepth scales both the brightness flicker and the sway; flickerSpeed scales how fast
    // the flicker noise is sampled.
    double flickerDepth, flickerSpeed;
};

// Each position sits just above its flame's geometry, such as the oil lamp at 137 over a flame
// that starts 44 above the table top at 78.
const LampLight kLamps[4] = {
    {{330, 205, 137}, {0.95f, 0.7f, 0.4f}, 0.07, 1.0},   // oil lamp on the table
    {{14, 185, 182}, {0.7f, 0.48f, 0.25f}, 0.12, 1.4},   // candle on the shelf
    {{488, 60, 40}, {1.0f, 0.45f, 0.14f}, 0.22, 1.8},    // the stove's fire
    {{520, 405, 95}, {0.66f, 0.45f, 0.24f}, 0.12, 1.2},  // candle on the chest
};
// Moonlight through the windows: lights the room, but no lamp to be seen.
const LampLight kMoon = {{340, 900, 420}, {0.55f, 0.68f, 1.1f}, 0.0, 0.0};

// Each key holds the four lamps in kLamps order and then the moon, the same order in which
// writeRoom adds the lights to the model.
std::vector<std::vector<LightKey>> lightTrack() {
    std::vector<std::vector<LightKey>> keys;
    for (int k = 0; k < kKeys; ++k) {
        // The same key count, span and duration as cameraTrack put each light key on the same tick
        // as a camera key.
        const double tick = keyTick(k, kKeys - 1, kDuration);
        std::vector<LightKey> key;
        int i = 0;
        for (const LampLight& lamp : kLamps) {
            // Passing the lamp's index gives each lamp its own noise, so the lamps do not flicker
            // together.
            const double f = flicker(i, tick, lamp.flickerDepth, lamp.flickerSpeed);
            // Flames sway a little too.
            const V3 sway{1.2 * simplex(static_cast<float>(tick * 0.05), i * 5.0f, 813u),
                          1.2 * simplex(static_cast<float>(tick * 0.05), i * 5.0f + 2.0f, 814u), 0};
            // The sway is scaled by depth × 8: 0.56 for the oil lamp and 1.76 for the stove, so
            // the fire moves about three times as far. The position is then scaled by kScale to
            // match the geometry.
            key.push_back({(lamp.position + sway * (lamp.flickerDepth * 8.0)) * kScale,
                           lamp.colour * static_cast<float>(f)});
            ++i;
        }
        // The moon has the same position and colour on every key.
        key.push_back({kMoon.position * kScale, kMoon.colour});
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<CameraKey> cameraTrack() {
    // Eye and target through the room: from the window's moon, around the lamp on the table,
    // past the stove's fire and the bed, and back to the window at the end.
    // clang-format off
    const std::vector<Knot> eye = {
        {0, {150, 280, 150}, true},
        {330, {170, 235, 135}},
        {700, {240, 75, 118}},
        {1000, {405, 105, 122}},
        {1150, {400, 225, 155}},
        {1300, {455, 265, 150}},
        {1600, {330, 330, 170}},
        {1950, {560, 330, 205}},
        {2330, {470, 230, 170}, true},
    };
    // Each target knot has the same time as the eye knot it pairs with, so eye and target are
    // sampled together.
    const std::vector<Knot> target = {
        {0, {215, 470, 150}, true},
        {330, {310, 220, 100}},
        {700, {340, 215, 95}},
        {1000, {560, 60, 55}},
        {1150, {470, 420, 75}},
        {1300, {480, 420, 60}},
        {1600, {120, 380, 50}},
        {1950, {200, 150, 60}},
        {2330, {490, 470, 150}, true},
    };
    // clang-format on
    const std::vector<ScalarKnot> roll = {{0, 0}, {700, -3}, {1320, 4}, {1960, -3}, {2330, 0}};
    // Roll is not scaled, since only eye and target are positions in the room.
    std::vector<CameraKey> keys = sampleCamera(eye, target, roll, kKeys, kKeys - 1, kDuration);
    for (CameraKey& key : keys) {
        // Eye and target are scaled like the geometry, so the path's numbers stay in the unscaled
        // layout units.
        key.eye = key.eye * kScale;
        key.target = key.target * kScale;
    }
    return keys;
}

}  // namespace

bool writeRoom(const std::string& dir) {
    Model model;
    Materials m{};
    // Each textured material names the PNG file that the textures table below writes.
    auto textured = [&](const char* name, const char* file) {
        return addMaterial(model, {name, 0xFFFFFF, file, 0});
    };
    m.floor = textured("floor", "iz_floor.png");
    m.wall = textured("wall", "iz_wall.png");
    m.ceiling = textured("ceiling", "iz_ceil.png");
    m.beam = textured("beam", "iz_beam.png");
    m.rug = textured("rug", "iz_rug.png");
    m.window = textured("window", "iz_wind.png");
    m.stove = textured("stove", "iz_stove.png");
    m.ember = textured("embers", "iz_fire.png");
    m.quilt = textured("quilt", "iz_quilt.png");
    m.cloth = textured("cloth", "iz_cloth.png");
    m.chest = textured("chest", "iz_chest.png");
    m.door = textured("door", "iz_door.png");
    m.jug = textured("pottery", "iz_jug.png");
    m.plate = textured("plate", "iz_plate.png");
    m.painting = textured("painting", "iz_pict.png");
    m.clock = textured("clock", "iz_clock.png");
    // The brass, wax and flame materials have a colour but no texture file.
    m.brass = addMaterial(model, {"brass", 0xC89A50, "", 0});
    m.wax = addMaterial(model, {"wax", 0xF2E6C4, "", 0});
    m.flame = addMaterial(model, {"flame", 0xFFE6A0, "", 0});

    // Each file name here must match the one given to its material above, or the material would
    // point at a file that is never written.
    const struct {
        const char* file;
        ColourImage (*paint)();
    } textures[] = {
        {"iz_floor.png", floorTexture},   {"iz_wall.png", wallTexture},
        {"iz_ceil.png", ceilingTexture},  {"iz_beam.png", beamTexture},
        {"iz_rug.png", rugTexture},       {"iz_wind.png", windowTexture},
        {"iz_stove.png", stoveTexture},   {"iz_fire.png", emberTexture},
        {"iz_quilt.png", quiltTexture},   {"iz_cloth.png", clothTexture},
        {"iz_chest.png", chestTexture},   {"iz_door.png", doorTexture},
        {"iz_jug.png", jugTexture},       {"iz_plate.png", plateTexture},
        {"iz_pict.png", paintingTexture}, {"iz_clock.png", clockTexture},
    };
    for (const auto& t : textures) {
        // The first failing texture ends the function with false, and nothing after it is written.
        if (!writeTexture(dir, t.file, t.paint())) return false;
    }

    MeshBuilder shell, furniture, small, plain;
    // The three mapped builders get texture coordinates; plain holds only the untextured lathes.
    shell.mapped = furniture.mapped = small.mapped = true;
    buildShell(shell, m);
    buildStove(furniture, m);
    buildTable(furniture, plain, m);
    buildBed(furniture, m);
    buildChest(furniture, m);
    buildShelf(small, plain, m);
    buildRug(small, m);
    buildWallThings(small, m);
    // Every builder is scaled by kScale about the origin after all parts are placed, so the layout
    // is built in the units above.
    for (MeshBuilder* b : {&shell, &furniture, &small, &plain})
        transformPoints(*b, {0, 0, 0}, kScale);
    finishMesh(model, "room", shell);
    finishMesh(model, "furniture", furniture);
    finishMesh(model, "things", small);
    finishMesh(model, "flames", plain);

    int i = 0;
    for (const LampLight& lamp : kLamps) {
        // The pre-increment numbers the lamps lamp1 to lamp4, in kLamps order.
        model.lights.push_back(
            {"lamp" + std::to_string(++i), lamp.position * kScale, lamp.colour, false});
    }
    model.lights.push_back({"moon", kMoon.position * kScale, kMoon.colour, true});
    // The model, camera path and light keys are written under the base name izba1.
    return writeScene(dir, "izba1", model, cameraTrack(), lightTrack());
}

}  // namespace gen::models
