#pragma once
// Parts of the draw pass that its tests reach directly.
#include <cstdint>

#include "model/scene.h"

namespace raster {

// Orders renderList by the low 12 bits of each key, largest first; equal keys keep their order.
void sortRenderList(model::Scene& scene);

// trunc(v) as a 32-bit integer; out of range or NaN gives 0x80000000, as the processor's own
// conversion does (its low 12 bits, all that a sort key uses, are 0).
int32_t truncate32(double v);

}  // namespace raster
