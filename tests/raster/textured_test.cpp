// The textured fill: texel addressing, light modulation and the three pixel operations.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "base/fixed.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/view_fixture.h"

namespace {

using model::Vertex;
using rastertest::bindTexture;
using rastertest::screenVertex;
using rastertest::TestRandom;
using rastertest::TestView;

// A bound 256 x 256 texture with a material of its own.
struct TestTexture {
    // Fills the plane row-major and the whole palette, then binds. The material points at this
    // object's own texel vector, so the pointer holds only while the object lives.
    TestTexture(int32_t transparency, const std::function<uint8_t(int u, int v)>& index,
                const std::function<uint32_t(int i)>& colour)
        : texels(65536) {
        for (int v = 0; v < 256; ++v) {
            // Texel (u, v) sits at v * 256 + u: (3, 2) is element 515.
            for (int u = 0; u < 256; ++u) texels[v * 256 + u] = index(u, v);
        }
        for (int i = 0; i < 256; ++i) material.palette[i] = colour(i);
        material.transparency = transparency;
        // bindTexture comes last: it sets textured, the 8-bit depth, the 256 × 256 size and the
        // texel pointer.
        bindTexture(material, texels.data());
    }
    std::vector<uint8_t> texels;
    // Value-initialised, so every material field not set in the constructor starts at zero.
    model::Material material{};
};

// Full light for every channel: a texel channel C comes out as C - 1 (0 stays 0).
const model::Vec3 kFull = {1, 1, 1};

// The upper-left half of a 16 x 16 block at (8, 8), every corner with the same light and
// texture coordinates.
void fillBlock(TestView& view, const model::Material& material, float z, model::Vec3 light, float u,
               float v) {
    // The corners (8,8), (24,8) and (8,24) give a right triangle with 16-pixel legs. Every corner
    // has the same light and u, v, so every pixel samples one texel under one light.
    Vertex a = screenVertex(8, 8, z, light, u, v);
    Vertex b = screenVertex(24, 8, z, light, u, v);
    Vertex c = screenVertex(8, 24, z, light, u, v);
    raster::fillTexturedTriangle(*view.view, a, b, c, material);
}

TEST(TexturedFill, ModulatesTheTexelColourByTheLight) {
    struct Case {
        uint32_t texel;
        model::Vec3 light;
        uint32_t want;
        const char* why;
    };
    const Case cases[] = {
        {0xFFFFFFu, kFull, 0xFEFEFEu, "white under full light loses one step"},
        {0x800100u, {3, 3, 3}, 0x7F0000u, "light above full is clamped: C - 1, and 0 stays 0"},
        {0xFFFFFFu, {0.5f, 0.25f, 0}, 0x7F3F00u, "half and quarter light"},
        {0xFFFFFFu, {-1, 0, 0}, 0x000000u, "negative light is dark"},
    };
    for (const Case& c : cases) {
        // Every texel is index 3, and every palette entry is the case's colour, so the sampled
        // colour is c.texel wherever the fill reads.
        TestTexture texture(
            0, [](int, int) { return 3; }, [&](int) { return c.texel; });
        TestView view(32, 32);
        fillBlock(view, texture.material, 10, c.light, 0, 0);
        // (23, 8) lies on the top row next to corner b, so edge pixels are checked as well as the
        // interior pixel (10, 10).
        EXPECT_EQ(view.at(10, 10).colour, c.want) << c.why;
        EXPECT_EQ(view.at(23, 8).colour, c.want) << c.why;
    }
}

TEST(TexturedFill, TextureCoordinatesWrapAroundBothWays) {
    // One texture whose index is the column, one whose index is the row; palette entry i has
    // blue i + 1, which full light turns back into i.
    const auto blue = [](int i) { return static_cast<uint32_t>((i + 1) & 0xFF); };
    TestTexture byColumn(
        0, [](int u, int) { return u; }, blue);
    TestTexture byRow(
        0, [](int, int v) { return v; }, blue);
    struct Case {
        float coordinate;
        uint32_t want;
        const char* why;
    };
    // u × 256 picks the column: 0.25 → 64; 1.25 → 320, wrapping to 64; −0.25 → −64, wrapping to
    // 192; −1.75 → −448 + 512 = 64.
    const Case cases[] = {
        {0.25f, 64, "a quarter of the way across"},
        {1.25f, 64, "column 320 wraps to 64"},
        {-0.25f, 192, "negative coordinates wrap from the top"},
        {-1.75f, 64, "more than one turn below zero"},
    };
    for (const Case& c : cases) {
        TestView columns(32, 32);
        // The other coordinate is held at 0.5. byColumn ignores v and byRow ignores u, so only the
        // coordinate under test decides the texel.
        fillBlock(columns, byColumn.material, 10, kFull, c.coordinate, 0.5f);
        EXPECT_EQ(columns.at(12, 12).colour, c.want) << "u: " << c.why;
        TestView rows(32, 32);
        fillBlock(rows, byRow.material, 10, kFull, 0.5f, c.coordinate);
        EXPECT_EQ(rows.at(12, 12).colour, c.want) << "v: " << c.why;
    }
}

TEST(TexturedFill, ScalesCoordinatesByTheTextureSize) {
    // A 128-wide texture is still addressed as 256 columns: u = 0.5 lands on column 64.
    TestTexture texture(
        0, [](int u, int) { return u; },
        [](int i) { return static_cast<uint32_t>((i + 1) & 0xFF); });
    // The texel plane stays 256 wide; only the scale changes. u = 0.5 × 128 = 64.
    texture.material.textureWidth = 128;
    TestView view(32, 32);
    fillBlock(view, texture.material, 10, kFull, 0.5f, 0);
    // Index 64 has blue 65, and full light turns that into 64.
    EXPECT_EQ(view.at(12, 12).colour, 64u);
}

// With the index (u + 3v) % 255 no more than 254 and palette entry i + 1, the value stays inside
// the blue byte, and full light gives back exactly i.
TEST(TexturedFill, MapsAffinelyAcrossTheTriangle) {
    // u runs from 0 at x = 8 to 0.5 at x = 136 (128 texels over 128 pixels, exactly one per
    // pixel), v likewise down the rows: each pixel samples the texel of its own offset.
    TestTexture texture(
        0, [](int u, int v) { return (u + 3 * v) % 255; },
        [](int i) { return static_cast<uint32_t>(i + 1); });
    TestView view(160, 160);
    Vertex a = screenVertex(8, 8, 10, kFull, 0, 0);
    Vertex b = screenVertex(136, 8, 10, kFull, 0.5f, 0);
    Vertex c = screenVertex(8, 136, 10, kFull, 0, 0.5f);
    raster::fillTexturedTriangle(*view.view, a, b, c, texture.material);
    int pixels = 0;
    for (int y = 8; y < 136; ++y) {
        // Row y covers x from 8 up to 136 − (y − 8), exclusive, as the hypotenuse moves one pixel
        // left per row; pixels counts every cell checked.
        for (int x = 8; x < 136 - (y - 8); ++x, ++pixels) {
            ASSERT_EQ(view.at(x, y).colour, static_cast<uint32_t>((x - 8 + 3 * (y - 8)) % 255))
                << x << "," << y;
        }
    }
    // Index 0 comes out as colour 0, but the written depth still marks the cell. So the count
    // shows that nothing outside the triangle was written and no pixel inside was skipped.
    EXPECT_EQ(view.touched(), pixels);
}

TEST(TexturedFill, PixelOperationFollowsTheTransparency) {
    struct Case {
        int32_t transparency;
        uint32_t cell;
        uint32_t texel;
        uint32_t want;
        bool writesDepth;
        const char* why;
    };
    // Full light turns texel channel 0xA1 into 0xA0. In added mode 0x80 + 0xA0 saturates at 0xFF,
    // while 0x10 + 0x20, 0x20 + 0x20 and 0x30 + 0x20 give 0x30, 0x40 and 0x50. Only 0, 50 and 100
    // draw.
    const Case cases[] = {
        {0, 0x808080u, 0xA1A1A1u, 0xA0A0A0u, true, "opaque replaces the cell"},
        {50, 0x808080u, 0xA1A1A1u, 0xFFFFFFu, true, "added: 128 + 160 saturates at 255"},
        {50, 0x102030u, 0x212121u, 0x304050u, true, "added below saturation, per channel"},
        {100, 0x808080u, 0xA1A1A1u, 0xA0A0A0u, false, "keyed replaces but leaves depth"},
        {30, 0x808080u, 0xA1A1A1u, 0x808080u, false, "not a fill mode: nothing is drawn"},
        {-1, 0x808080u, 0xA1A1A1u, 0x808080u, false, "nor is a negative one"},
    };
    for (const Case& c : cases) {
        TestTexture texture(
            c.transparency, [](int, int) { return 9; }, [&](int) { return c.texel; });
        TestView view(32, 32);
        // Depth 0 everywhere is the farthest value (0xFFFFFFFF is used as the nearest), so every
        // depth-tested mode passes.
        view.fill(0, c.cell);
        fillBlock(view, texture.material, 10, kFull, 0, 0);
        EXPECT_EQ(view.at(10, 10).colour, c.want) << c.why;
        // Drawing modes that write depth store depthValue of the corner z; the others leave the 0
        // from fill.
        EXPECT_EQ(view.at(10, 10).depth, c.writesDepth ? base::depthValue(10) : 0u) << c.why;
        EXPECT_EQ(view.at(30, 30).colour, c.cell) << c.why << ": outside the triangle";
    }
}

TEST(TexturedFill, DepthTestedOperationsSkipHiddenPixels) {
    // Only opaque and added are tested here; keyed skips the depth test, as the tests below show.
    for (int32_t transparency : {0, 50}) {
        TestTexture texture(
            transparency, [](int, int) { return 9; }, [](int) { return 0x404040u; });
        TestView view(32, 32);
        const uint32_t nearer = base::depthValue(5);
        // depthValue(5) is nearer than the triangle's depthValue(10), so the first fill must leave
        // colour and depth alone.
        view.fill(nearer, 0x101010u);
        fillBlock(view, texture.material, 10, kFull, 0, 0);
        EXPECT_EQ(view.at(10, 10).colour, 0x101010u) << transparency;
        EXPECT_EQ(view.at(10, 10).depth, nearer) << transparency;
        fillBlock(view, texture.material, 5, kFull, 0, 0);
        // The second fill has the same depth as the stored one and must still draw, so the test
        // passes on equal depth.
        EXPECT_NE(view.at(10, 10).colour, 0x101010u) << transparency << ": a tie is drawn";
    }
}

TEST(TexturedFill, IndexZeroIsTransparentOnlyWhenKeyed) {
    // Left half of the texture index 0, right half index 7.
    const auto index = [](int u, int) { return u < 128 ? 0 : 7; };
    // Full light maps 0x80C0E0 to 0x7FBFDF and 0x204060 to 0x1F3F5F, the values the checks below
    // expect.
    const auto palette = [](int i) { return i == 0 ? 0x204060u : 0x80C0E0u; };
    TestTexture keyed(100, index, palette);
    TestTexture opaque(0, index, palette);

    TestView view(32, 32);
    view.fill(0xFFFFFFFFu, 0x0A0B0Cu);  // nearest possible depth everywhere
    // u = 0.25 lands on column 64, index 0; u = 0.75 lands on column 192, index 7.
    fillBlock(view, keyed.material, 10, kFull, 0.25f, 0);
    EXPECT_EQ(view.at(10, 10).colour, 0x0A0B0Cu) << "index 0 keeps the cell";
    fillBlock(view, keyed.material, 10, kFull, 0.75f, 0);
    EXPECT_EQ(view.at(10, 10).colour, 0x7FBFDFu) << "drawn over a nearer cell: no depth test";
    // Neither keyed fill wrote depth, so every cell keeps the nearest value it was filled with.
    for (const model::Cell& cell : view.cells) ASSERT_EQ(cell.depth, 0xFFFFFFFFu);

    TestView empty(32, 32);
    fillBlock(empty, opaque.material, 10, kFull, 0.25f, 0);
    EXPECT_EQ(empty.at(10, 10).colour, 0x1F3F5Fu) << "opaque: index 0 is palette entry 0";
}

TEST(TexturedFill, KeyedTriangleLeavesTheDepthTestToWhatLiesBehindIt) {
    TestTexture keyed(
        100, [](int, int) { return 7; }, [](int) { return 0xFFFFFFu; });
    model::Material grey{};
    grey.colour = {0.5f, 0.5f, 0.5f};
    TestView view(32, 32);
    // z = 2 is nearer than the grey face at z = 100, but the keyed fill leaves depth at 0, so the
    // farther face passes its depth test.
    fillBlock(view, keyed.material, 2, kFull, 0, 0);  // near, but leaves no depth
    Vertex a = screenVertex(8, 8, 100);
    Vertex b = screenVertex(24, 8, 100);
    Vertex c = screenVertex(8, 24, 100);
    raster::fillGouraudTriangle(*view.view, a, b, c, &grey);
    EXPECT_EQ(view.at(10, 10).colour, 0x808080u) << "a farther face still covers it";
}

TEST(TexturedFill, DrawsASliverThatTheGouraudFillDrops) {
    TestTexture texture(
        0, [](int, int) { return 1; }, [](int) { return 0xFFFFFFu; });
    TestView textured(32, 40);
    // Corner b sits only 0.05 pixel right of the a–c line, so the triangle is at most that wide.
    // The textured fill still touches over ten cells, where the Gouraud fill touches none.
    Vertex a = screenVertex(10, 10, 10, kFull);
    Vertex b = screenVertex(10.05f, 20, 10, kFull);
    Vertex c = screenVertex(10, 30, 10, kFull);
    raster::fillTexturedTriangle(*textured.view, a, b, c, texture.material);
    EXPECT_GT(textured.touched(), 10);

    TestView gouraud(32, 40);
    raster::fillGouraudTriangle(*gouraud.view, a, b, c, nullptr);
    EXPECT_EQ(gouraud.touched(), 0);
}

TEST(TexturedFill, DropsDegenerateTriangles) {
    TestTexture texture(
        0, [](int, int) { return 1; }, [](int) { return 0xFFFFFFu; });
    // Each row gives x, y for three corners. For the third, (10.02 − 10) × (30 − 10) − (20 − 10) ×
    // (10 − 10) = 0.4, twice its area. All three must draw nothing.
    const float cases[][6] = {
        {10, 10.2f, 60, 10.9f, 30, 10.5f},  // one pixel row
        {10, 10, 11, 20, 12, 30},           // collinear
        {10, 10, 10.02f, 20, 10, 30},       // |D| = 0.4
    };
    for (const auto& c : cases) {
        TestView view(64, 64);
        // Depth, light and texture coordinates take screenVertex's defaults: z 10, full light, u =
        // v = 0.
        Vertex a = screenVertex(c[0], c[1]);
        Vertex b = screenVertex(c[2], c[3]);
        Vertex d = screenVertex(c[4], c[5]);
        raster::fillTexturedTriangle(*view.view, a, b, d, texture.material);
        EXPECT_EQ(view.touched(), 0) << c[0] << "," << c[1];
    }
}

TEST(TexturedFill, MaterialWithoutTexelsIsDrawnInItsOwnColourByTheSameTable) {
    // As if every texel were the material's colour (green, 254 under full light) and none of
    // them the key.
    struct Case {
        int32_t transparency;
        uint32_t want;
        bool writesDepth;
        const char* why;
    };
    // Green 1 under full light is 0xFE. Added to 0x808080 it saturates at 0xFF in green, and red
    // and blue stay 0x80. Keyed has no key index to skip, so it draws everywhere.
    const Case cases[] = {
        {0, 0x00FE00u, true, "opaque replaces the cell"},
        {50, 0x80FF80u, true, "added to the cell"},
        {100, 0x00FE00u, false, "keyed: drawn everywhere, and still without depth"},
        {30, 0x808080u, false, "not a fill mode: nothing is drawn"},
    };
    for (const Case& c : cases) {
        model::Material material{};
        // textured is set but no texels are bound; the texel pointer stays null from
        // value-initialisation, so u, v = 0.3, 0.7 select nothing.
        material.textured = 1;
        material.colour = {0, 1, 0};
        material.transparency = c.transparency;
        TestView view(32, 32);
        view.fill(0, 0x808080u);
        fillBlock(view, material, 10, kFull, 0.3f, 0.7f);
        EXPECT_EQ(view.at(10, 10).colour, c.want) << c.why;
        EXPECT_EQ(view.at(10, 10).depth, c.writesDepth ? base::depthValue(10) : 0u) << c.why;
    }
}

TEST(Fills, SurviveCoordinatesFarOutsideAnyView) {
    // Nothing the draw pass would pass, but the fills must still stay inside the buffer: under
    // the sanitizer build any stray write fails here.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows hold huge values, values past ±32767, infinities, a NaN, and depths of zero, below
    // zero and nearly zero.
    const float cases[][9] = {
        // x, y, z of three corners
        {-1e9f, -1e9f, 10, 1e9f, 5, 10, 5, 1e9f, 10},
        {40000, 10, 10, -40000, 20, 10, 10, 40000, 10},
        {10, -32767.5f, 10, 20, 32767.5f, 10, 5, 0, 10},
        {inf, 10, 10, 20, -inf, 10, 5, 30, 10},
        {nan, 10, 10, 20, 20, 10, 5, 30, 10},
        {10, 10, 0, 50, 20, -1, 5, 30, 1e-30f},
    };
    TestTexture texture(
        0, [](int u, int v) { return (u + v) & 0xFF; },
        [](int i) { return static_cast<uint32_t>(i * 0x010101); });
    for (const auto& c : cases) {
        for (int32_t transparency : {0, 50, 100}) {
            texture.material.transparency = transparency;
            // A fresh view of odd size for each run, so every fill starts from empty cells.
            TestView view(17, 13);
            Vertex a = screenVertex(c[0], c[1], c[2], kFull, 0, 0);
            Vertex b = screenVertex(c[3], c[4], c[5], kFull, 3, 0);
            Vertex d = screenVertex(c[6], c[7], c[8], kFull, 0, -3);
            raster::fillTexturedTriangle(*view.view, a, b, d, texture.material);
            // The Gouraud fill runs both without a material and with the textured one.
            raster::fillGouraudTriangle(*view.view, a, b, d, nullptr);
            raster::fillGouraudTriangle(*view.view, a, b, d, &texture.material);
        }
    }
}

TEST(TexturedFill, AViewShowsTheSameTriangleAsTheCornerOfALargerOne) {
    // A fixed seed gives the same 450 triangles (150 for each of three modes) on every run.
    TestRandom random(11);
    TestTexture texture(
        0, [](int u, int v) { return (u ^ v) & 0xFF; },
        [](int i) { return static_cast<uint32_t>(i * 0x010101); });
    for (int transparency : {0, 50, 100}) {
        texture.material.transparency = transparency;
        for (int n = 0; n < 150; ++n) {
            TestView small(96, 64);
            TestView large(256, 192);
            Vertex p[3];
            for (Vertex& vertex : p) {
                // Corners range past every edge of both views, and light and u, v go below 0 and
                // above 1, so clipping, clamping and wrapping all come into play.
                vertex = screenVertex(
                    random.uniform(-60, 250), random.uniform(-60, 180), random.uniform(1, 2048),
                    {random.uniform(-0.2f, 1.2f), random.uniform(0, 1), random.uniform(0, 1)},
                    random.uniform(-3, 3), random.uniform(-3, 3));
            }
            // Each view gets its own copy of the corners, so the second fill starts from the same
            // values whatever the first does with its arguments.
            Vertex copy[3] = {p[0], p[1], p[2]};
            raster::fillTexturedTriangle(*small.view, p[0], p[1], p[2], texture.material);
            raster::fillTexturedTriangle(*large.view, copy[0], copy[1], copy[2], texture.material);
            // The small view must match the top-left 96 × 64 of the large one in colour and depth,
            // so a view edge changes no pixel inside it.
            for (int y = 0; y < small.height(); ++y) {
                for (int x = 0; x < small.width(); ++x) {
                    ASSERT_EQ(small.at(x, y).colour, large.at(x, y).colour) << n;
                    ASSERT_EQ(small.at(x, y).depth, large.at(x, y).depth) << n;
                }
            }
        }
    }
}

}  // namespace
