// The vector forms of the 2D scenes' inner loops against their scalar twins, on random inputs:
// the same bytes out.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/frame.h"
#include "base/vector_forms.h"
#include "scenes/drift.h"
#include "scenes/ripple_field.h"

namespace {

using namespace scenes;

std::vector<uint32_t> randomPixels(std::mt19937& random, size_t count) {
    std::vector<uint32_t> v(count);
    // All four bytes vary, the top one included: the routines treat it like the others.
    for (uint32_t& p : v) p = random();
    return v;
}

TEST(SpriteRows, EveryFormBlendsTheBytesOfTheScalarOne) {
    // A fixed seed makes any failing round repeat.
    std::mt19937 random(5);
    using Form = void (*)(uint32_t*, const uint32_t*, size_t, size_t, const int32_t*, int);
    std::vector<std::pair<const char*, Form>> forms;
#if defined(LOCKSTEP_HAVE_SSE2)
    forms.push_back({"sse2", drift::sse2::blendSpriteRow});
#endif
#if defined(LOCKSTEP_HAVE_AVX2)
    // SSE2 is added whenever it was compiled in, but AVX2 only when this processor also runs it.
    if (base::runsForm(base::VectorForm::kAvx2))
        forms.push_back({"avx2", drift::avx2::blendSpriteRow});
#endif
    if (forms.empty()) GTEST_SKIP() << "no vector form on this processor";
    for (int round = 0; round < 600; ++round) {
        // An image with black pixels among lit ones, and a short one whose end is clamped.
        const size_t count = round % 7 == 0 ? 50 : 120 * 180;
        std::vector<uint32_t> image = randomPixels(random, count);
        for (uint32_t& p : image)
            if (random() % 3 == 0) p = 0;
        // Widths of 0 to 320, including 0 and widths that are not a multiple of any vector width.
        const int n = static_cast<int>(random() % 321);
        std::vector<int32_t> offsets(n);
        int32_t offset = 0;
        // The offsets never decrease and step by 0, 1 or 2, so texels repeat and get skipped as
        // they do when scaling.
        for (int32_t& o : offsets) {
            o = offset;
            offset += static_cast<int32_t>(random() % 3);
        }
        const size_t index = random() % (120 * 88);
        const std::vector<uint32_t> frame = randomPixels(random, n);
        std::vector<uint32_t> want = frame;
        // The scalar result is the reference; every vector form must match it byte for byte.
        drift::scalar::blendSpriteRow(want.data(), image.data(), index, count - 1, offsets.data(),
                                      n);
        for (const auto& [name, form] : forms) {
            std::vector<uint32_t> got = frame;
            form(got.data(), image.data(), index, count - 1, offsets.data(), n);
            ASSERT_EQ(got, want) << name << " round " << round << " width " << n;
        }
    }
}

TEST(DrawSprite, SkippingTheBlackEndsOfRowsChangesNothing) {
    std::mt19937 random(6);
    for (int round = 0; round < 300; ++round) {
        // A lit blob somewhere in each row, black around it; the rows past 88 random.
        std::vector<uint32_t> image(120 * 180, 0);
        for (int y = 0; y < 180; ++y) {
            const int from = static_cast<int>(random() % 120);
            // to lies between from and 120, so a row's lit run may be empty or reach the right
            // edge.
            const int to = from + static_cast<int>(random() % (121 - from));
            for (int x = from; x < to; ++x) image[y * 120 + x] = random() & 0x00FFFFFF;
        }
        drift::SpriteImage plain{image.data(), image.size()};
        std::vector<uint8_t> litFrom, litTo;
        drift::SpriteImage ranged = plain;
        // findLitColumns fills one lit-column range per row. The ranged copy points at those
        // ranges while the plain copy has none.
        drift::findLitColumns(ranged, litFrom, litTo);
        ranged.litFrom = litFrom.data();
        ranged.litTo = litTo.data();
        ranged.litRowCount = static_cast<int>(litFrom.size());
        // The centres run from -90 to 409 and from -80 to 319, so many sprites are clipped or lie
        // off-screen. Sizes run from 1×1 up to 300×250.
        const int cx = static_cast<int>(random() % 500) - 90;
        const int cy = static_cast<int>(random() % 400) - 80;
        const int w = static_cast<int>(random() % 300) + 1;
        const int h = static_cast<int>(random() % 250) + 1;
        std::vector<uint32_t> want = randomPixels(random, 76800);
        std::vector<uint32_t> got = want;
        // The same random frame goes through both images. Any pixel that differs means the skipped
        // black ends held a lit texel.
        drift::drawSprite(want.data(), plain, cx, cy, w, h);
        drift::drawSprite(got.data(), ranged, cx, cy, w, h);
        ASSERT_EQ(got, want) << "round " << round << " at " << cx << "," << cy << " size " << w
                             << " x " << h;
    }
}

TEST(RippleCompositions, EightAtATimeGiveTheBytesOfTheScalarForms) {
    if (!base::runsForm(base::VectorForm::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        RippleField field{};
        for (int d = 0; d < 256; ++d) {
            // Strengths lie in -42..42 and brightness is any byte. The field's other members stay
            // zero from the value initialisation.
            field.strength[d] = static_cast<int8_t>(static_cast<int>(random() % 85) - 42);
            field.brightness[d] = static_cast<uint8_t>(random());
        }
        // Records as both entries build them, and random ones over the whole range.
        std::vector<RippleRecord> table;
        // Every third round fills the table with random records: any distance and offsets in
        // -79..79.
        if (round % 3 == 2) {
            table.resize(base::kFramePixels);
            for (RippleRecord& r : table) {
                r = {static_cast<uint8_t>(random()),
                     static_cast<int8_t>(static_cast<int>(random() % 159) - 79),
                     static_cast<int8_t>(static_cast<int>(random() % 159) - 79)};
            }
        } else {
            // The other rounds build the table as the scenes do, alternating the two arguments,
            // with no map passed.
            buildRippleTable(table, round % 3 == 0 ? 60 : 160, nullptr);
        }
        const std::vector<uint32_t> old = randomPixels(random, base::kFramePixels);

        // The picture ripple reads a plane with a border wide enough for entry 2's table.
        if (round % 3 == 0) {
            // The plane is 512 wide and 240 + 48 rows tall. The picture starts 24 rows and 24
            // columns in, so offsets reaching out of the 320×240 area stay inside the plane.
            const size_t stride = 512, border = 24;
            std::vector<uint32_t> plane = randomPixels(random, stride * (240 + 2 * border));
            const uint32_t* picture = plane.data() + border * stride + border;
            std::vector<uint32_t> want = old, got = old;
            scalar::composePicture(table.data(), field, picture, stride, want.data());
            avx2::composePicture(table.data(), field, picture, stride, got.data());
            ASSERT_EQ(got, want) << "picture, round " << round;
        }

        // The contour ripples sample inside the picture's bounds only: a full picture, a small
        // one and none.
        const std::vector<uint32_t> whot = randomPixels(random, 512 * 422);
        const std::vector<uint32_t> overlay = randomPixels(random, base::kFramePixels);
        // A full 512×422 warp image, a smaller 300×200 one and none at all. The scalar and AVX2
        // forms must handle all three the same way.
        for (const WarpImage warp : {WarpImage{whot.data(), 512, 422},
                                     WarpImage{whot.data(), 300, 200}, WarpImage{nullptr, 0, 0}}) {
            std::vector<uint32_t> want = old, got = old;
            scalar::composeContour(table.data(), field, warp, overlay.data(), want.data());
            avx2::composeContour(table.data(), field, warp, overlay.data(), got.data());
            ASSERT_EQ(got, want) << "contour, round " << round << ", picture " << warp.width;
        }
    }
}

}  // namespace
