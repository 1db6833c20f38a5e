// The colour-keyed textured spans in both forms on textures with holes, as the show's keyed
// pictures have them: wide patches of the key, where the wide form skips whole groups, narrow
// stripes that split groups, and holes scattered texel by texel. The keyed op writes colour
// words only, so besides matching the plain form, every depth word must stay as it was. The
// key blocks that let the fill leave out a half over holes are checked on the same textures: a
// half they call empty must draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/fixed.h"
#include "base/vector_forms.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/span_forms.h"
#include "raster/view_fixture.h"

namespace {

using rastertest::TestRandom;
using rastertest::TestView;

// A corner whose texel coordinates follow its place on the screen (a little under one texel a
// pixel, as a picture plane seen from the front), so that a texture's patches become patches of
// pixels; `wobble` moves the texel coordinates off that plane.
raster::Corner pictureCorner(TestRandom& random, float x, float y, float wobble) {
    raster::Corner c{};
    c.y = y;
    c.a[raster::kX] = x;
    c.a[raster::kU] = x * 0.8f + 20 + random.uniform(-wobble, wobble);
    c.a[raster::kV] = y * 0.8f + 7 + random.uniform(-wobble, wobble);
    for (int i : {raster::kR, raster::kG, raster::kB}) c.a[i] = random.uniform(0, 0.9999f);
    c.a[raster::kQ] = 32767.0f / random.uniform(1, 2048);
    c.row = base::fix16Ceil(base::fix16FromFloat(y));
    return c;
}

void orderCorners(raster::Corner (&c)[3]) {
    if (c[1].row < c[0].row) std::swap(c[0], c[1]);
    if (c[2].row < c[0].row) std::swap(c[0], c[2]);
    if (c[2].row < c[1].row) std::swap(c[1], c[2]);
}

// Textures with holes (texel 0, the key) of many shapes, and how much of a triangle they draw.
enum class Draws { kNothing, kLittle, kMuch };
const struct HoleShape {
    const char* what;
    bool (*hole)(int u, int v, uint32_t noise);
    Draws draws;
} kHoleShapes[] = {
    {"all key", [](int, int, uint32_t) { return true; }, Draws::kNothing},
    {"no key", [](int, int, uint32_t) { return false; }, Draws::kMuch},
    {"wide patches", [](int u, int v, uint32_t) { return (((u >> 5) ^ (v >> 5)) & 1) != 0; },
     Draws::kMuch},
    {"rows of holes", [](int, int v, uint32_t) { return (v >> 3) % 3 == 0; }, Draws::kMuch},
    {"one-texel stripes", [](int u, int, uint32_t) { return u % 2 == 0; }, Draws::kMuch},
    {"five-texel stripes", [](int u, int, uint32_t) { return u / 5 % 2 == 0; }, Draws::kMuch},
    {"scattered", [](int, int, uint32_t noise) { return noise % 2 == 0; }, Draws::kMuch},
    {"mostly key", [](int, int, uint32_t noise) { return noise % 16 != 0; }, Draws::kMuch},
    // Patches whose edges fall inside blocks of eight, and lone texels at a block's corners.
    {"patches off the blocks",
     [](int u, int v, uint32_t) { return ((((u + 3) / 21) ^ ((v + 5) / 13)) & 1) != 0; }, Draws::kMuch},
    {"lone texels at block corners",
     [](int u, int v, uint32_t) { return !((u == 7 && v == 7) || (u == 200 && v == 255)); },
     Draws::kLittle},
};

void drawHoles(const HoleShape& shape, TestRandom& random, std::vector<uint8_t>& texels) {
    for (int v = 0; v < 256; ++v) {
        for (int u = 0; u < 256; ++u) {
            const uint32_t noise = random.next();
            // Texel 0 is the key; any other index draws.
            texels[v * 256 + u] =
                shape.hole(u, v, noise) ? 0 : static_cast<uint8_t>(1 + (noise >> 8) % 255);
        }
    }
}

// The texture of a shape of holes, and its key blocks.
raster::KeyBlocks drawHolesAndFindBlocks(const HoleShape& shape, TestRandom& random,
                                         std::vector<uint8_t>& texels) {
    drawHoles(shape, random, texels);
    raster::KeyBlocks blocks;
    raster::findKeyBlocks(texels.data(), blocks);
    return blocks;
}

TEST(KeyBlocks, MarkExactlyTheBlocksOfEightThatHoldOnlyTheKey) {
    TestRandom random(5);
    std::vector<uint8_t> texels(65536);
    for (const HoleShape& shape : kHoleShapes) {
        const raster::KeyBlocks blocks = drawHolesAndFindBlocks(shape, random, texels);
        for (int r = 0; r < 32; ++r) {
            for (int c = 0; c < 32; ++c) {
                bool key = true;
                for (int v = r * 8; v < r * 8 + 8; ++v) {
                    for (int u = c * 8; u < c * 8 + 8; ++u) key = key && texels[v * 256 + u] == 0;
                }
                ASSERT_EQ((blocks.rows[r] >> c) & 1, key ? 1u : 0u)
                    << shape.what << ": block row " << r << " column " << c;
            }
        }
    }
}

// A corner on a texture mapped at any scale, slant and offset (mirrored, repeated many times
// over, coordinates far past the plane that wrap), with random light and depth.
raster::Corner mappedCorner(TestRandom& random, float x, float y, const float (&map)[6]) {
    raster::Corner c{};
    c.y = y;
    c.a[raster::kX] = x;
    c.a[raster::kU] = x * map[0] + y * map[1] + map[2];
    c.a[raster::kV] = x * map[3] + y * map[4] + map[5];
    for (int i : {raster::kR, raster::kG, raster::kB}) c.a[i] = random.uniform(0, 0.9999f);
    c.a[raster::kQ] = 32767.0f / random.uniform(1, 2048);
    c.row = base::fix16Ceil(base::fix16FromFloat(y));
    return c;
}

TEST(KeyBlocks, AHalfCalledEmptyDrawsNothing) {
    TestRandom random(29);
    uint32_t palette[256];
    for (uint32_t& p : palette) p = random.next() & 0x00FFFFFF;
    std::vector<uint8_t> texels(65536);
    int emptyHalves = 0;
    for (const HoleShape& shape : kHoleShapes) {
        const raster::KeyBlocks blocks = drawHolesAndFindBlocks(shape, random, texels);
        for (int round = 0; round < 400; ++round) {
            // Triangles of every size, some past the view's edges; maps from a fraction of a
            // texel a pixel to several, either way round, some far from the plane's origin.
            const float extent = round % 4 == 0 ? 6 : (round % 4 == 1 ? 60 : 500);
            const float scale = round % 3 == 0 ? 0.3f : (round % 3 == 1 ? 1.0f : 4.0f);
            const float far = round % 5 == 0 ? 3e4f : 0;
            const float map[6] = {random.uniform(-scale, scale), random.uniform(-scale, scale),
                                  random.uniform(-far - 300, far + 300),
                                  random.uniform(-scale, scale), random.uniform(-scale, scale),
                                  random.uniform(-far - 300, far + 300)};
            const float cx = random.uniform(-20, 340), cy = random.uniform(-20, 260);
            raster::Corner c[3];
            for (raster::Corner& k : c) {
                k = mappedCorner(random, cx + random.uniform(-extent, extent) / 2,
                                 cy + random.uniform(-extent, extent) / 2, map);
            }
            orderCorners(c);
            raster::SpanSetup setup{};
            if (!raster::scalar::setUpTextured(c[0], c[1], c[2], setup)) continue;
            for (int h = 0; h < setup.halfCount; ++h) {
                if (!raster::keyedHalfEmpty(blocks, setup.halves[h], setup.step)) continue;
                ++emptyHalves;
                TestView view(320, 240);
                view.fill(7, 0x123456);
                raster::Span span = raster::spanOf(setup, h, texels.data(), palette);
                raster::scalar::spanTexturedKeyed(*view.view, span);
                for (const model::Cell& cell : view.cells) {
                    ASSERT_EQ(cell.colour, 0x123456u)
                        << shape.what << " round " << round << " half " << h
                        << ": a half called empty drew";
                }
            }
        }
    }
    // The blocks must spare something on pictures of wide holes.
    EXPECT_GT(emptyHalves, 200);
}

// The fill leaves out the keyed halves over holes and only those: its cells are those it
// leaves without the blocks, for every transparency (only the keyed one takes them).
TEST(KeyBlocks, TheFillDrawsTheSameWithThemAsWithout) {
    TestRandom random(43);
    std::vector<uint8_t> texels(65536);
    for (const HoleShape& shape : kHoleShapes) {
        const raster::KeyBlocks blocks = drawHolesAndFindBlocks(shape, random, texels);
        for (int32_t transparency : {0, 50, 100}) {
            model::Material material{};
            material.transparency = transparency;
            rastertest::bindTexture(material, texels.data());
            for (uint32_t& p : material.palette) p = random.next() & 0x00FFFFFF;
            TestView without(320, 240), with(320, 240);
            for (size_t i = 0; i < without.cells.size(); ++i) {
                without.cells[i] = with.cells[i] = {random.next() >> 8, random.next() & 0xFFFFFF};
            }
            for (int round = 0; round < 60; ++round) {
                model::Vertex v[3];
                const float cx = random.uniform(0, 320), cy = random.uniform(0, 240);
                for (model::Vertex& k : v) {
                    const float x = std::clamp(cx + random.uniform(-150, 150), 0.0f, 319.0f);
                    const float y = std::clamp(cy + random.uniform(-150, 150), 0.0f, 239.0f);
                    k = rastertest::screenVertex(x, y, random.uniform(1, 100), {0.8f, 0.7f, 0.9f},
                                                 x / 320 * random.uniform(0.5f, 2),
                                                 y / 240 * random.uniform(0.5f, 2));
                }
                model::Vertex copy[3] = {v[0], v[1], v[2]};
                raster::fillTexturedTriangle(*without.view, v[0], v[1], v[2], material);
                raster::fillTexturedTriangle(*with.view, copy[0], copy[1], copy[2], material,
                                             &blocks);
            }
            for (size_t i = 0; i < without.cells.size(); ++i) {
                ASSERT_EQ(std::memcmp(&with.cells[i], &without.cells[i], sizeof(model::Cell)), 0)
                    << shape.what << ", transparency " << transparency << ", cell " << i;
            }
        }
    }
}

#if defined(LOCKSTEP_HAVE_AVX2)
TEST(KeyedSpans, HolesOfEveryShapeLeaveTheCellsOfThePlainFormAndEveryDepth) {
    if (!base::runsForm(base::VectorForm::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    TestRandom random(71);
    uint32_t palette[256];
    for (uint32_t& p : palette) p = random.next() & 0x00FFFFFF;
    std::vector<uint8_t> texels(65536);
    for (const HoleShape& t : kHoleShapes) {
        drawHoles(t, random, texels);
        int changed = 0;
        for (int round = 0; round < 120; ++round) {
            // Large triangles across the view, and small ones whose short rows the wide form
            // pairs; some reach past the view's edges.
            const bool small = round % 3 == 2;
            const float cx = random.uniform(-20, 340), cy = random.uniform(-20, 260);
            const float extent = small ? 8 : 400;
            raster::Corner c[3];
            for (raster::Corner& k : c) {
                k = pictureCorner(random, cx + random.uniform(-extent, extent) / 2,
                                  cy + random.uniform(-extent, extent) / 2, round % 2 ? 0 : 30);
            }
            orderCorners(c);
            raster::SpanSetup setup{};
            if (!raster::scalar::setUpTextured(c[0], c[1], c[2], setup)) continue;
            TestView plain(320, 240), wide(320, 240);
            for (size_t i = 0; i < plain.cells.size(); ++i) {
                plain.cells[i] = wide.cells[i] = {random.next(), random.next() & 0x00FFFFFF};
            }
            const std::vector<model::Cell> before = plain.cells;
            for (int h = 0; h < setup.halfCount; ++h) {
                raster::Span p = raster::spanOf(setup, h, texels.data(), palette);
                raster::Span w = p;
                raster::scalar::spanTexturedKeyed(*plain.view, p);
                raster::avx2::spanTexturedKeyed(*wide.view, w);
                ASSERT_EQ(std::memcmp(&p.half, &w.half, sizeof p.half), 0)
                    << t.what << " round " << round << ": the records walked apart";
            }
            for (size_t i = 0; i < plain.cells.size(); ++i) {
                ASSERT_EQ(wide.cells[i].depth, before[i].depth)
                    << t.what << " round " << round << " cell " << i << ": depth written";
                ASSERT_EQ(wide.cells[i].colour, plain.cells[i].colour)
                    << t.what << " round " << round << " cell " << i << " (" << i % 320 << ", "
                    << i / 320 << ")";
                changed += wide.cells[i].colour != before[i].colour;
            }
        }
        switch (t.draws) {
            case Draws::kNothing:
                EXPECT_EQ(changed, 0) << t.what << ": a texture of holes draws nothing";
                break;
            case Draws::kLittle:
                EXPECT_GT(changed, 0) << t.what << ": the triangles should draw";
                break;
            case Draws::kMuch:
                EXPECT_GT(changed, 10000) << t.what << ": the triangles should draw";
                break;
        }
    }
}

#endif

}  // namespace
