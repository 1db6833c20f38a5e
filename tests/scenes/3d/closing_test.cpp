// The closing scene: the light fades in over 100 counted ticks, and the texture of material 12
// opens in three swaps, all of which one catch-up may apply before a frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/frame.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/closing.h"
#include "scenes/scenes.h"

namespace {

using namespace scenes3dtest;
using scenes::closing::stage;
using scenes::closing::state;

// Flat texel pictures for the two swaps and the final opening: texels reading 1, 2 or 3 show which
// swap was last applied.
uint8_t one(int, int) {
    return 1;
}
uint8_t two(int, int) {
    return 2;
}
uint8_t three(int, int) {
    return 3;
}

class Closing : public ::testing::Test {
protected:
    void SetUp() override {
        // lastTick 0 and none of the three swaps applied.
        state = {0, {false, false, false}};
        k1 = bytePicture(256, 256, one);
        k2 = bytePicture(256, 256, two);
        open = bytePicture(256, 256, three);
        // A distinct palette entry lets the test check that the final swap also replaced material
        // 12's palette.
        open.palette[3] = 0x00ABCDEF;
    }
    void TearDown() override { scenes::releaseAllScenes(); }
    // Every material uses the same texture, so any texel difference on material 12 comes from a
    // swap. Material 12 exists only when at least 13 are written.
    void writeModel(int materials) {
        writeTexture(dir.file("tex.png"));
        fixtures::ModelDesc model;
        for (int i = 0; i < materials; ++i) {
            fixtures::MaterialDesc m;
            m.name = std::string("m").append(std::to_string(i));
            m.texture = "tex.png";
            model.materials.push_back(m);
        }
        fixtures::writeFile(dir.file("koniec.3ds"), fixtures::modelBytes(model));
        scenes::setUpClosing();
    }
    // Counts ticks from `from` up to `to` in one catch-up.
    void catchUp(uint32_t from, uint32_t to) {
        state.lastTick = from;
        clockAt(to);
        // openings holds pointers to k1, k2 and open, so changes to those members after SetUp are
        // seen by later ticks.
        runtime::catchUp(state.lastTick, [this] { scenes::closing::tick(openings); });
    }
    // Material 12's texels, 256 x 256 = 65536 bytes.
    const uint8_t* texels() const { return stage.scene.materials[12].texels; }

    WorkDir dir;
    assets::Image k1, k2, open;
    scenes::closing::Openings openings{{&k1, &k2, &open}};
};

TEST_F(Closing, LightFadesInInStepsOfThreeToExactly300) {
    writeModel(13);
    EXPECT_EQ(stage.scene.lightScale, 0.0f);
    // One tick raises the light by 3; the 100th tick, at 14400, reaches 300 and it holds there.
    catchUp(14300, 14301);
    EXPECT_EQ(stage.scene.lightScale, 3.0f);
    catchUp(14301, 14400);
    EXPECT_EQ(stage.scene.lightScale, 300.0f);
    catchUp(14400, 14500);
    EXPECT_EQ(stage.scene.lightScale, 300.0f);
}

TEST_F(Closing, TheTextureOpensInThreeStepsFiveTicksApart) {
    writeModel(13);
    const uint8_t original = texels()[1];
    // 150 ticks from 14300 leave the texture unchanged; the first swap lands by 14451 and the next
    // two within five ticks each.
    catchUp(14300, 14450);
    EXPECT_EQ(texels()[1], original) << "150 ticks in: not yet";
    catchUp(14450, 14451);
    EXPECT_EQ(texels()[1], 1);
    EXPECT_EQ(texels()[65535], 1);
    catchUp(14451, 14456);
    EXPECT_EQ(texels()[1], 2);
    catchUp(14456, 14461);
    EXPECT_EQ(texels()[1], 3);
    EXPECT_EQ(stage.scene.materials[12].palette[3], 0x00ABCDEFu);
    EXPECT_EQ(stage.scene.materials[11].texels[1], original) << "only material 12 opens";
}

TEST_F(Closing, OneCatchUpAppliesAllThreeSwapsInOrder) {
    writeModel(13);
    catchUp(14300, 14470);
    EXPECT_TRUE(state.opened[0] && state.opened[1] && state.opened[2]);
    EXPECT_TRUE(std::all_of(texels(), texels() + 65536, [](uint8_t t) { return t == 3; }));
    // Each swap happens once: the first picture changing later shows no more.
    k1 = bytePicture(256, 256, two);
    catchUp(14470, 14480);
    EXPECT_EQ(texels()[0], 3);
}

TEST_F(Closing, PicturesOfTheWrongFormAreSkipped) {
    writeModel(13);
    const uint8_t original = texels()[1];
    // The too-narrow first picture and the empty second one change no texels, but both are marked
    // opened.
    k1 = bytePicture(128, 256, one);  // not 256 x 256
    k2 = assets::Image{};             // missing
    k2.width = 256;
    catchUp(14300, 14458);
    EXPECT_EQ(texels()[1], original);
    EXPECT_TRUE(state.opened[0] && state.opened[1]);
    // A grey picture (no palette) opens with the grey ramp.
    open = bytePicture(256, 256, three, false);
    catchUp(14458, 14461);
    EXPECT_EQ(texels()[1], 3);
    EXPECT_EQ(stage.scene.materials[12].palette[3], 0x00030303u);
}

TEST_F(Closing, FewerThanThirteenMaterialsOpenNothing) {
    writeModel(5);
    // With only five materials, the last swap is still marked opened, and drawFrame must run
    // without a material 12.
    catchUp(14300, 14470);
    EXPECT_TRUE(state.opened[2]);
    std::vector<uint32_t> frame(base::kFramePixels);
    scenes::closing::drawFrame(frame.data());
}

}  // namespace
