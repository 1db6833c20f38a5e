// The track-time rule every 3D entry uses, and the stepped stretch of the cave's path.
#include <gtest/gtest.h>

#include "scenes/cave.h"
#include "scenes/scene3d.h"

namespace {

using scenes::s3d::trackLengthOf;
using scenes::s3d::trackTime;

// One expectation for trackTime: the entry time T, the track length, the entry's duration, the
// margin kept back from the last key, the exact float expected, and the message shown on failure.
struct TimeCase {
    long double T;
    uint32_t trackLength;
    uint32_t duration;
    double margin;
    float want;
    const char* why;
};

// Before the duration the time runs as T * trackLength / duration, e.g. 1165 * 100 / 2330 = 50;
// from the duration on it is held at trackLength - margin; a track length of 0 gives 0 at any T.
const TimeCase kTimeCases[] = {
    {0.0L, 100, 2330, 0.01, 0.0f, "the entry's start is key 0"},
    {1165.0L, 100, 2330, 0.01, 50.0f, "half the duration is half the path"},
    {2329.5L, 100, 2330, 0.01, static_cast<float>(2329.5L * 100 / 2330),
     "just before the end the time runs freely"},
    {2330.0L, 100, 2330, 0.01, 99.99f, "at the end: one hundredth before the last key"},
    {2400.0L, 100, 2330, 0.01, 99.99f, "a late frame is held at the same point"},
    {1e9L, 100, 2330, 0.01, 99.99f, "however late"},
    {2489.0L, 200, 2489, 0.08, 199.92f, "the lattice keeps 0.08 back"},
    {1159.0L, 300, 1159, 0.1, 299.9f, "the credits keep 0.1 back"},
    {1169.0L, 300, 1169, 0.11, 299.89f, "the closing keeps 0.11 back"},
    {619.0L, 1000, 619, 0.09, 999.91f, "the layers' fixed length of 1000"},
    {500.0L, 0, 2330, 0.01, 0.0f, "a track without keys to run through stays at 0"},
};

TEST(TrackTime, MapsEntryTimeOntoThePathAndStopsShortOfItsEnd) {
    for (const TimeCase& c : kTimeCases) {
        const float t = static_cast<float>(trackTime(c.T, c.trackLength, c.duration, c.margin));
        EXPECT_EQ(t, c.want) << c.why;
    }
}

// EXPECT_EQ is exact here, so the clamp has to be the double 100 - 0.01 rounded to float once, not
// a float subtraction.
TEST(TrackTime, ClampIsTheDoubleDifferenceRoundedOnce) {
    // 99.99 as a float is not 100 - 0.01f computed in float arithmetic.
    const long double t = trackTime(5000.0L, 100, 2330, 0.01);
    EXPECT_EQ(t, static_cast<long double>(static_cast<float>(100.0 - 0.01)));
    EXPECT_LT(t, 100.0L);
}

// trackLengthOf(a, b) is a - b floored at 0, so (3, 5) gives 0 rather than a wrapped unsigned
// value, and (181, 5) gives 176.
TEST(TrackTime, TrackLengthNeverWrapsBelowZero) {
    EXPECT_EQ(trackLengthOf(0, 1), 0u);
    EXPECT_EQ(trackLengthOf(1, 1), 0u);
    EXPECT_EQ(trackLengthOf(3, 5), 0u);
    EXPECT_EQ(trackLengthOf(181, 5), 176u);
    EXPECT_EQ(trackLengthOf(2331, 1), 2330u);
}

// stepped floors t only strictly inside (160, 170), e.g. 165.999 gives 165; 160, 170 and values
// outside the stretch pass unchanged.
TEST(CaveStretch, WholeKeysStrictlyBetween160And170) {
    struct Case {
        long double t, want;
    };
    const Case cases[] = {
        {159.75L, 159.75L}, {160.0L, 160.0L}, {160.25L, 160.0L}, {165.999L, 165.0L},
        {169.75L, 169.0L},  {170.0L, 170.0L}, {170.5L, 170.5L},
    };
    for (const Case& c : cases) EXPECT_EQ(scenes::cave::stepped(c.t), c.want) << double(c.t);
}

}  // namespace
