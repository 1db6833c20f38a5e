#pragma once
// Light flares: a square of the flare image, tinted and screen-blended onto the cells.
#include <cstdint>

#include "model/view.h"

namespace raster {

constexpr int kFlareSize = 256;  // the flare image is 256 rows of 256 intensity bytes

// Fills ramp[i] (0x00RRGGBB) with the light's colour at intensity i, its brightest channel
// scaled to 255. colour is packed red in the low byte; returns the brightest channel (0: black).
uint32_t buildFlareRamp(uint32_t colour, uint32_t* ramp);

// Screen-blends a block of columns x rows cells from destination (rows stride cells apart) with
// the flare image. The source walks plane from byte offset source in 8.8 steps: fu and fv are
// the start fractions, du and dv the steps per cell and per row. Offsets are taken modulo the
// 64 KB plane, so no step pattern can read outside it.
void spanFlare(int32_t columns, int32_t rows, model::Cell* destination, const uint8_t* plane,
               uint32_t source, uint32_t fu, uint32_t du, uint32_t fv, uint32_t dv, int32_t stride,
               const uint32_t* ramp);

}  // namespace raster
