// Fixed point, coverage, depth test and the Gouraud fill.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "base/fixed.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/view_fixture.h"

namespace {

using model::Vertex;
using rastertest::screenVertex;
using rastertest::TestRandom;
using rastertest::TestView;

// The cells a fill drew into, as (column, row) pairs.
std::set<std::pair<int, int>> drawn(TestView& v) {
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < v.height(); ++y) {
        for (int x = 0; x < v.width(); ++x) {
            if (v.at(x, y).depth != 0) cells.insert({x, y});
        }
    }
    return cells;
}

TEST(GouraudFill, CoversTheTopLeftRuleTriangleInEveryVertexOrder) {
    // (10,10), (20,10), (10,20): rows 10 to 19, ten columns on row 10 and one fewer on each row
    // below; the edges through whole pixel positions belong to the pixels right of and below
    // them.
    std::set<std::pair<int, int>> want;
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20 - (y - 10); ++x) want.insert({x, y});
    }
    const float corners[3][2] = {{10, 10}, {20, 10}, {10, 20}};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        TestView v(32, 32);
        Vertex p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = screenVertex(corners[order[k]][0], corners[order[k]][1]);
        }
        raster::fillGouraudTriangle(*v.view, p[0], p[1], p[2], nullptr);
        EXPECT_EQ(drawn(v), want) << "order " << order[0] << order[1] << order[2];
    }
}

TEST(GouraudFill, WritesThePixelPositionOfEachCorner) {
    TestView v(32, 32);
    Vertex a = screenVertex(10.2f, 9.5f);
    Vertex b = screenVertex(20.0f, 10.0f);
    Vertex c = screenVertex(12.75f, 20.001f);
    raster::fillGouraudTriangle(*v.view, a, b, c, nullptr);
    EXPECT_EQ(std::make_pair(a.pixelX, a.pixelY), std::make_pair(11, 10));
    EXPECT_EQ(std::make_pair(b.pixelX, b.pixelY), std::make_pair(20, 10));
    EXPECT_EQ(std::make_pair(c.pixelX, c.pixelY), std::make_pair(13, 21));
}

TEST(GouraudFill, DropsDegenerateTriangles) {
    struct Case {
        float ax, ay, bx, by, cx, cy;
        const char* why;
    };
    const Case cases[] = {
        {10, 10.2f, 60, 10.9f, 30, 10.5f, "all three corners round to one pixel row"},
        {10, 10, 11, 20, 12, 30, "collinear corners"},
        {10, 10, 10.02f, 20, 10, 30, "|D| = 0.4 is below 0.5"},
        {10, 10, 10.05f, 20, 10, 30, "tall, but only 0.05 wide at the middle row"},
        {10, 10, 9.95f, 20, 10, 30, "the same sliver pointing left"},
    };
    for (const Case& c : cases) {
        TestView v(64, 64);
        Vertex a = screenVertex(c.ax, c.ay);
        Vertex b = screenVertex(c.bx, c.by);
        Vertex d = screenVertex(c.cx, c.cy);
        raster::fillGouraudTriangle(*v.view, a, b, d, nullptr);
        EXPECT_EQ(v.touched(), 0) << c.why;
    }
}

// A triangle covering the upper-left half of a 16 x 16 block at (8, 8), all corners alike.
void fillBlock(TestView& v, float z, model::Vec3 light, const model::Material* material) {
    Vertex a = screenVertex(8, 8, z, light);
    Vertex b = screenVertex(24, 8, z, light);
    Vertex c = screenVertex(8, 24, z, light);
    raster::fillGouraudTriangle(*v.view, a, b, c, material);
}

TEST(GouraudFill, NearerOrEqualDepthWinsAndEmptyCellsAlwaysTakeAPixel) {
    TestView v(32, 32);
    model::Material red{};
    red.colour = {1, 0, 0};
    model::Material green{};
    green.colour = {0, 1, 0};
    model::Material blue{};
    blue.colour = {0, 0, 1};

    fillBlock(v, 2048.0f, {1, 1, 1}, &red);
    EXPECT_EQ(v.at(10, 10).colour, 0xFF0000u) << "the farthest depth still beats an empty cell";
    EXPECT_EQ(v.at(10, 10).depth, base::depthValue(2048.0f));

    fillBlock(v, 2048.0f, {1, 1, 1}, &green);
    EXPECT_EQ(v.at(10, 10).colour, 0x00FF00u) << "a tie goes to the later pixel";
    fillBlock(v, 2048.5f, {1, 1, 1}, &blue);
    EXPECT_EQ(v.at(10, 10).colour, 0x00FF00u) << "a farther pixel is hidden";
    fillBlock(v, 10.0f, {1, 1, 1}, &blue);
    EXPECT_EQ(v.at(10, 10).colour, 0x0000FFu) << "a nearer pixel replaces it";
    EXPECT_EQ(v.at(10, 10).depth, base::depthValue(10.0f));
}

