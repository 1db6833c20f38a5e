#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/frame.h"
#include "effects/pixel_variants.h"
#include "effects/pixels.h"

namespace {

using base::kFramePixels;

// One whole frame's worth of a single pixel value.
std::vector<uint32_t> filled(uint32_t pixel) {
    return std::vector<uint32_t>(kFramePixels, pixel);
}

// A fixed seed gives every run the same pixels, so a failure repeats.
std::vector<uint32_t> randomPixels(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(count);
    for (auto& p : v) p = rng();
    return v;
}

struct BlendCase {
    uint32_t first, second, weight, want;
    const char* why;
};
// In these cases, only the weight's low 8 bits count: 256 and 512 act as 0, and 257 acts as 1.
// Weight 0 gives black whatever the inputs. In the 252 row each product is floored: 64 × 252 / 256
// = 63, and 32 × 252 / 256 = 31.5 becomes 0x1F.
const BlendCase kBlendCases[] = {
    {0x00FFFFFF, 0x00FFFFFF, 0, 0x00000000, "weight 0 is black whatever the inputs"},
    {0xFFFFFFFF, 0xFFFFFFFF, 128, 0xFDFDFDFE, "two white frames: blue 127 + 127, others 127 + 126"},
    {0x00000000, 0xFFFFFFFF, 1, 0xFDFDFDFE,
     "weight 1 is nearly all second frame, blue one step more"},
    {0xFFFFFFFF, 0xFFFFFFFF, 255, 0xFEFEFEFE,
     "weight 255: 254 from the first, blue's 1/256 adds 0"},
    {0xFFFFFFFF, 0x00000000, 255, 0xFEFEFEFE, "first frame scaled by 255/256"},
    {0x00FFFFFF, 0x00FFFFFF, 256, 0x00000000, "256 counts as 0"},
    {0x00FFFFFF, 0x00FFFFFF, 512, 0x00000000, "512 counts as 0"},
    {0x00804020, 0x00000000, 252, 0x007E3F1F, "each product is floored: 128*252/256 = 126"},
    {0xFFFFFFFF, 0xFFFFFFFF, 257, 0xFDFDFDFE, "257 counts as 1"},
};

TEST(BlendFrames, FollowsTheWeightRule) {
    for (const BlendCase& c : kBlendCases) {
        const auto first = filled(c.first);
        const auto second = filled(c.second);
        // The output starts as 0x12345678, so an unwritten pixel cannot pass. Checking the front
        // and back pixels shows that both ends of the frame were written.
        auto out = filled(0x12345678);
        effects::blendFrames(first.data(), second.data(), out.data(), c.weight);
        EXPECT_EQ(out.front(), c.want) << c.why;
        EXPECT_EQ(out.back(), c.want) << c.why;
    }
}

TEST(BlendFrames, OutputMayBeTheSecondFramesSurface) {
    // The ripple's cross-fade writes into the surface while reading the picture and a copy.
    auto surface = filled(0x00404040);
    const auto picture = filled(0x00FF0000);
    // The surface's old pixels are read only through this copy, which is taken before the surface
    // is overwritten.
    const auto saved = surface;
    effects::blendFrames(picture.data(), saved.data(), surface.data(), 64);
    EXPECT_EQ(surface[100], 0x006E2F30u);  // red 63 + 47, green 47, blue 48
}

struct FadeCase {
    uint32_t pixel, colour, weight, want;
    const char* why;
};
// The same low-8-bit weight rule holds: weight 0 gives black even towards white. In the 255 row
// the source's top byte is 0 and the colour adds nothing there. At weight 128 the colour alone
// supplies 126 in the top byte.
const FadeCase kFadeCases[] = {
    {0x00C8C8C8, 0x00000000, 252, 0x00C4C4C4, "fade to black: 200 -> 196"},
    {0x00C8C8C8, 0x00000000, 4, 0x00030303, "fade to black: 200 -> 3"},
    {0x00000000, 0xFFFFFFFF, 1, 0xFDFDFDFE, "near white: blue 254, others 253"},
    {0x00FFFFFF, 0x00000000, 0, 0x00000000, "weight 0 is black whatever the colour"},
    {0x00FFFFFF, 0xFFFFFFFF, 0, 0x00000000, "even towards white"},
    {0x00FFFFFF, 0xFFFFFFFF, 255, 0x00FEFEFE, "source at 255/256; the colour adds nothing"},
    {0xFF806040, 0xFFFFFFFF, 256, 0x00000000, "256 counts as 0"},
    {0xFF806040, 0xFFFFFFFF, 512, 0x00000000, "512 counts as 0"},
    {0x00FFFFFF, 0xFFFFFFFF, 128, 0x7EFDFDFE, "half way to white; top byte only the colour's 126"},
};

TEST(FadeToColour, FollowsTheWeightRule) {
    for (const FadeCase& c : kFadeCases) {
        const auto source = filled(c.pixel);
        auto out = filled(0x12345678);
        effects::fadeToColour(source.data(), c.colour, out.data(), c.weight);
        EXPECT_EQ(out.front(), c.want) << c.why;
        EXPECT_EQ(out.back(), c.want) << c.why;
    }
}

// Levels run from 63 down to 1, as in the program's fade-out. Every 997th pixel is checked, all
// four bytes including the top one, against byte × 4 × level / 256 floored. At level 63, 200
// becomes 196, matching the first fade row.
TEST(FadeToColour, FadeOutStepsMatchTheSavedFrameScaled) {
    // Each step of the program's fade-out scales the saved frame by 4 * level / 256.
    const auto saved = randomPixels(kFramePixels, 7);
    std::vector<uint32_t> out(kFramePixels);
    for (uint32_t level = 63; level >= 1; --level) {
        effects::fadeToColour(saved.data(), 0, out.data(), 4 * level);
        for (size_t i = 0; i < out.size(); i += 997) {
            for (int c = 0; c < 4; ++c) {
                const uint32_t byte = (saved[i] >> (8 * c)) & 0xFF;
                ASSERT_EQ((out[i] >> (8 * c)) & 0xFF, byte * 4 * level / 256)
                    << "level " << level << " pixel " << i << " byte " << c;
            }
        }
    }
}

TEST(Darken, SubtractsWithoutWrappingAndOnlyInsideTheWindow) {
    // The plane is 241 rows of kPlaneRowBytes, filled with 3. The window covers only the first 240
    // rows and the first 1280 bytes of each row, so the extra row and each row's tail must keep 3.
    std::vector<uint8_t> plane(effects::kPlaneRowBytes * 241, 3);
    plane[0] = 200;
    // 10 + 256 = 266; keeping only the low byte leaves 10, so 200 becomes 190.
    effects::darkenWindow(plane.data(), 10 + 256);  // only the low byte counts
    EXPECT_EQ(plane[0], 190);
    EXPECT_EQ(plane[1], 0) << "3 - 10 stops at 0";
    EXPECT_EQ(plane[effects::kWindowRowBytes - 1], 0);
    EXPECT_EQ(plane[effects::kWindowRowBytes], 3) << "beyond the 1280-byte row";
    EXPECT_EQ(plane[effects::kPlaneRowBytes * 239 + 1279], 0) << "last row, last byte";
    EXPECT_EQ(plane[effects::kPlaneRowBytes * 240], 3) << "row 240 is outside";

    // The block has 8 spare bytes past kSpriteImageBytes, so a write past the end shows up as a
    // changed 100.
    std::vector<uint8_t> block(effects::kSpriteImageBytes + 8, 100);
    block[5] = 3;
    effects::darkenBlock(block.data(), 10);
    EXPECT_EQ(block[0], 90);
    EXPECT_EQ(block[5], 0);
    EXPECT_EQ(block[effects::kSpriteImageBytes - 1], 90);
    EXPECT_EQ(block[effects::kSpriteImageBytes], 100) << "one past the block";
    // 256 + 50 leaves 50 and the third argument limits the image to 3 bytes: byte 2 goes from 90
    // to 40, and byte 3 keeps 90.
    effects::darkenBlock(block.data(), 256 + 50, 3);
    EXPECT_EQ(block[2], 40);
    EXPECT_EQ(block[3], 90) << "a smaller image darkens only its own bytes";
}

// Each colour byte becomes byte × 210 / 256, floored: 255 → 209 (0xD1), 128 → 105, 64 → 52 and 1 →
// 0, with the top byte cleared. Only the low 8 bits of the count are used, so 259 dims 3 pixels
// and 256 dims none.
TEST(DimSpan, ScalesByTwoTenOver256AndClearsTheTopByte) {
    std::vector<uint32_t> span(300, 0xFFFFFFFF);
    effects::dimSpan(span.data() + 1, 5);
    EXPECT_EQ(span[0], 0xFFFFFFFFu);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(span[i], 0x00D1D1D1u) << "255 -> 209";
    EXPECT_EQ(span[6], 0xFFFFFFFFu);

    span.assign(300, 0x00804001);
    effects::dimSpan(span.data(), 256 + 3);  // only the low 8 bits count
    EXPECT_EQ(span[2], 0x00693400u);         // 128 -> 105, 64 -> 52, 1 -> 0
    EXPECT_EQ(span[3], 0x00804001u);
    effects::dimSpan(span.data() + 10, 256);  // a count of 0 touches nothing
    EXPECT_EQ(span[10], 0x00804001u);
}

// Odd lengths exercise the scalar tails of the vector loops as well as their bodies.
TEST(PixelVariants, VectorFormsGiveTheScalarBytes) {
#if defined(LOCKSTEP_HAVE_SSE2)
    // The full frame and 1283 run both the vector bodies and their tails. Lengths 1, 3 and 5 are
    // shorter than one vector step in either form.
    const size_t sizes[] = {kFramePixels, 1, 3, 5, 1283};
    for (size_t n : sizes) {
        const auto a = randomPixels(n, 1 + static_cast<uint32_t>(n));
        const auto b = randomPixels(n, 2 + static_cast<uint32_t>(n));
        std::vector<uint32_t> want(n), got(n);
        // 0x12345 checks that both forms drop the weight's high bits in the same way.
        for (uint32_t weight : {0u, 1u, 2u, 127u, 128u, 129u, 254u, 255u, 256u, 0x12345u}) {
            effects::scalar::blendFrames(a.data(), b.data(), want.data(), weight, n);
            effects::sse2::blendFrames(a.data(), b.data(), got.data(), weight, n);
            ASSERT_EQ(want, got) << "blend, n " << n << " weight " << weight;
            for (uint32_t colour : {0u, 0xFFFFFFFFu, 0x00FFFFFFu, 0x80C0407Fu}) {
                effects::scalar::fadeToColour(a.data(), colour, want.data(), weight, n);
                effects::sse2::fadeToColour(a.data(), colour, got.data(), weight, n);
                ASSERT_EQ(want, got) << "fade, n " << n << " weight " << weight;
            }
        }
        // Each form dims its own copy of the same pixels in place, so the two results can be
        // compared whole.
        auto w = a, g = a;
        effects::scalar::dimPixels(w.data(), n);
        effects::sse2::dimPixels(g.data(), n);
        ASSERT_EQ(w, g) << "dim, n " << n;
        for (uint32_t amount : {0u, 1u, 37u, 255u, 256u + 9u}) {
            // The byte buffer is 4n − 1 long, so its length is never a whole number of pixels; n =
            // 1 gives 3 bytes, all of them tail.
            std::vector<uint8_t> wb(reinterpret_cast<const uint8_t*>(a.data()),
                                    reinterpret_cast<const uint8_t*>(a.data()) + 4 * n - 1);
            auto gb = wb;
            effects::scalar::subtractBytes(wb.data(), amount, wb.size());
            effects::sse2::subtractBytes(gb.data(), amount, gb.size());
            ASSERT_EQ(wb, gb) << "subtract, n " << n << " amount " << amount;
        }
    }
#else
    // The vector forms are compiled only when LOCKSTEP_HAVE_SSE2 is defined, so without it there
    // is nothing to compare against the scalar results.
    GTEST_SKIP() << "no vector forms on this processor";
#endif
}

}  // namespace
