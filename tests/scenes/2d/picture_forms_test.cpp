/*
 * Checks how the picture helpers sort images by form and copy a colour picture into a 320 x 240
 * frame. bytePlane hands back the image's own byte buffer only when that buffer holds one byte for
 * each pixel of the asked size, and nullptr for colour, wrong-width, over-claimed or empty images.
 * isTruecolour picks out four-byte pictures. In the cases shown, fitTruecolour copies what
 * overlaps, leaves black elsewhere, and returns true only for an exact 320 x 240 colour picture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scenes/picture_forms.h"
#include "synthetic.h"

namespace {

using namespace scenes2d_test;

TEST(PictureForms, PlanesAndTruecolourAreToldApart) {
    const assets::Image map = grey(320, 240, [](int x, int) { return static_cast<uint8_t>(x); });
    const assets::Image colour = truecolour(320, 240, [](int, int) { return 0x00FF0000u; });
    const assets::Image narrow = grey(319, 240, [](int, int) { return 1; });
    assets::Image lying = map;  // claims more rows than its plane holds
    lying.height = 480;
    const assets::Image missing{};

    // The result is the image's own buffer, not a copy.
    EXPECT_EQ(scenes::bytePlane(map, 320, 240), map.pixels.data());
    EXPECT_EQ(scenes::bytePlane(colour, 320, 240), nullptr) << "four bytes a pixel";
    EXPECT_EQ(scenes::bytePlane(narrow, 320, 240), nullptr);
    // The image claims 480 rows, but its plane only holds bytes for 240, so it is rejected.
    EXPECT_EQ(scenes::bytePlane(lying, 320, 480), nullptr);
    EXPECT_EQ(scenes::bytePlane(missing, 320, 240), nullptr);

    EXPECT_TRUE(scenes::isTruecolour(colour));
    EXPECT_FALSE(scenes::isTruecolour(map));
    EXPECT_FALSE(scenes::isTruecolour(missing));
}

TEST(PictureForms, FitShowsWhatOverlapsAndBlackElsewhere) {
    // The output starts out non-black, so the grey case below shows that every pixel was really
    // written black.
    std::vector<uint32_t> out(320 * 240, 0x00ABCDEF);
    const assets::Image big =
        truecolour(400, 300, [](int x, int y) { return uint32_t(y * 400 + x); });
    // A larger picture returns false, yet it still fills the frame. Pixel (319, 239) is read at
    // the picture's row stride of 400, which gives 239 * 400 + 319 = 95919.
    EXPECT_FALSE(scenes::fitTruecolour(big, 320, 240, out.data()));
    EXPECT_EQ(out[239 * 320 + 319], uint32_t(239 * 400 + 319)) << "rows keep the picture's stride";

    const assets::Image map = grey(320, 240, [](int, int) { return 200; });
    EXPECT_FALSE(scenes::fitTruecolour(map, 320, 240, out.data()));
    for (uint32_t p : out) ASSERT_EQ(p, 0u) << "an 8-bit picture is not read as colour";

    const assets::Image exact = truecolour(320, 240, [](int, int) { return 0x00102030u; });
    // Only an exact size match returns true.
    EXPECT_TRUE(scenes::fitTruecolour(exact, 320, 240, out.data()));
    EXPECT_EQ(out[12345], 0x00102030u);
}

}  // namespace
