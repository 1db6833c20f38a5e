/*
 * Drives the ripple scene through its timeline. Before tick 2540, drawFrame cross-fades from the
 * frame that saveFrame kept to the picture, with the weight from crossFadeWeight. From 2540, tick
 * runs a countdown that starts each wave, and it rebuilds the field's tables. After 2870 no new
 * waves start and fadeAmount climbs to 254. drawFrame applies a pending fadeAmount to the picture
 * once and then clears it. SetUp resets the demo generator and fadeAmount so the countdown draws
 * repeat; each test ends with release.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/random.h"
#include "effects/pixels.h"
#include "scenes/ripple.h"
#include "scenes/ripple_field.h"
#include "synthetic.h"

namespace {

using namespace scenes2d_test;
namespace ripple = scenes::ripple;

class RippleScene : public ::testing::Test {
protected:
    void SetUp() override {
        base::resetDemoRandom();
        // setUp is called after this, so each test starts with no pending darkening.
        ripple::state.fadeAmount = 0;
        ripple::setUp(face, 0);
    }
    void TearDown() override { ripple::release(); }

    // The face: distinct, never-black colours.
    assets::Image face = truecolour(320, 240, [](int x, int y) {
        return 0x00200000u + (static_cast<uint32_t>(y) << 8) + static_cast<uint32_t>(x & 0xFF);
    });
    // Must give exactly what the face lambda above gives: red 0x20, green the row, blue the low
    // byte of the column.
    static uint32_t facePixel(int x, int y) {
        return 0x00200000u + (static_cast<uint32_t>(y) << 8) + static_cast<uint32_t>(x & 0xFF);
    }
    std::vector<uint32_t> frame = std::vector<uint32_t>(76800, 0x00808080);
};

TEST_F(RippleScene, CrossFadeWeights) {
    const struct {
        uint32_t tick, weight;
    } cases[] = {{2400, 1},   {2401, 2},   {2470, 128},
                 {2538, 253}, {2539, 255}, {2341, 1},  // a sync anchor set the clock back: no wrap
                 {2600, 255}};
    // Ticks before 2400 hold at weight 1, and ticks after 2539 stay at 255.
    for (const auto& c : cases) EXPECT_EQ(ripple::crossFadeWeight(c.tick), c.weight) << c.tick;
}

TEST_F(RippleScene, CrossFadeStartsAtTheSavedFrameAndEndsAtThePicture) {
    ripple::saveFrame(frame.data());
    ripple::drawFrame(frame.data(), 2400);
    // Weight 1: the picture adds floor(p / 256) = 0; the grey 128 keeps 255/256 (blue) and
    // 254/256 (green, red): 127 each.
    for (uint32_t p : frame) ASSERT_EQ(p, 0x007F7F7Fu);

    ripple::drawFrame(frame.data(), 2539);
    // Weight 255: the picture at 255/256 plus the saved blue at 1/256 (0).
    for (int y = 0; y < 240; y += 7) {
        for (int x = 0; x < 320; x += 3) {
            const uint32_t p = facePixel(x, y);
            uint32_t want = 0;
            // Each of the four bytes is scaled by 255 / 256.
            for (int c = 0; c < 4; ++c) want |= (byteOf(p, c) * 255 / 256) << (8 * c);
            ASSERT_EQ(frame[y * 320 + x], want) << x << "," << y;
        }
    }
}

// Before tick 2540 the countdown does not move, and the seed stays at 255 where setUp left it.
TEST_F(RippleScene, NothingMovesUntilTick2540) {
    for (int i = 0; i < 50; ++i) ripple::tick(2539);
    EXPECT_EQ(ripple::state.countdown, 100);
    EXPECT_EQ(scenes::rippleField.seed, 255);
}

TEST_F(RippleScene, FirstWaveAfterAHundredTicksFromTheCentrePhase) {
    // Quiet while the countdown runs down: S = 0 and I = 255 everywhere.
    for (int i = 0; i < 100; ++i) ripple::tick(2540);
    EXPECT_EQ(ripple::state.countdown, 0);
    for (int d = 0; d < 256; ++d) {
        ASSERT_EQ(scenes::rippleField.ring[d], 0);
        ASSERT_EQ(scenes::rippleField.strength[d], 0);
        ASSERT_EQ(scenes::rippleField.brightness[d], 255);
    }
    // The next tick seeds from ring[0] (0) and draws the next countdown: the generator's first
    // value 1804289383 gives 40 + 33, less the tick's own step.
    ripple::tick(2540);
    EXPECT_EQ(ripple::state.countdown, 72);
    const uint8_t afterOneTick[] = {1, 2, 0, 0};
    for (int d = 0; d < 4; ++d) EXPECT_EQ(scenes::rippleField.ring[d], afterOneTick[d]) << d;
    ripple::tick(2541);
    const uint8_t afterTwoTicks[] = {3, 4, 2, 1, 0};
    for (int d = 0; d < 5; ++d) EXPECT_EQ(scenes::rippleField.ring[d], afterTwoTicks[d]) << d;
    // Tables follow the ring: ring[1] is 4, so strength[1] is ramp entry 4; ring[2] is 2, giving
    // brightness ramp entry 2.
    EXPECT_EQ(scenes::rippleField.strength[1], scenes::rippleField.displacementRamp[4]);
    EXPECT_EQ(scenes::rippleField.brightness[2], scenes::rippleField.brightnessRamp[2]);
}

TEST_F(RippleScene, AfterTick2870NoNewWavesAndTheFadeCapsAt254) {
    ripple::state.countdown = 0;
    // Any tick past 2870 sets the countdown to 9999 so no wave starts; after this one tick
    // fadeAmount is 2.
    ripple::tick(2871);
    EXPECT_EQ(ripple::state.countdown, 9999);
    EXPECT_EQ(ripple::state.fadeAmount, 2u);
    for (int i = 0; i < 200; ++i) ripple::tick(2900);
    EXPECT_EQ(ripple::state.fadeAmount, 254u);
    EXPECT_EQ(ripple::state.countdown, 9999);
}

TEST_F(RippleScene, RestingRipplesShowThePictureThroughTheTrail) {
    ripple::tick(2540);  // builds S = 0, I = 255 from the quiet ring
    std::fill(frame.begin(), frame.end(), 0u);
    ripple::drawFrame(frame.data(), 2540);
    const uint32_t p = facePixel(17, 33);
    uint32_t want = 0;
    // Brightness 255 with no displacement scales each byte by 255 / 256, and mixing over black
    // divides it by 4.
    for (int c = 0; c < 4; ++c) want |= ((byteOf(p, c) * 255 / 256) / 4) << (8 * c);
    EXPECT_EQ(frame[33 * 320 + 17], want);
}

TEST_F(RippleScene, DarkeningIsPermanentAndReachesEveryColumn) {
    ripple::tick(2871);  // fadeAmount 2, tables quiet
    ripple::state.fadeAmount = 0x30;
    for (int n = 0; n < 2; ++n) {
        std::fill(frame.begin(), frame.end(), 0u);
        ripple::drawFrame(frame.data(), 2871);
        // The second pass draws with fadeAmount already 0 but gets the same darkened result, so
        // the darkening changed the stored picture.
        EXPECT_EQ(ripple::state.fadeAmount, 0u) << "applied once, then cleared";
        for (int x : {0, 160, 318, 319}) {
            // Red 0x20 and green (the row) go to 0; blue (the column) loses 0x30.
            const uint32_t blue = x & 0xFF;
            const uint32_t darkened = blue > 0x30 ? blue - 0x30 : 0;
            // Column 318 has blue 318 & 0xFF = 62, which falls to 14, then 14 * 255 / 256 = 13,
            // and 13 / 4 = 3.
            EXPECT_EQ(frame[5 * 320 + x], (darkened * 255 / 256) / 4) << "column " << x;
        }
    }
}

TEST(RippleSceneForms, AMissingPictureRipplesBlack) {
    assets::Image missing{};
    ripple::setUp(missing, 0);
    std::vector<uint32_t> frame(76800, 0x00FFFFFF);
    ripple::saveFrame(frame.data());
    ripple::drawFrame(frame.data(), 2539);
    EXPECT_EQ(frame[1000], 0x00000000u) << "picture black, saved frame at 1/256 blue, 0 else";
    ripple::tick(2540);
    ripple::drawFrame(frame.data(), 2540);
    EXPECT_EQ(frame[1000], 0u);
    ripple::release();

    // A picture of the wrong size shows what fits.
    const assets::Image small = truecolour(100, 50, [](int, int) { return 0x00FF0000u; });
    ripple::setUp(small, 0);
    ripple::drawFrame(frame.data(), 2539);
    // A 100 x 50 red picture sits at the top-left at weight 255: 255 * 255 / 256 = 254 = 0xFE.
    // Outside it the frame is black.
    EXPECT_EQ(frame[49 * 320 + 99], 0x00FE0000u);
    EXPECT_EQ(frame[49 * 320 + 100], 0u);
    EXPECT_EQ(frame[50 * 320 + 0], 0u);
    ripple::release();
}

}  // namespace
