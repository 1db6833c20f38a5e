// The colour-keyed textured spans in both forms on textures with holes, as the show's keyed
// pictures have them: wide patches of the key, where the wide form skips whole groups, narrow
// stripes that split groups, and holes scattered texel by texel. The keyed op writes colour
// words only, so besides matching the plain form, every depth word must stay as it was.
#include <gtest/gtest.h>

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

#if defined(LOCKSTEP_HAVE_AVX2)
TEST(KeyedSpans, HolesOfEveryShapeLeaveTheCellsOfThePlainFormAndEveryDepth) {
    if (!base::runsForm(base::VectorForm::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    const struct {
        const char* what;
        bool (*hole)(int u, int v, uint32_t noise);
        bool drawsSome;
    } textures[] = {
        {"all key", [](int, int, uint32_t) { return true; }, false},
        {"no key", [](int, int, uint32_t) { return false; }, true},
        {"wide patches", [](int u, int v, uint32_t) { return (((u >> 5) ^ (v >> 5)) & 1) != 0; },
         true},
        {"rows of holes", [](int, int v, uint32_t) { return (v >> 3) % 3 == 0; }, true},
        {"one-texel stripes", [](int u, int, uint32_t) { return u % 2 == 0; }, true},
        {"five-texel stripes", [](int u, int, uint32_t) { return u / 5 % 2 == 0; }, true},
        {"scattered", [](int, int, uint32_t noise) { return noise % 2 == 0; }, true},
        {"mostly key", [](int, int, uint32_t noise) { return noise % 16 != 0; }, true},
    };
    TestRandom random(71);
    uint32_t palette[256];
    for (uint32_t& p : palette) p = random.next() & 0x00FFFFFF;
    std::vector<uint8_t> texels(65536);
    for (const auto& t : textures) {
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                const uint32_t noise = random.next();
                // Texel 0 is the key; any other index draws.
                texels[v * 256 + u] =
                    t.hole(u, v, noise) ? 0 : static_cast<uint8_t>(1 + (noise >> 8) % 255);
            }
        }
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
        if (t.drawsSome) {
            EXPECT_GT(changed, 10000) << t.what << ": the triangles should draw";
        } else {
            EXPECT_EQ(changed, 0) << t.what << ": a texture of holes draws nothing";
        }
    }
}

#endif

}  // namespace
