#pragma once
// The draw pass and the triangle fills: what a 3D frame calls between transformScene and
// presentView. Working storage is module-level and not reentrant.
#include <cstdint>

#include "assets/material.h"
#include "engine/camera.h"
#include "engine/scene.h"

namespace raster {

// The 256 x 256 intensity plane of "flare.png", set by the program flow before any 3D frame.
// While it is null, no flare is drawn.
extern const uint8_t* flarePixels;

// Float to signed 16.16: trunc(v * 65536) for -32768 < v < 32768, otherwise 0x7FFF0000.
int32_t fix16(float v);

void buildRenderList(engine::Scene& scene, const engine::View& view);
void drawScene(engine::Scene& scene, engine::View& view);

void fillGouraudTriangle(engine::View& view, engine::Vertex& a, engine::Vertex& b,
                         engine::Vertex& c, const assets::Material* material);
void fillTexturedTriangle(engine::View& view, engine::Vertex& a, engine::Vertex& b,
                          engine::Vertex& c, const assets::Material& material);
void drawFlare(engine::View& view, const uint8_t* pixels, int32_t cx, int32_t cy, float s,
               uint32_t colour, uint32_t depth);

}  // namespace raster
