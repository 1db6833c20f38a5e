/*
 * Checks texture binding. assets::bindTextures builds scene.texturePool and gives each texture
 * that loads a 65536-byte slot inside it. The slots start on a 65536-byte boundary and follow one
 * another in material order. A texture that fails keeps null texels and no slot, and the next good
 * one takes that slot. Textures must be 8-bit, 256 x 256 pictures; grey pictures are accepted, and
 * their levels become their palette. assets::bindTexture fills one slot that the caller supplies.
 */
#include "assets/textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/material.h"
#include "model/scene.h"
#include "support/model_fixtures.h"
#include "support/png_io.h"

namespace {

using fixtures::ScratchDir;
using model::Material;

// Keeps the low 24 bits of index * 0x010305 + seed: index 0 with seed 5 gives 5, and index 1 with
// seed 3 gives 0x010308.
uint32_t paletteEntry(uint32_t index, int seed) {
    return (index * 0x010305u + static_cast<uint32_t>(seed)) & 0x00FFFFFFu;
}

class Textures : public ::testing::Test {
protected:
    void SetUp() override { model::initScene(scene); }
    void TearDown() override { model::releaseScene(scene); }

    // A textured material whose map is the given file of the scratch directory.
    Material* textured(const char* name, const std::string& file) {
        // Only materials with textured set and a file name are expected to get a slot; a plain
        // material keeps null texels.
        Material* material = model::addMaterial(scene, name);
        material->textured = 1;
        material->textureFile = dir.file(file);
        return material;
    }

    // A 256 x 256 palette texture whose texel at (x, y) is (x + y * seed) & 255.
    std::vector<uint8_t> writeTexture(const std::string& file, int seed, int width = 256,
                                      int height = 256) {
        std::vector<uint8_t> texels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                texels[y * width + x] = static_cast<uint8_t>(x + y * seed);
        }
        std::vector<uint32_t> palette(256);
        for (uint32_t i = 0; i < 256; ++i) palette[i] = paletteEntry(i, seed);
        EXPECT_TRUE(fixtures::writePalettePng(dir.file(file), width, height, texels, palette));
        return texels;
    }

    ScratchDir dir;
    model::Scene scene;
};

// Turns a pointer into a number so the tests can check slot alignment and distances within the
// pool.
uintptr_t address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST_F(Textures, TexturesLandInConsecutive64KSlots) {
    model::addMaterial(scene, "plain");
    Material* second = textured("second", "a.png");
    Material* third = textured("third", "b.png");
    const std::vector<uint8_t> a = writeTexture("a.png", 3);
    const std::vector<uint8_t> b = writeTexture("b.png", 5);

    assets::bindTextures(scene);
    // With two textured materials the pool holds 4 x 65536 bytes.
    ASSERT_EQ(scene.texturePool.size(), 4u * 65536);
    EXPECT_EQ(scene.materials[0].texels, nullptr);
    ASSERT_NE(second->texels, nullptr);
    ASSERT_NE(third->texels, nullptr);
    const uintptr_t pool = address(scene.texturePool.data());
    EXPECT_EQ(address(second->texels) % 65536, 0u);
    // The first slot is the first 65536 boundary after the pool's start, so it lies within the
    // pool's first 64 KiB.
    EXPECT_GT(address(second->texels), pool) << "the first boundary after the start";
    EXPECT_LE(address(second->texels), pool + 65536);
    // Slots are consecutive: the third material's texels start exactly one slot after the
    // second's.
    EXPECT_EQ(third->texels, second->texels + 65536);
    EXPECT_LE(address(third->texels) + 65536, pool + scene.texturePool.size());

    EXPECT_EQ(std::memcmp(second->texels, a.data(), a.size()), 0);
    EXPECT_EQ(std::memcmp(third->texels, b.data(), b.size()), 0);
    EXPECT_EQ(second->textureWidth, 256);
    EXPECT_EQ(second->textureHeight, 256);
    EXPECT_EQ(second->textureBits, 8);
    EXPECT_EQ(third->palette[0], 5u);
    EXPECT_EQ(third->palette[255], paletteEntry(255, 5));
}

