#pragma once
// The forms of the span routines: a plain scalar one, the reference, and one for processors
// with AVX2 that takes eight cells of a row at a time, with a lane mask in place of the
// per-pixel branches. The forms leave the same cells and the same edge records; the routines of
// fill.h hand their rows to one of them (base/vector_forms.h).
#include <cstdint>

#include "raster/fill.h"

namespace raster {

namespace scalar {
void spanTextured(model::View& view, Span& span);
void spanTexturedAdd(model::View& view, Span& span);
void spanTexturedKeyed(model::View& view, Span& span);
}  // namespace scalar

#if defined(LOCKSTEP_HAVE_AVX2)
namespace avx2 {
void spanTextured(model::View& view, Span& span);
void spanTexturedAdd(model::View& view, Span& span);
void spanTexturedKeyed(model::View& view, Span& span);
}  // namespace avx2
#endif

}  // namespace raster