TEST(GouraudFill, ClampsCornerColoursBeforeStepping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        model::Vec3 light;
        model::Vec3 material;  // (-1, ...) for no material
        uint32_t want;
        const char* why;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, {-1, 0, 0}, 0xFFFFFFu, "full light is drawn as 0xFF"},
        {{4.0f, 0.9999f, 1.5f}, {-1, 0, 0}, 0xFFFFFFu, "light above full is clamped, not wrapped"},
        {{0.5f, 0.5f, 0.5f}, {-1, 0, 0}, 0x808080u, "one half is 0x80"},
        {{-0.5f, nan, 0.0f}, {-1, 0, 0}, 0x000000u, "negative and NaN light are black"},
        {{1.0f, 1.0f, 1.0f}, {1, 0, 0}, 0xFF0000u, "a red material under white light"},
        {{4.0f, 0.5f, 1.0f},
         {0.5f, 1, 0.25f},
         0xFF8040u,
         "light times material colour, then the clamp"},
    };
    for (const Case& c : cases) {
        TestView v(32, 32);
        model::Material material{};
        material.colour = {c.material.x, c.material.y, c.material.z};
        fillBlock(v, 10.0f, c.light, c.material.x < 0 ? nullptr : &material);
        for (auto [x, y] : drawn(v)) {
            ASSERT_EQ(v.at(x, y).colour, c.want) << c.why << " at " << x << "," << y;
        }
        EXPECT_EQ(drawn(v).size(), 136u) << c.why;
    }
}

TEST(GouraudFill, StepsColourFromTheLeftEdgeWithoutSubpixelCorrection) {
    // Red rises 0.5 over 64 pixels to the right, green 0.5 over 64 rows down: exactly 2 per
    // pixel in the high byte. The left edge sits half a pixel left of column 1, whose pixel
    // takes the edge's own value rather than the value at its centre.
    TestView v(80, 80);
    Vertex t = screenVertex(0.5f, 0, 10, {0, 0, 0});
    Vertex m = screenVertex(64.5f, 0, 10, {0.5f, 0, 0});
    Vertex l = screenVertex(0.5f, 64, 10, {0, 0.5f, 0});
    raster::fillGouraudTriangle(*v.view, t, m, l, nullptr);
    std::set<std::pair<int, int>> want;
    for (int y = 0; y < 64; ++y) {
        for (int x = 1; x < 65 - y; ++x) {
            want.insert({x, y});
            const uint32_t colour = (2u * (x - 1) << 16) | (2u * y << 8);
            ASSERT_EQ(v.at(x, y).colour, colour) << x << "," << y;
        }
    }
    EXPECT_EQ(drawn(v), want);
}

TEST(GouraudFill, HalfTransparentMaterialAveragesWithTheCell) {
    struct Case {
        uint32_t cell;
        model::Vec3 colour;
        uint32_t want;
        const char* why;
    };
    const Case cases[] = {
        {0xFF0000u, {0, 0, 0}, 0x7F0000u, "black over red rounds down"},
        {0x000000u, {1, 1, 1}, 0x7F7F7Fu, "white over black"},
        {0x0101FFu, {0, 0, 1}, 0x0000FFu, "no carry from one channel into the next"},
    };
    for (const Case& c : cases) {
        TestView v(32, 32);
        v.fill(0, c.cell);
        model::Material material{};
        material.colour = {c.colour.x, c.colour.y, c.colour.z};
        material.transparency = 50;
        fillBlock(v, 10.0f, {1, 1, 1}, &material);
        EXPECT_EQ(v.at(10, 10).colour, c.want) << c.why;
        EXPECT_EQ(v.at(10, 10).depth, base::depthValue(10.0f)) << c.why;
        EXPECT_EQ(v.at(30, 30).colour, c.cell) << "outside the triangle";
    }
}

