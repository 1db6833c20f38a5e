#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scenes/finale.h"

namespace {

namespace finale = scenes::finale;

TEST(Finale, EmergesFromWhiteAndNeverRunsBackwards) {
    std::vector<uint32_t> picture(76800);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i) & 0x00FFFFFF;
    std::vector<uint32_t> frame(76800, 0x00123456);
    finale::state = {0, 0};
    finale::begin(frame.data(), 15270);
    EXPECT_EQ(finale::state.lastTick, 15270u);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFFFFFFFFu), 76800) << "white, top byte too";

    // No tick before the first frame: weight 0 is black.
    EXPECT_TRUE(finale::drawFrame(frame.data(), picture.data()));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), 76800);

    // One tick: near white, blue 254 and the others 253 plus a trace of the picture.
    finale::tick();
    finale::drawFrame(frame.data(), picture.data());
    EXPECT_EQ(frame[0], 0xFDFDFDFEu);
    EXPECT_EQ(frame[76799], 0xFDFDFDFEu) << "bytes below 256 add floor(p / 256) = 0";

    // Slow frames count several ticks at once: weights skip forward, never back.
    uint32_t lastWeight = finale::state.fadeCount;
    for (int ticks : {3, 0, 1, 40, 7, 100, 90, 30, 5}) {
        for (int i = 0; i < ticks; ++i) finale::tick();
        const std::vector<uint32_t> before = frame;
        const bool drew = finale::drawFrame(frame.data(), picture.data());
        ASSERT_GE(finale::state.fadeCount, lastWeight);
        lastWeight = finale::state.fadeCount;
        if (lastWeight <= 255) {
            ASSERT_TRUE(drew);
            // The blue byte of a pixel the picture has at 0: floor(255 (256 - f) / 256).
            ASSERT_EQ(frame[0] & 0xFF, 255 * (256 - lastWeight) / 256) << lastWeight;
        } else {
            ASSERT_FALSE(drew) << "past 255 the last fade step stays";
            ASSERT_EQ(frame, before);
        }
    }
    EXPECT_GT(lastWeight, 255u);
}

TEST(Finale, LastWeightIsThePictureAt255Over256) {
    const std::vector<uint32_t> picture(76800, 0x00FF8040);
    std::vector<uint32_t> frame(76800);
    finale::state = {0, 255};
    ASSERT_TRUE(finale::drawFrame(frame.data(), picture.data()));
    // 254, 127, 63 from the picture; white adds floor(255 / 256) = 0 to blue and 0 elsewhere.
    EXPECT_EQ(frame[500], 0x00FE7F3Fu);
}

}  // namespace
