#pragma once
// Small scenes for the draw-pass tests, built in camera space: the eye sits at the origin and
// looks along +z with x to the right and y down the picture, and both fields of view are 90
// degrees, so the visible region is |x| <= z, |y| <= z.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/material.h"
#include "model/scene.h"
#include "raster/view_fixture.h"

namespace rastertest {

struct Corner3 {
    float x, y, z;
    float u = 0, v = 0;
};

struct TestScene {
    explicit TestScene(int32_t width = 320, int32_t height = 240);
    ~TestScene();
    TestScene(const TestScene&) = delete;
    TestScene& operator=(const TestScene&) = delete;

    // A mesh of triangles (three corners each), every face turned toward the eye and carrying
    // the material given (may be null).
    model::Mesh& addTriangles(uint16_t flags, const std::vector<Corner3>& corners,
                              model::Material* material);
    // A material of one colour; transparency as in the files (0, 50, 100, ...).
    model::Material& addMaterial(model::Vec3 colour, int32_t transparency);
    // A material with a bound texture of one index everywhere and one colour in every
    // palette entry.
    model::Material& addTexturedMaterial(int32_t transparency, uint8_t index, uint32_t colour);
    // A light on the eye strong enough to saturate every channel it reaches.
    void addFloodLight();
    // The light-point mesh of the scene's enabled lights.
    model::Mesh& addLightPoints();
    // transformScene, buildRenderList, drawScene with the flare image given (none by default).
    void render(const uint8_t* flare = nullptr);

    model::Scene scene;
    TestView view;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> textures;
};

// The 256 x 256 flare image of the tests: a disc of full intensity, black outside radius 100.
const std::vector<uint8_t>& testFlareImage();

}  // namespace rastertest