TEST(SpanGouraud, ChannelsHoldAtTheEndsOfTheirRangeAndHiddenPixelsStillStep) {
    TestView v(8, 2);
    v.at(1, 0).depth = 0x200;  // nearer than the span: hidden
    raster::Span span{};
    span.half.rows = 2;
    raster::EdgeRecord& left = span.half.left;
    raster::EdgeRecord& right = span.half.right;
    left.x = 0;
    left.dx = 0x10000;
    right.x = 4 << 16;
    right.dx = 0x10000;
    left.b = 0xFFC0;  // just below full, rising: past 1.0 from its first step on
    left.g = 0x80FF;  // a carry out of blue would show as 0x81 here
    left.r = 0x0010;  // falling: below 0 from its first step on
    left.q = 0x100;
    left.dq = 1;
    span.step.dr = -0x20;
    span.step.db = 0x40;
    raster::spanGouraud(*v.view, span);
    EXPECT_EQ(v.at(0, 0).colour, 0x0080FFu);
    EXPECT_EQ(v.at(1, 0).colour, 0u) << "hidden";
    EXPECT_EQ(v.at(2, 0).colour, 0x0080FFu) << "held at full and at 0, not wrapped round";
    EXPECT_EQ(v.at(3, 0).colour, 0x0080FFu);
    EXPECT_EQ(v.at(4, 0).depth, 0u) << "the right edge's column is not drawn";
    EXPECT_EQ(v.at(1, 1).colour, 0x0080FFu) << "the second row starts one column right";
    EXPECT_EQ(v.at(1, 1).depth, 0x101u) << "with the left edge's depth stepped once";
    EXPECT_EQ(left.x, 2 << 16) << "both records were advanced past the two rows";
    EXPECT_EQ(right.x, 6 << 16);
}

TEST(SpanTextured, LightHeldAtTheEndsOfItsRangeAlongASpan) {
    // A white texel everywhere; blue's light rises past 1.0 and red's falls below 0 along the
    // row. Wrapped round, a fully lit pixel would turn black and a dark one bright.
    std::vector<uint8_t> texels(65536, 1);
    uint32_t palette[256] = {};
    palette[1] = 0xFFFFFFu;
    TestView v(16, 1);  // wide enough for the eight-cell form too
    raster::Span span{};
    span.half.rows = 1;
    span.half.right.x = 12 << 16;
    raster::EdgeRecord& left = span.half.left;
    left.b = 0xFFC0;
    left.g = 0x8000;
    left.r = 0x0010;
    left.q = 0x100;
    span.step.dr = -0x20;
    span.step.db = 0x40;
    span.texels = texels.data();
    span.palette = palette;
    raster::spanTextured(*v.view, span);
    // Full light gives C - 1 (254), half gives 127, none gives 0.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(v.at(x, 0).colour, 0x007FFEu) << x;
}

TEST(GouraudFill, DrawsOnlyTheVisiblePartOfATriangleOutsideTheView) {
    // The gradient triangle of the test above, moved 32 columns left and 16 rows up of a
    // 48 x 48 view: every cell inside gets the value stepping from the true edge would give.
    TestView v(48, 48);
    Vertex t = screenVertex(-31.5f, -16, 10, {0, 0, 0});
    Vertex m = screenVertex(64.5f, -16, 10, {0.75f, 0, 0});
    Vertex l = screenVertex(-31.5f, 80, 10, {0, 0.75f, 0});
    raster::fillGouraudTriangle(*v.view, t, m, l, nullptr);
    for (int y = 0; y < 48; ++y) {
        const int k = y + 16;  // row of the triangle
        for (int x = 0; x < 48; ++x) {
            const bool inside = x < 65 - k;
            const uint32_t want = inside ? (2u * (x + 31) << 16) | (2u * k << 8) : 0u;
            ASSERT_EQ(v.at(x, y).colour, want) << x << "," << y;
            ASSERT_EQ(v.at(x, y).depth != 0, inside) << x << "," << y;
        }
    }
}

TEST(GouraudFill, AViewShowsTheSameTriangleAsTheCornerOfALargerOne) {
    TestRandom random(7);
    for (int n = 0; n < 300; ++n) {
        TestView small(96, 64);
        TestView large(256, 192);
        Vertex p[3];
        for (Vertex& vertex : p) {
            vertex = screenVertex(
                random.uniform(-60, 250), random.uniform(-60, 180), random.uniform(1, 2048),
                {random.uniform(-0.2f, 1.2f), random.uniform(0, 1), random.uniform(0, 1)});
        }
        Vertex copy[3] = {p[0], p[1], p[2]};
        raster::fillGouraudTriangle(*small.view, p[0], p[1], p[2], nullptr);
        raster::fillGouraudTriangle(*large.view, copy[0], copy[1], copy[2], nullptr);
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                ASSERT_EQ(small.at(x, y).colour, large.at(x, y).colour) << n;
                ASSERT_EQ(small.at(x, y).depth, large.at(x, y).depth) << n;
            }
        }
    }
}

}  // namespace
