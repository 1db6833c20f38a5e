// The loading screen: the picture, the six progress blocks, and the built-in picture that
// stands in for a "load.png" of the wrong form.
#include "show/loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/fresh_clock.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "support/backend/stand_in.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Every pixel a different mix of index and colour, so a block copied from the wrong place or
// through the wrong palette shows.
assets::Image makePicture(int width, int height, bool withPalette, int bytesPerPixel = 1) {
    assets::Image image{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    if (withPalette) {
        for (uint32_t i = 0; i < 256; ++i)
            image.palette.push_back(0x00010000u * i ^ 0x00000B07u * i);
    }
    image.pixels.resize(static_cast<size_t>(width) * height * bytesPerPixel);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320 * 13);
    return image;
}

// The loading sequence as the program flow drives it, with the cave's set-up drawing over
// the picture before the redraw.
void runLoadingSequence() {
    show::showLoadingPicture();
    show::progressBlock();
    uint32_t* frame = runtime::lockFrame();
    for (int i = 0; i < kWidth * kHeight; ++i) frame[i] = 0x00ABCDEF;
    show::redrawLoadingPicture();
    show::progressRow = show::kFirstProgressRow;
    for (int block = 0; block < 6; ++block) show::progressBlock();
}

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        display.reset();
        stand = &standin::install();
        runtimetest::freshClock();
        display = std::make_unique<standin::Display>(*stand);
        std::fill(display->pixels(), display->pixels() + kWidth * kHeight, 0xDEADBEEF);
        runtime::attachFrameSurface(display->surface());
        show::progressRow = show::kFirstProgressRow;
    }
    void TearDown() override {
        runtime::attachFrameSurface(nullptr);
        display.reset();
        assets::clearImage(show::loadingImage);
    }
    uint32_t pixel(int x, int y) const { return display->pixels()[y * kWidth + x]; }
    bool inBlock(int x, int y) const {
        return x >= 309 && x <= 317 && y >= 15 && y < 15 + 6 * 14 && (y - 15) % 14 < 9;
    }
    standin::Backend* stand = nullptr;
    std::unique_ptr<standin::Display> display;
};

TEST_F(LoadingTest, SixBlocksCopiedFromThePicturesTopEdge) {
    show::loadingImage = makePicture(kWidth, kHeight, true);
    runLoadingSequence();
    const assets::Image& image = show::loadingImage;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int sourceY = y;
            if (inBlock(x, y)) sourceY = 1 + (y - 15) % 14;
            ASSERT_EQ(pixel(x, y), image.palette[image.pixels[sourceY * kWidth + x]])
                << "x " << x << " y " << y;
        }
    }
    EXPECT_EQ(show::progressRow, 15 + 6 * 14);
    EXPECT_EQ(stand->presents, 1 + 1 + 6);
    EXPECT_EQ(stand->unlocks, stand->presents);
}

TEST_F(LoadingTest, PicturesOfTheWrongFormGiveTheBuiltInScreen) {
    struct Case {
        assets::Image image;
        const char* why;
    } const kCases[] = {
        {assets::Image{}, "no picture (load.png missing)"},
        {makePicture(300, 240, true), "narrower than the frame"},
        {makePicture(320, 200, true), "shorter than the frame"},
        {makePicture(320, 240, false), "grey, without a palette"},
        {makePicture(320, 240, false, 4), "true colour"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        SetUp();
        show::loadingImage = c.image;
        EXPECT_NE(&show::loadingPicture(), &show::loadingImage);
        runLoadingSequence();
        // A plain screen: one colour except the marker at the top and the six blocks below it,
        // each a copy of the marker.
        const uint32_t background = pixel(0, 0);
        bool markerDiffers = false;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (inBlock(x, y)) {
                    ASSERT_EQ(pixel(x, y), pixel(x, 1 + (y - 15) % 14)) << x << "," << y;
                } else if (x >= 309 && x <= 317 && y >= 1 && y <= 9) {
                    markerDiffers |= pixel(x, y) != background;
                } else {
                    ASSERT_EQ(pixel(x, y), background) << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(markerDiffers);
        EXPECT_LT(background & 0xFF, 0x40u) << "a dark screen";
    }
}

TEST_F(LoadingTest, APictureOfTheRightFormIsUsed) {
    show::loadingImage = makePicture(kWidth, kHeight, true);
    EXPECT_EQ(&show::loadingPicture(), &show::loadingImage);
}

TEST_F(LoadingTest, BlocksOutsideTheFrameAreNotDrawn) {
    const assets::Image picture = makePicture(kWidth, kHeight, true);
    for (int32_t row : {-5, 232, 1000}) {
        SetUp();
        show::progressRow = row;
        show::drawProgressBlock(picture.pixels.data(), picture.palette.data());
        EXPECT_EQ(show::progressRow, row + 14);
        for (int i = 0; i < kWidth * kHeight; ++i)
            ASSERT_EQ(display->pixels()[i], 0xDEADBEEF) << row;
    }
    // The lowest row that still fits draws its last line on the frame's last row.
    show::progressRow = 231;
    show::drawProgressBlock(picture.pixels.data(), picture.palette.data());
    EXPECT_EQ(pixel(317, 239), picture.palette[picture.pixels[9 * kWidth + 317]]);
}

}  // namespace
