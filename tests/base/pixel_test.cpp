// The kernels that mix two pixels byte by byte: each byte on its own, none carrying into the
// next, the top byte too.
#include "base/pixel.h"

#include <gtest/gtest.h>

namespace {

// One table row: the two input pixels, the expected word and a label for the failure message.
struct KernelCase {
    uint32_t a, b, want;
    const char* why;
};

// Every case fits a + (255 − a) × b / 256 per byte, floored. For 128 over 128 that is 128 + 63 =
// 191, or 0xBF. Since a byte never exceeds 255, the result never carries into the next byte.
TEST(PixelKernels, ScreenOnlyLightens) {
    const KernelCase cases[] = {
        {0x00000000, 0x00FF8040, 0x00FE7F3F, "over black: t x 255 / 256"},
        {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, "white stays white, never past 255"},
        {0x00804020, 0x00000000, 0x00804020, "black lightens nothing"},
        {0x00800000, 0x00800000, 0x00BF0000, "128 over 128: 128 + 127 x 128 / 256"},
        {0x80000000, 0x80000000, 0xBF000000, "the top byte mixes like the others"},
        {0x00000000, 0x00000000, 0x00000000, "0x00RRGGBB in both keeps the top byte 0"},
    };
    for (const KernelCase& c : cases) EXPECT_EQ(base::pixelScreen(c.a, c.b), c.want) << c.why;
}

// Each byte is clamped at 255 on its own. A full byte must not spill into its neighbour, which the
// green and blue rows check.
TEST(PixelKernels, AddSaturatesEachByteAlone) {
    const KernelCase cases[] = {
        {0x00102030, 0x00010203, 0x00112233, "plain sums"},
        {0x00F0F0F0, 0x00202020, 0x00FFFFFF, "each byte held at 255"},
        {0x0000FF00, 0x00000001, 0x0000FF01, "a full green does not carry into red"},
        {0x000000FF, 0x000000FF, 0x000000FF, "a full blue does not carry into green"},
        {0xF0000000, 0x20000000, 0xFF000000, "the top byte saturates too"},
    };
    for (const KernelCase& c : cases) {
        EXPECT_EQ(base::pixelAddSaturated(c.a, c.b), c.want) << c.why;
    }
}

// Each byte is (a + b) / 2 rounded down. For example, 0xFF and 0x01 in the top byte give 0x80.
TEST(PixelKernels, AverageRoundsEachByteDown) {
    const KernelCase cases[] = {
        {0x00FFFFFF, 0x00000000, 0x007F7F7F, "half of 255 rounds down"},
        {0x00010101, 0x00010101, 0x00010101, "two odd bytes keep their low bit"},
        {0x00FF00FF, 0x00FF00FF, 0x00FF00FF, "equal pixels average to themselves"},
        {0x00000100, 0x00000000, 0x00000000, "green's low bit does not fall into blue"},
        {0xFF000000, 0x01000000, 0x80000000, "the top byte too"},
    };
    for (const KernelCase& c : cases) EXPECT_EQ(base::pixelAverage(c.a, c.b), c.want) << c.why;
}

// The 3D cells mix colour words only: the top byte comes out 0 whatever it held.
TEST(PixelKernels, ColourBytesLeaveTheTopByte0) {
    // Both inputs have non-zero top bytes, so the colour-only forms visibly clear it. For example,
    // 0xF0 + 0x20 saturates to 0xFF in red, and (0x10 + 0x60) / 2 = 0x38 in blue.
    const uint32_t a = 0xFFF08010, b = 0x80204060;
    EXPECT_EQ(base::pixelScreen<base::kColourBytes>(a, b), base::pixelScreen(a, b) & 0x00FFFFFFu);
    EXPECT_EQ(base::pixelAddSaturated<base::kColourBytes>(a, b), 0x00FFC070u);
    EXPECT_EQ(base::pixelAverage<base::kColourBytes>(a, b), 0x00886038u);
}

// Red is bits 16 to 23, green bits 8 to 15 and blue bits 0 to 7. The top byte is ignored when
// splitting and is 0 when joining.
TEST(ColourWords, ChannelsSplitAndJoin) {
    EXPECT_EQ(base::rgb(0x12, 0x34, 0x56), 0x00123456u);
    EXPECT_EQ(base::redOf(0xFF123456), 0x12u) << "the top byte is not red";
    EXPECT_EQ(base::greenOf(0xFF123456), 0x34u);
    EXPECT_EQ(base::blueOf(0xFF123456), 0x56u);
}

}  // namespace
