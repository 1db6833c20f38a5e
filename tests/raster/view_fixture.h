#pragma once
// Hand-made Views and vertices for the rasterizer tests: no camera, just a cell buffer.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/camera.h"
#include "model/scene.h"

namespace rastertest {

// A View of the given size whose cells live in the fixture; empty at the start.
struct TestView {
    TestView(int32_t width, int32_t height);
    TestView(const TestView&) = delete;
    TestView& operator=(const TestView&) = delete;

    model::Cell& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(y) * width() + x]; }
    int32_t width() const { return view->width; }
    int32_t height() const { return view->height; }
    // Sets every cell to the same depth and colour.
    void fill(uint32_t depth, uint32_t colour);
    // Number of cells whose colour or depth is not 0.
    int touched() const;

    std::unique_ptr<model::View> view;
    std::vector<model::Cell> cells;
};

// A projected vertex as the fills read it: screen position, camera depth, light and texture
// coordinates.
model::Vertex screenVertex(float x, float y, float z = 10.0f, model::Vec3 light = {1, 1, 1},
                           float u = 0.0f, float v = 0.0f);

// Makes the material textured with a 256 x 256 plane of 8-bit palette indices, the only kind of
// texture the fills draw; the plane stays the caller's.
void bindTexture(model::Material& material, uint8_t* texels);

// A small deterministic generator for randomised tables (xorshift; never the show's own).
struct TestRandom {
    uint64_t state;
    explicit TestRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next();
    // Uniform in [lo, hi).
    float uniform(float lo, float hi);
};

}  // namespace rastertest
