/*
 * Checks the scene's material table: addMaterial takes the next free slot with no texture and
 * returns null once kMaxMaterials slots are in use, and findMaterial matches a name byte for byte
 * and returns the earliest match.
 */
#include "model/material.h"

#include <gtest/gtest.h>

#include "model/scene.h"

namespace {

using model::Material;

// Each test gets a freshly initialised scene and releases it afterwards, so slot indices start at
// 0.
class Materials : public ::testing::Test {
protected:
    void SetUp() override { model::initScene(scene); }
    void TearDown() override { model::releaseScene(scene); }
    model::Scene scene;
};

TEST_F(Materials, AddMaterialStartsWithoutTexture) {
    Material* material = model::addMaterial(scene, "brick");
    ASSERT_EQ(material, &scene.materials[0]);
    EXPECT_EQ(scene.materialCount, 1);
    EXPECT_EQ(material->name, "brick");
    EXPECT_EQ(material->textured, 0);
    EXPECT_TRUE(material->textureFile.empty());
    EXPECT_EQ(material->textureBits, 0);
    EXPECT_EQ(material->textureWidth, 0);
    EXPECT_EQ(material->texels, nullptr);

    // Slot 0 is already taken, so this loop fills the remaining kMaxMaterials - 1 slots, and the
    // next add must fail without changing the count.
    for (int i = 1; i < model::kMaxMaterials; ++i) model::addMaterial(scene, "more");
    EXPECT_EQ(model::addMaterial(scene, "one too many"), nullptr);
    EXPECT_EQ(scene.materialCount, model::kMaxMaterials);
}

TEST_F(Materials, FindMaterialMatchesBytesAndTakesTheFirst) {
    EXPECT_EQ(model::findMaterial(scene, "stone"), nullptr) << "no materials at all";
    Material* first = model::addMaterial(scene, "stone");
    model::addMaterial(scene, "Stone");
    model::addMaterial(scene, "stone");
    EXPECT_EQ(model::findMaterial(scene, "stone"), first);
    EXPECT_EQ(model::findMaterial(scene, "Stone"), &scene.materials[1]);
    EXPECT_EQ(model::findMaterial(scene, "STONE"), nullptr) << "case matters";
    EXPECT_EQ(model::findMaterial(scene, "ston"), nullptr);
    EXPECT_EQ(model::findMaterial(scene, ""), nullptr);
}

}  // namespace
