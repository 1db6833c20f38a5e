// The wave planes: the greetings window at the first and last tick, the height field's steps on
// every fourth counted tick, the light's fade in and out, and pictures of the wrong form.
#include <gtest/gtest.h>

#include <cstring>

#include "base/frame.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "scenes/3d/stage_fixture.h"
#include "scenes/scenes.h"
#include "scenes/waves.h"

namespace {

using namespace scenes3dtest;
using scenes::waves::stage;
using scenes::waves::state;

// Each pixel's byte depends on its row, so a window copied from the wrong row fails the memcmp;
// the sum wraps at 256.
uint8_t greetingsByte(int x, int y) {
    return uint8_t(y * 7 + x);
}
// Different weights for x and y, so a turned or swapped copy of the image is told apart.
uint8_t heightByte(int x, int y) {
    return uint8_t(x * 3 + y * 5);
}

class Waves : public ::testing::Test {
protected:
    // Every test starts with both shared pictures replaced and a two-material model with its
    // textures in the scratch directory.
    void SetUp() override {
        greets = bytePicture(256, 1024, greetingsByte);
        heights = bytePicture(256, 256, heightByte, false);
        writeTexture(dir.file("upper.png"));
        writeTexture(dir.file("lower.png"));
        writeModel(2);
    }
    // Clearing the shared picture slots keeps these test pictures from reaching later tests.
    void TearDown() override {
        scenes::releaseAllScenes();
        greets = assets::Image{};
        heights = assets::Image{};
    }
    // With materials = 1 only "upper" is written.
    void writeModel(int materials) {
        fixtures::ModelDesc model;
        const char* names[] = {"upper", "lower"};
        for (int i = 0; i < materials; ++i) {
            fixtures::MaterialDesc m;
            m.name = names[i];
            m.texture = std::string(names[i]) + ".png";
            model.materials.push_back(m);
        }
        fixtures::writeFile(dir.file("plochy.3ds"), fixtures::modelBytes(model));
    }
    // The greetings window is copied into the texels of material 1, the lower plane's material.
    const uint8_t* windowTexels() const { return stage.scene.materials[1].texels; }

