#pragma once
// The draw pass and the triangle fills: what a 3D frame calls between transformScene and
// presentView. Working storage is module-level and not reentrant.
#include <cstdint>

#include "model/material.h"
#include "model/scene.h"
#include "model/view.h"

namespace raster {

void buildRenderList(model::Scene& scene, const model::View& view);
// flare: the intensity plane the light points' flares are drawn from (kFlareSize x kFlareSize
// bytes, flare.h), or nullptr for no flares.
void drawScene(model::Scene& scene, model::View& view, const uint8_t* flare);

void fillGouraudTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                         const model::Material* material);
void fillTexturedTriangle(model::View& view, model::Vertex& a, model::Vertex& b, model::Vertex& c,
                          const model::Material& material);
void drawFlare(model::View& view, const uint8_t* pixels, int32_t cx, int32_t cy, float s,
               uint32_t colour, uint32_t depth);

}  // namespace raster
