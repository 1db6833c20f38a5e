#pragma once
// The two forms of every pixel routine: a plain scalar one, the reference, and the SSE2 one the
// show runs on x86. They must give the same bytes; the public routines of pixels.h pick one.
#include <cstddef>
#include <cstdint>

#include "base/vector_forms.h"

namespace effects {

namespace scalar {
void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight,
                 size_t count);
void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight,
                  size_t count);
void subtractBytes(uint8_t* bytes, uint32_t amount, size_t count);
void dimPixels(uint32_t* pixels, size_t count);
}  // namespace scalar

#if defined(LOCKSTEP_HAVE_SSE2)
namespace sse2 {
void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight,
                 size_t count);
void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight,
                  size_t count);
void subtractBytes(uint8_t* bytes, uint32_t amount, size_t count);
void dimPixels(uint32_t* pixels, size_t count);
}  // namespace sse2
#endif

}  // namespace effects
