// The cave: its preview is its first frame, and its path advances in whole keys between track
// times 160 and 170.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/cave.h"
#include "scenes/scenes.h"

namespace {

using namespace scenes3dtest;

class Cave : public ::testing::Test {
protected:
    void TearDown() override { scenes::releaseAllScenes(); }
    void setUp(int keys) {
        fixtures::writeFile(dir.file("jaskyna.3ds"),
                            fixtures::modelBytes(squareModel({frontLight()})));
        writePath(dir.file("jaskyna.3pz"), keys);
        writeLightPath(dir.file("jaskyna.3lz"), keys, 1);
        scenes::setUpCave();
    }
    WorkDir dir;
    std::vector<uint32_t> frame = std::vector<uint32_t>(base::kFramePixels);
};

TEST_F(Cave, PreviewIsTheFirstFrameOfTheEntry) {
    setUp(181);
    const uint32_t* preview = scenes::cavePreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(litPixels(preview), base::kFramePixels / 4);
    clockAt(scenes::cave::kStart);
    scenes::cave::drawFrame(frame.data());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), preview));
    // A later frame has moved on.
    clockAt(scenes::cave::kStart + 500);
    scenes::cave::drawFrame(frame.data());
    EXPECT_FALSE(std::equal(frame.begin(), frame.end(), preview));
}

TEST_F(Cave, PreviewOutlivesTheCave) {
    setUp(181);
    scenes::cave::release();
    ASSERT_NE(scenes::cavePreview(), nullptr);
    EXPECT_GT(litPixels(scenes::cavePreview()), 0);
}

TEST_F(Cave, PathStepsInWholeKeysBetween160And170) {
    // 181 keys: trackLength 176, t = T x 176 / 1736.
    setUp(181);
    struct Case {
        uint32_t T;
        double eyeX;
    };
    const Case cases[] = {
        {1570, 1570.0 * 176 / 1736},  // 159.17: runs freely
        {1590, 161.0},                // 161.20
        {1600, 162.0},                // 162.21
        {1670, 169.0},                // 169.31
        {1680, 1680.0 * 176 / 1736},  // 170.32: runs freely again
    };
    for (const Case& c : cases) {
        clockAt(scenes::cave::kStart + c.T);
        scenes::cave::drawFrame(frame.data());
        EXPECT_NEAR(scenes::cave::stage.view.eye.x, c.eyeX, 1e-3) << "T " << c.T;
    }
}

TEST_F(Cave, AShortTrackHoldsItsFirstKey) {
    // Four keys less the five never reached: no stretch to run through.
    setUp(4);
    EXPECT_EQ(scenes::cave::stage.trackLength, 0u);
    clockAt(scenes::cave::kStart + 1000);
    EXPECT_EQ(scenes::cave::trackTime(), 0.0f);
    scenes::cave::drawFrame(frame.data());
    EXPECT_EQ(scenes::cave::stage.view.eye.x, 0.0f);
}

}  // namespace
