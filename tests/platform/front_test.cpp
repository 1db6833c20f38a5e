// The front of the platform contract over a backend of the test's own: what reaches the
// backend, and what the front keeps to itself.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/backend/stand_in.h"

namespace {

// Each lock returns the display's pixels, and the counts reach the backend as made, whether or not
// locks and unlocks balance.
TEST(Front, EveryLockAndUnlockOfASurfaceReachesTheBackend) {
    struct Case {
        int locks, unlocks;
        const char* why;
    } const kCases[] = {
        {1, 1, "one frame drawn"},
        {3, 3, "nested locks, each released"},
        {2, 1, "a lock left held"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Installing again for each case starts the counts at zero, as the per-case checks below
        // require.
        standin::Backend& stand = standin::install();
        standin::Display display(stand);
        for (int i = 0; i < c.locks; ++i)
            EXPECT_EQ(platform::lockSurface(display.surface()), display.pixels());
        for (int i = 0; i < c.unlocks; ++i) platform::unlockSurface(display.surface());
        EXPECT_EQ(stand.locks, c.locks);
        EXPECT_EQ(stand.unlocks, c.unlocks);
    }
}

// A null surface returns null and never calls the backend for either locking or unlocking.
TEST(Front, NoSurfaceLocksNothing) {
    standin::Backend& stand = standin::install();
    EXPECT_EQ(platform::lockSurface(nullptr), nullptr);
    platform::unlockSurface(nullptr);
    EXPECT_EQ(stand.locks, 0);
    EXPECT_EQ(stand.unlocks, 0);
}

TEST(Front, ThePlayStatusIsWhatTheBackendHears) {
    standin::Backend& stand = standin::install();
    const platform::PlayHandle play = standin::playModule();
    ASSERT_NE(play, 0u);
    stand.leaveOrderZeroAt = 1000;
    stand.loopAt = 2000;
    struct Case {
        uint64_t now;
        uint32_t position, loopCount;
    } const kCases[] = {{0, 0, 0}, {1000, 1, 0}, {2500, 1, 1}};
    for (const Case& c : kCases) {
        stand.now = c.now;
        platform::PlayStatus status{};
        ASSERT_TRUE(platform::musicPlayStatus(play, &status));
        EXPECT_EQ(status.position, c.position) << c.now;
        EXPECT_EQ(status.loopCount, c.loopCount) << c.now;
    }
    EXPECT_EQ(stand.statusReads, 3);
    // A handle no module plays under never reaches the backend.
    platform::PlayStatus status{};
    // play + 1 names no playing module, so the call fails without a fourth read.
    EXPECT_FALSE(platform::musicPlayStatus(play + 1, &status));
    EXPECT_EQ(stand.statusReads, 3);
    platform::musicClose();
}

}  // namespace
