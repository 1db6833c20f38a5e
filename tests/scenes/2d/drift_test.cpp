/*
 * Tests the drift scene on 320×240 frames. drift::state holds the last tick, the owed fade amount
 * and the disc size, and each test sets it directly. tick starts fading and shrinking the discs
 * after tick 3530. drawSprite places a scaled 120-wide sprite around a centre and screen-blends
 * it, clipping at every edge, and is checked with a sprite whose blue byte names its column.
 * dimDisc darkens disc spans, and drawFrame combines the backdrop, the two sprites and the discs,
 * applying the owed fade to the images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "scenes/drift.h"
#include "synthetic.h"

namespace {

using namespace scenes2d_test;
namespace drift = scenes::drift;

TEST(DriftTick, FadeAndDiscsAfterTick3530) {
    // Starting at 3525, the five ticks below count 3526 to 3530.
    drift::state = {3525, 0, 50};
    for (int i = 0; i < 5; ++i) {
        ++drift::state.lastTick;
        drift::tick();
    }
    EXPECT_EQ(drift::state.fadeAmount, 0u) << "up to 3530 nothing fades";
    EXPECT_EQ(drift::state.discSize, 50);
    // Three ticks counted before one frame: 3531, 3532, 3533.
    for (int i = 0; i < 3; ++i) {
        ++drift::state.lastTick;
        drift::tick();
    }
    // The three ticks 3531 to 3533 owe 6 in total, 2 per tick.
    EXPECT_EQ(drift::state.fadeAmount, 6u);
    EXPECT_EQ(drift::state.discSize, 49) << "one step, on the even tick 3532";
    // After 300 more ticks the fade holds at 254 instead of climbing past a byte, and the disc
    // size holds at 0.
    for (int i = 0; i < 300; ++i) {
        ++drift::state.lastTick;
        drift::tick();
    }
    EXPECT_EQ(drift::state.fadeAmount, 254u);
    EXPECT_EQ(drift::state.discSize, 0) << "stops at 0";
}

// Sprite images whose blue byte names the texel column + 1 (a black texel would not blend).
std::vector<uint32_t> columnSprite() {
    // Blue is x + 1 so that even column 0 is lit and blends visibly.
    std::vector<uint32_t> pixels(120 * 180);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 120; ++x) pixels[y * 120 + x] = static_cast<uint32_t>(x + 1);
    return pixels;
}

// On a black frame, blue t blends to floor(255 t / 256) = t - 1: the texel column itself.
std::vector<int> shownColumns(const std::vector<uint32_t>& frame, int row) {
    std::vector<int> columns;
    // Only the blue byte is read, which names the texel column.
    for (int x = 0; x < 320; ++x) columns.push_back(static_cast<int>(frame[row * 320 + x] & 0xFF));
    return columns;
}

TEST(DrawSprite, CrossesTheLeftEdgeWithoutAJump) {
    auto pixels = columnSprite();
    // Built without lit-column ranges, so every texel of a row is drawn.
    const drift::SpriteImage image{pixels.data(), pixels.size()};
    // At one texel per pixel the column at screen x is x - left exactly, clipped or not.
    for (int cx = 50; cx <= 70; ++cx) {
        std::vector<uint32_t> frame(76800, 0);
        drift::drawSprite(frame.data(), image, cx, 120, 120, 88);
        const int left = cx - 60;
        const auto shown = shownColumns(frame, 120);
        for (int x = std::max(left, 0); x < left + 120; ++x)
            ASSERT_EQ(shown[x], x - left) << "cx " << cx << " x " << x;
        // The pixel just left of an unclipped sprite stays black, so the sprite does not start one
        // column early.
        if (left > 0) {
            EXPECT_EQ(frame[120 * 320 + left - 1], 0u);
        }
    }
    // Scaled, the clipped sprite shows what the unclipped mapping would put there.
    for (int w : {97, 150, 230}) {
        for (int cx = -20; cx <= 40; cx += 3) {
            std::vector<uint32_t> frame(76800, 0);
            drift::drawSprite(frame.data(), image, cx, 120, w, 88);
            // The left edge uses the same halving shift as drawSprite, so odd widths round the
            // same way.
            const int left = cx - (w >> 1);
            const auto shown = shownColumns(frame, 120);
            // Only columns up to 199 are checked, because a wide sprite's right part may run off
            // the screen.
            for (int x = 0; x < 200 && x < left + w; ++x) {
                // The integer step runs a little short of 120 / w texels per pixel, and the
                // start keeps 1/256 texel: the shown column may lag by up to two.
                const double exact = (x - left) * 120.0 / w;
                ASSERT_LE(shown[x], exact) << "w " << w << " cx " << cx << " x " << x;
                ASSERT_GT(shown[x], exact - 2) << "w " << w << " cx " << cx << " x " << x;
            }
        }
    }
}

TEST(DrawSprite, WiderThanTheScreenCoversUpToColumn318Or319) {
    std::vector<uint32_t> white(120 * 180, 0x00FFFFFF);
    const drift::SpriteImage image{white.data(), white.size()};
    // Both sprites start off the left edge at 160 - 200 = -40. The last column lit depends on the
    // width's parity.
    for (const auto& [w, lastColumn] : {std::pair{400, 318}, std::pair{401, 319}}) {
        std::vector<uint32_t> frame(76800, 0);
        drift::drawSprite(frame.data(), image, 160, 120, w, 100);
        int first = -1, last = -1;
        for (int x = 0; x < 320; ++x) {
            if (frame[120 * 320 + x] == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        EXPECT_EQ(first, 0) << w;
        EXPECT_EQ(last, lastColumn) << w;
    }
}

TEST(DrawSprite, ScreenBlendOnlyLightens) {
    std::vector<uint32_t> black(120 * 180, 0), white(120 * 180, 0x00FFFFFF);
    std::vector<uint32_t> frame(76800);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFF;
    const auto before = frame;
    // Blending black adds nothing, so the frame must stay equal to before.
    drift::drawSprite(frame.data(), {black.data(), black.size()}, 160, 120, 200, 150);
    EXPECT_EQ(frame, before) << "a black sprite changes nothing";
    drift::drawSprite(frame.data(), {white.data(), white.size()}, 160, 120, 200, 150);
    for (int c = 0; c < 3; ++c) {
        // d + floor((255 - d) * 255 / 256): 254 for every d below 255.
        EXPECT_EQ(byteOf(frame[120 * 320 + 160], c),
                  byteOf(before[120 * 320 + 160], c) == 255 ? 255u : 254u);
    }
    // Pixel 0 lies outside the 200×150 sprite centred at (160, 120).
    EXPECT_EQ(frame[0], before[0]) << "outside the sprite";
}

TEST(DrawSprite, OffScreenDegenerateAndShortImagesAreSafe) {
    std::vector<uint32_t> white(120 * 180, 0x00FFFFFF);
    std::vector<uint32_t> frame(76800, 0);
    const drift::SpriteImage image{white.data(), white.size()};
    const struct {
        int cx, cy, w, h;
    } nothing[] = {{160, 120, 0, 50},  {160, 120, 50, 0},  {160, 120, -4, 50},
                   {-30, 120, 50, 50}, {400, 120, 50, 50}, {160, -30, 50, 50},
                   {160, 300, 50, 50}, {344, 120, 50, 50}};  // left = 319 lies past column 318
    for (const auto& c : nothing) drift::drawSprite(frame.data(), image, c.cx, c.cy, c.w, c.h);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), 76800);
    // A null image with size 0 draws nothing.
    drift::drawSprite(frame.data(), {nullptr, 0}, 160, 120, 100, 100);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), 76800) << "a missing sprite";

    // An image of fewer rows than the sprite maps is read only inside itself.
    std::vector<uint32_t> shortImage(120 * 10, 0x00FFFFFF);
    // Rows near 200 map past the ten stored rows. White blended on black (254 a byte) must still
    // show there, without reading beyond the vector.
    drift::drawSprite(frame.data(), {shortImage.data(), shortImage.size()}, 160, 120, 230, 170);
    EXPECT_EQ(frame[200 * 320 + 160], 0x00FEFEFEu);
}

TEST(DimDisc, RadiusTwoAndTheSpansItDims) {
    std::vector<uint32_t> frame(76800, 0x00FFFFFF);
    // A radius of 2 at (100, 50) dims a 2×3 block. Each byte becomes 255 × 210 / 256 = 209, which
    // is 0xD1.
    drift::dimDisc(frame.data(), 100, 50, 2);
    std::set<std::pair<int, int>> dimmed;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (frame[y * 320 + x] != 0x00FFFFFFu) {
                EXPECT_EQ(frame[y * 320 + x], 0x00D1D1D1u);
                dimmed.insert({x, y});
            }
    const std::set<std::pair<int, int>> want = {{99, 49},  {100, 49}, {99, 50},
                                                {100, 50}, {99, 51},  {100, 51}};
    EXPECT_EQ(dimmed, want);

    std::vector<uint32_t> untouched(76800, 0x00FFFFFF);
    // Radii of 1, 0 and below dim nothing.
    drift::dimDisc(untouched.data(), 100, 50, 1);
    drift::dimDisc(untouched.data(), 100, 50, 0);
    drift::dimDisc(untouched.data(), 100, 50, -5);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0x00FFFFFFu), 76800);
}

TEST(DimDisc, ClipsAtTheEdgesAndNeverReachesColumn319) {
    std::vector<uint32_t> frame(76800, 0x00FFFFFF);
    // This disc reaches past the right edge. Column 318 is dimmed while 319 keeps its colour.
    drift::dimDisc(frame.data(), 300, 120, 40);
    EXPECT_EQ(frame[120 * 320 + 318], 0x00D1D1D1u);
    EXPECT_EQ(frame[120 * 320 + 319], 0x00FFFFFFu);
    // This disc is clipped at the top and the left, yet still dims pixel 0.
    drift::dimDisc(frame.data(), 10, 5, 30);
    EXPECT_EQ(frame[0], 0x00D1D1D1u);
    // A disc wholly left of the screen: clipping empties its spans, which must dim nothing.
    std::vector<uint32_t> clean(76800, 0x00FFFFFF);
    // One disc lies wholly to the left and one wholly below. Their clipped spans must dim no
    // pixel.
    drift::dimDisc(clean.data(), -100, 120, 50);
    drift::dimDisc(clean.data(), 160, 400, 50);
    EXPECT_EQ(std::count(clean.begin(), clean.end(), 0x00FFFFFFu), 76800);
    // Spans wider than 255 pixels are dimmed whole.
    drift::dimDisc(clean.data(), 160, 120, 200);
    EXPECT_EQ(clean[120 * 320 + 0], 0x00D1D1D1u);
    EXPECT_EQ(clean[120 * 320 + 318], 0x00D1D1D1u);
}

TEST(DriftFrame, BackdropSpritesAndDiscs) {
    std::vector<uint32_t> backdrop(76800);
    // A grey backdrop with varied low bits, so a pixel dimmed once and a pixel dimmed twice read
    // differently.
    for (size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = 0x00404040u + (i % 64);
    std::vector<uint32_t> black(120 * 180, 0);
    // Black sprites blend to nothing, so any change in the frame must come from the discs.
    const drift::SpriteImage a{black.data(), black.size()}, b{black.data(), black.size()};
    std::vector<uint32_t> frame(76800, 0x00FFFFFF);

    // A disc size of 0 at tick 3700, with no fade owed.
    drift::state = {3700, 0, 0};
    drift::drawFrame(frame.data(), backdrop.data(), a, b);
    EXPECT_EQ(frame, backdrop) << "black sprites and discs of size 0 leave the backdrop";

    drift::state = {3000, 0, 50};
    drift::drawFrame(frame.data(), backdrop.data(), a, b);
    // Every changed pixel is the backdrop dimmed once, or a few times where discs overlap.
    auto dimmed = [](uint32_t p) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) out |= (byteOf(p, c) * 210 / 256) << (8 * c);
        return out;
    };
    int dimmedCount = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] == backdrop[i]) continue;
        ++dimmedCount;
        uint32_t want = dimmed(backdrop[i]);
        // Overlapping discs dim a pixel repeatedly, so up to six further dims are tried before
        // comparing.
        for (int times = 1; times < 7 && frame[i] != want; ++times) want = dimmed(want);
        ASSERT_EQ(frame[i], want) << i;
    }
    EXPECT_GT(dimmedCount, 5000) << "seven discs of radius 25..75";
}

TEST(DriftFrame, OwedFadeDarkensBothImagesOnce) {
    std::vector<uint32_t> backdrop(76800, 0);
    std::vector<uint32_t> imageA(120 * 180, 0x00808080), imageB(120 * 200, 0x00050505);
    std::vector<uint32_t> frame(76800);
    // A fade of 10 is owed. Drawing spends it on the images and clears it.
    drift::state = {3600, 10, 0};
    drift::drawFrame(frame.data(), backdrop.data(), {imageA.data(), imageA.size()},
                     {imageB.data(), imageB.size()});
    EXPECT_EQ(drift::state.fadeAmount, 0u);
    // 0x80 less the owed 10 is 0x76 in every byte.
    EXPECT_EQ(imageA.front(), 0x00767676u);
    EXPECT_EQ(imageA.back(), 0x00767676u);
    // Byte 5 less 10 stops at 0. Its last pixel, in row 199, shows the whole 200-row image was
    // faded.
    EXPECT_EQ(imageB.back(), 0u) << "the whole of a taller image, without wrapping";
    // A second draw with nothing owed must leave the images unchanged.
    drift::drawFrame(frame.data(), backdrop.data(), {imageA.data(), imageA.size()},
                     {imageB.data(), imageB.size()});
    EXPECT_EQ(imageA.front(), 0x00767676u) << "nothing owed, nothing darkened";
}

}  // namespace
