#pragma once
// The forms of the span routines: a plain scalar one, the reference, and one for processors
// with AVX2 that takes eight cells of a row at a time, with a lane mask in place of the
// per-pixel branches. The forms leave the same cells and the same edge records; the routines of
// fill.h hand their rows to one of them (cpu.h).
#include <cstdint>

#include "raster/fill.h"

namespace raster {

namespace scalar {
void spanTextured(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette);
void spanTexturedAdd(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette);
void spanTexturedKeyed(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette);
}  // namespace scalar

namespace avx2 {
void spanTextured(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y, int32_t rows,
                  int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv, int32_t dq,
                  const uint8_t* texels, const uint32_t* palette);
void spanTexturedAdd(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                     int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                     int32_t dq, const uint8_t* texels, const uint32_t* palette);
void spanTexturedKeyed(model::View& view, EdgeRecord& left, EdgeRecord& right, int32_t y,
                       int32_t rows, int32_t dr, int32_t dg, int32_t db, int32_t du, int32_t dv,
                       int32_t dq, const uint8_t* texels, const uint32_t* palette);
}  // namespace avx2

}  // namespace raster