TEST_F(Textures, BindTextureFillsASlotExactly) {
    Material* material = textured("full", "full.png");
    const std::vector<uint8_t> texels = writeTexture("full.png", 1);
    // The 16 extra bytes, all set to 0xCD, act as a guard that shows whether anything was written
    // past the 65536-byte slot.
    std::vector<uint8_t> slot(65536 + 16, 0xCD);
    // A successful bind returns the 65536 bytes it filled and points the material's texels at the
    // slot.
    EXPECT_EQ(assets::bindTexture(*material, slot.data()), 65536);
    EXPECT_EQ(material->texels, slot.data());
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), slot.begin()));
    EXPECT_EQ(slot[65536], 0xCD) << "nothing past the slot";
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(material->palette[i], paletteEntry(i, 1)) << i;
}

TEST_F(Textures, FailedTexturesKeepNoTexelsAndUseNoSlot) {
    Material* missing = textured("missing", "absent.png");
    Material* good = textured("good", "good.png");
    Material* colour = textured("colour", "colour.png");
    Material* large = textured("large", "large.png");
    Material* grey = textured("grey", "grey.png");
    Material* unknown = textured("unknown", "texture.tga");
    Material* small = textured("small", "small.png");
    Material* wide = textured("wide", "wide.png");
    Material* last = textured("last", "last.png");
    writeTexture("good.png", 2);
    writeTexture("last.png", 4);
    // The three pictures below have the wrong sizes: one column too wide, much too small, and
    // correct width but half height.
    writeTexture("large.png", 2, 257, 256);
    writeTexture("small.png", 4, 64, 32);
    writeTexture("wide.png", 4, 256, 128);
    ASSERT_TRUE(fixtures::writeTruecolourPng(dir.file("colour.png"), 2, 2, {1, 2, 3, 4}));
    // Every grey level is 10 except texel 1, which is 200, so the palette and texel checks below
    // can find it.
    std::vector<uint8_t> levels(65536, 10);
    levels[1] = 200;
    ASSERT_TRUE(fixtures::writeGreyPng(dir.file("grey.png"), 256, 256, levels));

    // The image loader's own message stays on standard output; the texture's refusals, one
    // line each naming the file, go to standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    assets::bindTextures(scene);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the missing file prints here; the .tga file is refused without any message on either
    // stream.
    EXPECT_EQ(printed, "file not found\n");
    EXPECT_EQ(errors,
              dir.file("colour.png") + ": a texture must be an 8-bit picture, not true colour\n" +
                  dir.file("large.png") + ": a texture must be 256 x 256 pixels, not 257 x 256\n" +
                  dir.file("small.png") + ": a texture must be 256 x 256 pixels, not 64 x 32\n" +
                  dir.file("wide.png") + ": a texture must be 256 x 256 pixels, not 256 x 128\n");

    // Every failed texture keeps null texels and zero width.
    for (const Material* failed : {missing, colour, large, unknown, small, wide}) {
        EXPECT_EQ(failed->texels, nullptr) << failed->name;
        EXPECT_EQ(failed->textureWidth, 0) << failed->name;
    }
    ASSERT_NE(good->texels, nullptr);
    // grey is the next material to load after good, so it takes the slot right after good's even
    // though four materials failed between them.
    EXPECT_EQ(grey->texels, good->texels + 65536) << "failed textures left their slots to others";
    EXPECT_EQ(last->texels, good->texels + 2 * 65536);
    EXPECT_EQ(last->textureWidth, 256);
    EXPECT_EQ(last->textureHeight, 256);

    // A grey picture has no palette: its levels become the colours.
    EXPECT_EQ(grey->texels[1], 200);
    // A grey level L becomes the colour with L in each channel: 200 = 0xC8 gives 0x00C8C8C8.
    EXPECT_EQ(grey->palette[200], 0x00C8C8C8u);
    EXPECT_EQ(grey->palette[255], 0x00FFFFFFu);
}

TEST_F(Textures, BindingAgainPointsIntoTheNewPool) {
    Material* material = textured("again", "again.png");
    writeTexture("again.png", 9);
    assets::bindTextures(scene);
    // The second bind cannot reload the file, so it tests whether the material still holds a
    // pointer from the first bind.
    std::remove(dir.file("again.png").c_str());
    testing::internal::CaptureStdout();
    assets::bindTextures(scene);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(material->texels, nullptr) << "nothing may point into the released pool";
    // The pool is rebuilt at the same size even though no texture loaded this time.
    EXPECT_EQ(scene.texturePool.size(), 2u * 65536);
}

}  // namespace
