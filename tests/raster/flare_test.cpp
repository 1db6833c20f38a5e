// Light flares: ramp, size, placement, edge clipping, occlusion and the screen blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raster/flare.h"
#include "raster/raster.h"
#include "raster/view_fixture.h"

namespace {

using rastertest::TestRandom;
using rastertest::TestView;

// Flare images made for the tests: 256 x 256 intensity bytes.
std::vector<uint8_t> flatImage(uint8_t value) {
    // Every texel has the same intensity, so where the flare samples the image never changes the
    // result.
    return std::vector<uint8_t>(65536, value);
}
// Each byte is the low byte of its index. With 256 bytes to a row, a texel's value equals its
// column, so a pixel's colour tells which column it sampled.
std::vector<uint8_t> columnImage() {
    std::vector<uint8_t> image(65536);
    for (int i = 0; i < 65536; ++i) image[i] = static_cast<uint8_t>(i & 0xFF);
    return image;
}

// The bounding box of the cells whose colour changed: {left, top, right, bottom}, inclusive.
struct Box {
    // The box starts inverted, so the first changed cell sets all four sides. A view with no
    // changed cell keeps these values, which is what the tests mean by Box{}.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};
// A cell counts as changed when its colour is nonzero, so this relies on the view starting at
// colour 0 everywhere. Depth is ignored.
Box changed(TestView& v) {
    Box box;
    for (int y = 0; y < v.height(); ++y) {
        for (int x = 0; x < v.width(); ++x) {
            if (v.at(x, y).colour == 0) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
    }
    return box;
}
// Lets gtest print a Box as (left,top)-(right,bottom) when an expectation fails.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// The hue packs red in the low byte, while the ramp puts red in the high byte. For red 64 and
// green 32, the brightest channel, 64, is returned. Red becomes 254 at entry 255 and 127 at entry
// 128, green keeps its half (126 and 63), and entry 0 is black.
TEST(FlareRamp, NormalisesTheHueToItsBrightestChannel) {
    uint32_t ramp[256];
    // Red 64, green 32, blue 0, packed red in the low byte.
    EXPECT_EQ(raster::buildFlareRamp(0x002040u, ramp), 64u);
    EXPECT_EQ(ramp[255], 0xFE7E00u);
    EXPECT_EQ(ramp[0], 0u);
    EXPECT_EQ(ramp[128], 0x7F3F00u);
    EXPECT_EQ(raster::buildFlareRamp(0xFF0000u, ramp), 255u) << "blue is the high byte";
    EXPECT_EQ(ramp[255], 0x0000FEu);
    // A black hue returns 0, the brightness with which drawFlare draws nothing.
    EXPECT_EQ(raster::buildFlareRamp(0, ramp), 0u);
}

// Each channel c becomes c + ((255 - c) x r >> 8) for ramp byte r. A channel already at 255 stays
// there, and no sum can pass 255.
TEST(SpanFlare, ScreenBlendsEachChannelWithoutPassingFull) {
    struct Case {
        uint32_t cell, ramp, want;
        const char* why;
    };
    const Case cases[] = {
        {0x646464u, 0xFEFEFEu, 0xFDFDFDu, "100 + ((155 x 254) >> 8) = 253"},
        {0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, "full stays full"},
        {0x000000u, 0x804020u, 0x7F3F1Fu, "over black the ramp loses a step"},
        {0x00FF00u, 0xFF00FFu, 0xFEFFFEu, "channels blend apart"},
    };
    // Every texel is 9, so only ramp[9] matters, and it carries the case's ramp colour.
    const std::vector<uint8_t> image = flatImage(9);
    for (const Case& c : cases) {
        uint32_t ramp[256] = {};
        ramp[9] = c.ramp;
        model::Cell cell{123, c.cell};
        // Blends a single cell. Its depth of 123 is only a marker, used to see that it stays
        // untouched.
        raster::spanFlare(1, 1, &cell, image.data(), 0, 0, 256, 0, 256, 1, ramp);
        EXPECT_EQ(cell.colour, c.want) << c.why;
        EXPECT_EQ(cell.depth, 123u) << "flares never write depth";
    }
}

TEST(Flare, SizeIsTheBrightnessTimesTheSizeFactor) {
    const std::vector<uint8_t> image = flatImage(255);
    struct Case {
        float s;
        uint32_t colour;
        Box want;
        const char* why;
    };
    // The square is n = trunc(brightness x s) cells wide and starts at the centre minus n / 2. For
    // n = 16 around x 60 it spans 52 to 67; for n = 25 it spans 48 to 72.
    const Case cases[] = {
        {0.25f, 0x002040u, {52, 42, 67, 57}, "n = trunc(64 x 0.25) = 16, centred"},
        {0.2f, 0x002040u, {54, 44, 65, 55}, "n = 12.8 truncates to 12"},
        {0.1f, 0xFFFFFFu, {48, 38, 72, 62}, "n = 25 is odd: one more row and column after"},
        {0.01f, 0x002040u, {}, "n = 0 draws nothing"},
        {-1.0f, 0x002040u, {}, "nor does a negative size"},
        {100.0f, 0x000000u, {}, "a black light draws nothing, however near"},
    };
    for (const Case& c : cases) {
        TestView v(120, 100);
        raster::drawFlare(*v.view, image.data(), 60, 50, c.s, c.colour, 1000);
        EXPECT_EQ(changed(v), c.want) << c.why;
    }
}

// Only the centre cell decides visibility. A cell depth greater than the flare's hides the whole
// square; an equal one does not.
TEST(Flare, WholeFlareHidesBehindANearerCentre) {
    const std::vector<uint8_t> image = flatImage(255);
    TestView v(120, 100);
    v.at(60, 50).depth = 1001;
    raster::drawFlare(*v.view, image.data(), 60, 50, 1.0f, 0xFFFFFFu, 1000);
    EXPECT_EQ(changed(v), Box{}) << "most of its square would have been visible";
    // Drawn over the first call's view, which stayed unchanged, so any change comes from this
    // call.
    raster::drawFlare(*v.view, image.data(), 60, 50, 0.1f, 0xFFFFFFu, 1001);
    EXPECT_NE(changed(v), Box{}) << "an equal depth does not hide it";
}

// A width other than 120 checks that the centre cell is found by the view's own width. A wrong row
// stride would read another cell, and the hidden case would then draw.
TEST(Flare, FindsItsCentreCellInAViewOfAnyWidth) {
    const std::vector<uint8_t> image = flatImage(255);
    TestView v(200, 100);
    raster::drawFlare(*v.view, image.data(), 100, 50, 0.25f, 0x002040u, 1000);
    EXPECT_EQ(changed(v), (Box{92, 42, 107, 57}));
    TestView hidden(200, 100);
    hidden.at(100, 50).depth = 2000;
    raster::drawFlare(*hidden.view, image.data(), 100, 50, 0.25f, 0x002040u, 1000);
    EXPECT_EQ(changed(hidden), Box{});
}

TEST(Flare, CoversTheWholeViewWhenLargerThanIt) {
    // A square bigger than the view loses its last row and column when n is even.
    const std::vector<uint8_t> image = flatImage(255);
    TestView even(320, 240);
    // Brightness 128 (0x80) times 7.8125 gives n = 1000, so the square runs from 160 - 500 = -340
    // to 659, far past all four sides.
    raster::drawFlare(*even.view, image.data(), 160, 120, 7.8125f, 0x808080u, 1000);  // n 1000
    EXPECT_EQ(changed(even), (Box{0, 0, 318, 238}));
    TestView odd(320, 240);
    // 128 x 7.8203125 = 1001, which is odd, and this square reaches the last row and column.
    raster::drawFlare(*odd.view, image.data(), 160, 120, 7.8203125f, 0x808080u, 1000);  // 1001
    EXPECT_EQ(changed(odd), (Box{0, 0, 319, 239}));
}

// At centre 2 the square starts at 2 - 8 = -6, so visible column 0 is square column 6 and samples
// texel 6 x 16 = 96. The open square starts at 32, so its column 38 is also square column 6.
TEST(Flare, ACutEdgeStartsAtTheMatchingInteriorTexel) {
    // n = 16: sixteen texels per pixel. Cut 6 pixels past the left and top edges, the flare
    // must show exactly what the same flare shows in the open.
    const std::vector<uint8_t> image = columnImage();
    TestView cut(64, 64);
    TestView open(64, 64);
    raster::drawFlare(*cut.view, image.data(), 2, 2, 0.25f, 0x000040u, 1000);
    raster::drawFlare(*open.view, image.data(), 40, 40, 0.25f, 0x000040u, 1000);
    EXPECT_EQ(changed(cut), (Box{0, 0, 9, 9}));
    // Texel 0 of columnImage is 0, which would select ramp[0], black, and leave the cell
    // unchanged.
    EXPECT_NE(cut.at(0, 0).colour, 0u) << "texel 96 of the row, not texel 0";
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(cut.at(x, y).colour, open.at(x + 38, y + 38).colour) << x << "," << y;
        }
    }
}

TEST(Flare, DrawsNothingWithoutAnImageOrWhollyOffTheView) {
    const std::vector<uint8_t> image = flatImage(255);
    struct Case {
        int32_t cx, cy;
        const char* why;
    };
    // With n = 16 the square spans cx - 8 to cx + 7. At cx -8 it ends at column -1; at cx 127 it
    // begins at 119, the view's last column, which these cases also expect to draw nothing.
    const Case cases[] = {
        {-8, 50, "right edge at 0"},
        {60, -8, "bottom edge at 0"},
        {127, 50, "left edge past W - 2"},
        {60, 107, "top edge past H - 2"},
    };
    for (const Case& c : cases) {
        TestView v(120, 100);
        raster::drawFlare(*v.view, image.data(), c.cx, c.cy, 0.25f, 0x002040u, 1000);
        EXPECT_EQ(changed(v), Box{}) << c.why;
    }
    TestView v(120, 100);
    // A null image draws nothing, even where the same flare draws in the first test.
    raster::drawFlare(*v.view, nullptr, 60, 50, 0.25f, 0x002040u, 1000);
    EXPECT_EQ(changed(v), Box{}) << "no flare image";
}

TEST(Flare, StaysInsideTheViewAndTheImageWhateverItsPlacement) {
    // Odd view sizes and centres and sizes all over the place: the sanitizer build checks that
    // no cell outside the view and no byte outside the image is touched.
    const std::vector<uint8_t> image = columnImage();
    TestRandom random(5);
    const int sizes[][2] = {{1, 1}, {2, 3}, {321, 17}, {320, 240}, {7, 300}};
    for (const auto& size : sizes) {
        TestView v(size[0], size[1]);
        for (int n = 0; n < 400; ++n) {
            // Centres run from -600 to 599, mostly off views no larger than 321 by 300. Sizes up
            // to 20 times a brightness of up to 255 give squares thousands of cells wide.
            const int32_t cx = static_cast<int32_t>(random.next() % 1200) - 600;
            const int32_t cy = static_cast<int32_t>(random.next() % 1200) - 600;
            const float s = random.uniform(0, 20);
            // Nothing is asserted, so the loop can only fail through the build's bounds checks.
            raster::drawFlare(*v.view, image.data(), cx, cy, s, random.next() & 0xFFFFFF,
                              random.next());
        }
    }
}

}  // namespace
