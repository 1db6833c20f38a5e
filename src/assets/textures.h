#pragma once
// The loading of the materials' textures into a scene's texture pool.
#include <cstdint>

#include "model/material.h"
#include "model/scene.h"

namespace assets {

// Loads every textured material's texture into its own slot of texturePool: the pool holds
// materialCount + 1 slots, and slots start at the first 64 KB address boundary inside it. A
// texture that fails does not use up a slot.
void bindTextures(model::Scene& scene);
// Loads one texture into the slot; returns the texel bytes copied, 0 on failure. Only an 8-bit
// picture (palette, or grey: its palette is then the grey ramp) of 256 x 256 pixels fills a
// slot as the fills read it; others are refused with one line on standard error naming the
// file.
int bindTexture(model::Material& material, uint8_t* slot);

}  // namespace assets