    WorkDir dir;
    // References into the runtime picture table: assigning to them changes what setUpWaves reads.
    assets::Image& greets = runtime::picture(runtime::Picture::Greets2);
    assets::Image& heights = runtime::picture(runtime::Picture::Txtra2);
    std::vector<uint32_t> frame = std::vector<uint32_t>(base::kFramePixels);
};

// The first row runs from 0 at 8350 to height - 256 at 9929 in proportion to L - 8350, e.g. 8350 +
// 789 gives 768 * 789 / 1579; later ticks stay at the last row, and pictures of 256 rows or fewer
// stay at 0.
TEST(WavesWindow, RunsFromTheTopToTheLastFullWindow) {
    using scenes::waves::windowRow;
    EXPECT_EQ(windowRow(1024, 8350), 0u);
    EXPECT_EQ(windowRow(1024, 8350 + 1579 / 2), 768u * 789 / 1579);
    EXPECT_EQ(windowRow(1024, 9929), 768u);
    EXPECT_EQ(windowRow(1024, 9935), 768u) << "a late frame stays inside the picture";
    EXPECT_EQ(windowRow(256, 9929), 0u);
    EXPECT_EQ(windowRow(100, 9000), 0u);
}

// Fade-in is 4 * (L - 8350) with a floor of 10 and a ceiling of 400, e.g. 8353 gives 12; the
// fade-out is 400 * (9930 - L) / 240 truncated, e.g. 9900 gives 50, again no lower than 10; ticks
// before the entry get 400.
TEST(WavesLight, FadesInOverAHundredTicksAndOutOverTheLast240) {
    struct Case {
        uint32_t L;
        float scale;
    };
    const Case cases[] = {
        {8350, 10.0f},  {8351, 10.0f},  {8353, 12.0f},  {8449, 396.0f}, {8450, 400.0f},
        {9000, 400.0f}, {9690, 400.0f}, {9691, 398.0f}, {9900, 50.0f},  {9929, 10.0f},
        {9930, 10.0f},  {9950, 10.0f},  {8000, 400.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(scenes::waves::lightScaleAt(c.L), c.scale) << c.L;
}

TEST_F(Waves, GreetingsWindowAtTheFirstAndLastTick) {
    scenes::setUpWaves();
    ASSERT_NE(windowTexels(), nullptr);
    for (uint32_t L : {8350u, 9929u}) {
        state.lastTick = L;
        scenes::waves::drawFrame();
        // A 256 x 256 window is 65536 bytes, starting at row 0 on the first tick and row 768 on
        // the last.
        const uint32_t first = L == 8350 ? 0 : 768;
        EXPECT_EQ(std::memcmp(windowTexels(), greets.pixels.data() + first * 256, 65536), 0) << L;
    }
    // The greetings' palette is the lower plane's.
    EXPECT_EQ(stage.scene.materials[1].palette[7], greets.palette[7]);
    // The upper plane keeps the palette of its own texture.
    EXPECT_NE(stage.scene.materials[0].palette[7], greets.palette[7]);
}

TEST_F(Waves, HeightsMoveOncePerMultipleOfFourCounted) {
    // Setting lastTick to 0 before set-up lets its own update be counted.
    state.lastTick = 0;
    scenes::setUpWaves();
    EXPECT_EQ(state.a0, 1);
    EXPECT_EQ(state.a1, 255);
    state.lastTick = 8349;
    clockAt(8362);
    // Catch-up calls the tick for each counted tick from 8350 to 8362; the three multiples of 4
    // raise a0 and b1 by one each and lower a1 and b0 by one each.
    runtime::catchUp(state.lastTick, scenes::waves::tick);
    // 8352, 8356 and 8360.
    EXPECT_EQ(state.lastTick, 8362u);
    EXPECT_EQ(state.a0, 4);
    EXPECT_EQ(state.a1, 252);
    EXPECT_EQ(state.b0, 252);
    EXPECT_EQ(state.b1, 4);

    // The height image is txtra2.png turned by 180 degrees, and a grid cell is its three samples.
    EXPECT_EQ(state.heights[0][0], heightByte(255, 255));
    EXPECT_EQ(state.heights[10][3], heightByte(252, 245));
    const auto T = [](int row, int col) { return uint32_t(state.heights[row & 255][col & 255]); };
    const int c = 5, r = 7;
    // A cell of grid column c and row r sums three samples 12 columns and 13 rows apart per cell,
    // shifted by the four offsets, with indices wrapped by & 255.
    EXPECT_EQ(state.gridA[c][r],
              T(4 + 12 * c, 252 + 13 * r) + T(12 * c, 13 * r) + T(256 - 252 + 12 * c, 4 + 13 * r));
    EXPECT_EQ(state.gridB[c][r],
              T(252 + 12 * c, 4 + 13 * r) + T(12 * c, 13 * r) + T(256 - 4 + 12 * c, 252 + 13 * r));
}

TEST_F(Waves, FramePlacesThePlanesAndDriftsTheUpperTexture) {
    scenes::setUpWaves();
    state.lastTick = 8400;
    scenes::waves::drawFrame();
    const model::Mesh& lower = stage.scene.meshes[state.lowerMesh];
    const model::Mesh& upper = stage.scene.meshes[state.upperMesh];
    // 16 rows of 21 vertices make 336, and 15 rows of 20 quads, two triangles each, make 600
    // faces.
    ASSERT_EQ(lower.vertexCount, 336);
    ASSERT_EQ(lower.faceCount, 600);
    EXPECT_EQ(lower.flags, model::MESH_TEXTURED | model::MESH_SMOOTH);
    const int k = 3 * 21 + 5;  // row 3, column 5
    EXPECT_EQ(lower.vertices[k].position.x, 120.0f);
    EXPECT_EQ(lower.vertices[k].position.z, 200.0f);
    // The lower plane's heights are gridA lowered by 500; the upper plane's are gridB scaled by
    // 0.4 and lowered by 300.
    EXPECT_EQ(lower.vertices[k].position.y, float(double(state.gridA[5][3]) - 500.0));
    EXPECT_EQ(upper.vertices[k].position.y, float(state.gridB[5][3] * 0.4 - 300.0));
    EXPECT_EQ(lower.vertices[k].u, 0.25f);
    EXPECT_EQ(lower.vertices[k].v, float(1.0 - 120.0 / 600.0));
    EXPECT_EQ(upper.vertices[k].u, float(float(3.0 * 0.25) - 0.015686275));
    // Quad 21 is the second row's second quad: it starts at vertex 22.
    EXPECT_EQ(lower.faces[2 * 21].a, 22);
    EXPECT_EQ(lower.faces[2 * 21].c, 22 + 21);
    EXPECT_EQ(lower.faces[2 * 21 + 1].b, 22 + 22);
    EXPECT_EQ(lower.faces[0].material, &stage.scene.materials[1]);
    EXPECT_EQ(upper.faces[0].material, &stage.scene.materials[0]);
    // At 8400 the fade-in gives 4 * 50 = 200.
    EXPECT_EQ(stage.scene.lightScale, 200.0f);
    // The camera looks down onto the planes: something is drawn.
    EXPECT_GT(litPixels(runtime::lockFrame()), 0);
}

TEST_F(Waves, PicturesOfTheWrongFormAreSkipped) {
    // Both pictures have the wrong size, so the heights stay zero and the window is not copied.
    greets = bytePicture(200, 1024, greetingsByte);  // not 256 wide
    heights = bytePicture(128, 128, heightByte);     // not 256 x 256
    scenes::setUpWaves();
    state.lastTick = 9000;
    scenes::waves::drawFrame();
    EXPECT_EQ(state.heights[17][99], 0);
    EXPECT_EQ(state.gridA[3][3], 0u);
    ASSERT_NE(windowTexels(), nullptr);
    // Index 1 of writeTexture's ramp is x + y at (1, 0), so 1 means the lower plane's own texture
    // is still there.
    EXPECT_EQ(windowTexels()[1], 1) << "the lower plane keeps its own texture";

    // Fewer rows than one 256-row window: the copy is skipped even on the last tick.
    greets = bytePicture(256, 200, greetingsByte);  // fewer rows than one window
    scenes::setUpWaves();
    state.lastTick = 9929;
    scenes::waves::drawFrame();
    EXPECT_EQ(windowTexels()[1], 1);
}

TEST_F(Waves, AFileWithOneMaterialDrawsUntexturedPlanes) {
    // With one material the lower plane gets none and is drawn untextured, while the upper plane
    // takes material 0.
    writeModel(1);
    scenes::setUpWaves();
    state.lastTick = 9000;
    scenes::waves::drawFrame();
    EXPECT_EQ(stage.scene.meshes[state.lowerMesh].faces[0].material, nullptr);
    EXPECT_EQ(stage.scene.meshes[state.upperMesh].faces[0].material, &stage.scene.materials[0]);

    // Without the model file, set-up still builds the two plane meshes.
    std::remove(dir.file("plochy.3ds").c_str());
    scenes::setUpWaves();
    scenes::waves::drawFrame();
    EXPECT_EQ(stage.scene.meshCount, 2);
}

}  // namespace
