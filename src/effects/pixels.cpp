// The public pixel routines: the whole extents of the frame, window, block or span, handed to
// the SSE2 forms where the processor has them and to the scalar forms otherwise.
#include "effects/pixels.h"

#include "effects/pixel_variants.h"

namespace effects {

#if defined(LOCKSTEP_HAVE_SSE2)
namespace impl = sse2;
#else
namespace impl = scalar;
#endif

void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight) {
    impl::blendFrames(first, second, output, weight, kFramePixels);
}

void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight) {
    impl::fadeToColour(source, colour, output, weight, kFramePixels);
}

void darkenWindow(uint8_t* plane, uint32_t amount) {
    for (int row = 0; row < kWindowRows; ++row)
        impl::subtractBytes(plane + row * kPlaneRowBytes, amount, kWindowRowBytes);
}

void darkenBlock(uint8_t* block, uint32_t amount, size_t bytes) {
    impl::subtractBytes(block, amount, bytes);
}

void dimSpan(uint32_t* pixels, uint32_t count) {
    // Only the low byte counts; the callers keep it within 1..255, and 0 dims nothing.
    impl::dimPixels(pixels, count & 0xFF);
}

}  // namespace effects
