// The fixed-point formats and the depth value that the transform, the clipper and the
// rasterizers share.
#include "base/fixed.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Fix16, TruncatesTowardZeroAndMapsOutOfRangeToOneConstant) {
    struct Case {
        float v;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, 0x10000, "one"},
        {-1.5f, -0x18000, "negative values keep their sign"},
        {0.9999f, 0xFFF9, "the full-channel clamp"},
        {0.00001f, 0, "below one unit truncates to 0"},
        {-0.00001f, 0, "truncation is toward zero on the negative side too"},
        {32767.99f, 0x7FFFFD80, "just inside the upper limit"},
        {-32767.5f, -0x7FFF8000, "just inside the lower limit"},
        {32768.0f, 0x7FFF0000, "the upper limit itself is out of range"},
        {-32768.0f, 0x7FFF0000, "the lower limit maps to the same positive constant"},
        {std::numeric_limits<float>::infinity(), 0x7FFF0000, "infinity"},
        {std::numeric_limits<float>::quiet_NaN(), 0x7FFF0000, "NaN"},
    };
    // The label after << names the failing row, since every case runs in the same test.
    for (const Case& c : cases) EXPECT_EQ(base::fix16FromFloat(c.v), c.want) << c.why;
}

// Both exact values here equal 0x7FFF0000 divided by the depth: 1.0 gives 0x7FFF0000 and 2048
// gives 32767 × 32. Depths below 1.0, such as 0.5, stay at the 1.0 value instead of growing past
// it.
TEST(DepthValue, GrowsTowardTheCameraAndSpansTheDepthRange) {
    EXPECT_EQ(base::depthValue(1.0f), 0x7FFF0000u);
    EXPECT_EQ(base::depthValue(2048.0f), 32767u * 32u);
    EXPECT_GT(base::depthValue(10.0f), base::depthValue(10.5f));
    EXPECT_EQ(base::depthValue(0.5f), 0x7FFF0000u) << "nearer than near: held at the nearest";
}

// The ceiling is taken in whole units of 65536, with negatives kept negative: −1.5 gives −1, not a
// large positive column.
TEST(Fix16, CeilingIsTheFirstWholeValueAtOrAfterAPosition) {
    struct Case {
        int32_t v, want;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "a whole value is its own ceiling"},
        {0x30000, 3, "three"},
        {0x30001, 4, "one unit past three reaches four"},
        {0x3FFFF, 4, "just below four"},
        {-0x8000, 0, "minus a half: the first column is 0"},
        {-0x18000, -1, "minus one and a half stays negative, not a column far right"},
        {base::kFix16OutOfRange, 0x7FFF, "the out-of-range constant is a whole value"},
    };
    for (const Case& c : cases) EXPECT_EQ(base::fix16Ceil(c.v), c.want) << c.why;
}

// Overflow wraps modulo 2^32. For example, 0x40000000 × 4 = 2^32 wraps to 0, which is also what
// four wrapped adds of that step give.
TEST(Fix16, StepsWrapLikeThe32BitRegisters) {
    EXPECT_EQ(base::wrapAdd(0x7FFFFFFF, 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(base::wrapAdd(-0x10000, 0x18000), 0x8000);
    EXPECT_EQ(base::wrapMul(0x40000000, 4), 0) << "n adds of a step are one add of n times it";
    EXPECT_EQ(base::wrapMul(-0x100, 3), -0x300);
}

// The column is bits 16 to 23 of u and the row is bits 16 to 23 of v, with the index row × 256 +
// column. For example, 0x00058000 and 0x00030000 give 0x0305, and any bits above bit 23 are
// dropped.
TEST(TexelCoordinates, ColumnAndRowWrapAt256) {
    struct Case {
        uint32_t u, v, want;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, "the first texel"},
        {0x00058000, 0x00030000, 0x0305, "column 5, row 3; fractions dropped"},
        {0x00FFFFFF, 0x00FFFFFF, 0xFFFF, "the last texel"},
        {0x01050000, 0x7F030000, 0x0305, "carries above the coordinate wrap"},
        {0xFFFF0000, 0xFFFF0000, 0xFFFF, "minus one is the last column and row"},
    };
    for (const Case& c : cases) EXPECT_EQ(base::texelIndex(c.u, c.v), c.want) << c.why;
    // texelOf takes the same bits 16 to 23 of a single coordinate.
    EXPECT_EQ(base::texelOf(0x12345678), 0x34u);
}

// The 8.8 format: 256 shifted left by 8 is 0x10000, and 0x1234 splits into whole 0x12 and fraction
// 0x34.
TEST(Fix8, SplitsIntoWholeAndFraction) {
    EXPECT_EQ(base::fix8FromInt(256), 0x10000u);
    EXPECT_EQ(base::fix8Whole(0x1234), 0x12u);
    EXPECT_EQ(base::fix8Fraction(0x1234), 0x34u);
}

}  // namespace
