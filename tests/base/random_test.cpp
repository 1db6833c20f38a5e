/*
 * Checks that a reset restarts the demo's random source at a fixed opening sequence, and that
 * 100000 draws never go negative.
 */
#include <gtest/gtest.h>

#include "base/random.h"

namespace {

TEST(DemoRandom, StartsWithTheUnseededLibrarySequence) {
    base::resetDemoRandom();
    const int32_t expected[] = {1804289383, 846930886, 1681692777, 1714636915, 1957747793};
    for (int32_t want : expected) EXPECT_EQ(base::demoRandom(), want);
}

TEST(DemoRandom, StaysBelowTwoToTheThirtyOne) {
    base::resetDemoRandom();
    for (int i = 0; i < 100000; ++i) ASSERT_GE(base::demoRandom(), 0);
}

}  // namespace
