/*
 * Builds the test doubles the fill tests draw into. TestView owns a zeroed width × height cell
 * buffer and points the View's row table and cell pointer into it. screenVertex makes projected
 * vertices, and TestRandom is a xorshift generator for repeatable tables. bindTexture marks a
 * material as carrying a 256 × 256 plane of 8-bit indices.
 */
#include "raster/view_fixture.h"

namespace rastertest {

TestView::TestView(int32_t width, int32_t height)
    : view(std::make_unique<model::View>()),
      cells(static_cast<size_t>(width) * static_cast<size_t>(height), model::Cell{0, 0}) {
    view->cameraKind = model::CAMERA_TARGET;
    view->width = width;
    view->height = height;
    // The centre is half the size rounded down: a 17-wide view has centreX 8.
    view->centreX = static_cast<float>(width >> 1);
    view->centreY = static_cast<float>(height >> 1);
    // Rows beyond kMaxViewRows get no row pointer, though the fixture still allocates and indexes
    // their cells through at().
    for (int32_t y = 0; y < height && y < model::kMaxViewRows; ++y) {
        view->rows[y] = cells.data() + static_cast<size_t>(y) * width;
    }
    view->cells = cells.data();
}

void TestView::fill(uint32_t depth, uint32_t colour) {
    for (model::Cell& cell : cells) cell = {depth, colour};
}

int TestView::touched() const {
    int n = 0;
    for (const model::Cell& cell : cells) n += (cell.depth != 0 || cell.colour != 0);
    return n;
}

model::Vertex screenVertex(float x, float y, float z, model::Vec3 light, float u, float v) {
    model::Vertex vertex{};
    vertex.screenX = x;
    vertex.screenY = y;
    vertex.camera = {0.0f, 0.0f, z};
    vertex.light = light;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

uint32_t TestRandom::next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Only the upper 32 bits of the 64-bit state are returned.
    return static_cast<uint32_t>(state >> 32);
}

float TestRandom::uniform(float lo, float hi) {
    // next() >> 8 keeps 24 bits, and dividing by 2^24 gives a fraction in [0, 1), so hi itself is
    // never returned.
    return lo + (hi - lo) * (static_cast<float>(next() >> 8) / 16777216.0f);
}

void bindTexture(model::Material& material, uint8_t* texels) {
    material.textured = 1;
    material.textureBits = 8;
    material.textureWidth = 256;
    material.textureHeight = 256;
    material.texels = texels;
}

}  // namespace rastertest
